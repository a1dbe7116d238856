/*
 * Tests the XML loader and the tree it builds, from memory blocks and from files. The loader
 * returns a nameless document node that owns the root element, and lookups follow space-separated
 * names downwards from the node they are called on. Broken input still gives a tree of what was
 * read, with a separate flag for well-formedness, while a file that cannot be read gives null.
 * Other cases cover extreme nesting, input that ends on a read boundary, and odd file names.
 */
#include "xml/XmlReader.h"
#include "xml/XmlTag.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/text/utf.h"
#include "support/test_util.h"

namespace {

using libtwk_xml::LoadXmlFile;
using libtwk_xml::LoadXmlMemory;
using libtwk_xml::XmlLoader;
using libtwk_xml::XmlTag;

// Passes the length explicitly, so empty text and bytes that are not valid UTF-8 reach the loader
// as they are.
std::unique_ptr<XmlTag> Load(const std::string& text) { return LoadXmlMemory(text.data(), text.size()); }

std::u16string Wide(const std::filesystem::path& p) { return platform::Utf8ToUtf16(p.string()); }

TEST(XmlTag, FindChildFollowsTheFirstMatchOnly)
{
    const auto doc = Load(
        "<tarnwick><version>2</version>"
        "<item><name>first</name></item><item><key>k</key><name>second</name></item>"
        "<empty/><spaced> x </spaced></tarnwick>");
    ASSERT_NE(doc, nullptr);
    // Paths are looked up from the document node, so the first name has to be that of the root
    // element.
    struct Case {
        const char16_t* path;
        const char16_t* text;  // null: not found
    };
    const Case cases[] = {
        {u"tarnwick version", u"2"},
        {u"version", nullptr},            // only from the root element
        {u"tarnwick  version", nullptr},  // an empty name between two blanks
        {u" tarnwick version", nullptr},
        {u"tarnwick version ", nullptr},
        {u"tarnwick item name", u"first"},
        {u"tarnwick item key", nullptr},  // the second item is never tried
        {u"tarnwick empty", u""},
        {u"tarnwick spaced", u" x "},
        {u"Tarnwick version", nullptr},  // case-sensitive
        {u"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::Utf16ToUtf8(c.path));
        const XmlTag* found = doc->FindChild(c.path);
        EXPECT_EQ(found != nullptr, c.text != nullptr);
        // A missing element and an empty one both give an empty text. Only FindChild tells them
        // apart, which is why it is checked as well.
        EXPECT_EQ(doc->GetChildText(c.path), c.text ? c.text : u"");
        if (found) {
            EXPECT_EQ(found->text, c.text);
        }
    }
}

TEST(XmlTag, DocumentNodeTextAndAttributes)
{
    const auto doc = Load(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<rdf:RDF xmlns:rdf=\"urn:x\"><e z=\"1\" a=\"&amp;2\" z2=\"\xE6\x97\xA5\"/>"
        "<t>a &amp; b</t><p>\n  <c/>\n</p><j>\xE6\x97\xA5\xE6\x9C\xAC</j></rdf:RDF>");
    // The XML declaration leaves no trace in the tree: its version and encoding do not become
    // attributes.
    EXPECT_TRUE(doc->name.empty());
    EXPECT_TRUE(doc->attributes.empty());
    ASSERT_EQ(doc->children.size(), 1u);
    const XmlTag* root = doc->FindChild(u"rdf:RDF");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->attributes, (std::vector<std::pair<std::u16string, std::u16string>>{{u"xmlns:rdf", u"urn:x"}}));
    const XmlTag* e = root->FindChild(u"e");
    ASSERT_NE(e, nullptr);
    // Attributes keep the order of the document, z before a, and entities in their values are
    // already resolved.
    EXPECT_EQ(e->attributes, (std::vector<std::pair<std::u16string, std::u16string>>{{u"z", u"1"}, {u"a", u"&2"}, {u"z2", u"日"}}));
    EXPECT_EQ(e->text, u"");
    EXPECT_EQ(root->GetChildText(u"t"), u"a & b");
    // An element with children keeps the last run inside it.
    EXPECT_EQ(root->GetChildText(u"p"), u"\n");
    EXPECT_EQ(root->GetChildText(u"j"), u"日本");
}

TEST(XmlLoader, BrokenDocumentsKeepWhatWasRead)
{
    // Ends inside the second key. The open elements stay in the tree, and the text read so far,
    // "b", is kept.
    auto doc = Load("<tarnwick><item><key>a</key></item><item><key>b");
    ASSERT_NE(doc, nullptr);
    const XmlTag* root = doc->FindChild(u"tarnwick");
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->children.size(), 2u);
    EXPECT_EQ(root->children[1]->GetChildText(u"key"), u"b");

    for (const std::string& bad : {std::string(), std::string("not xml"), std::string("<a></b>"), std::string("\xFF\xFF")}) {
        doc = Load(bad);
        ASSERT_NE(doc, nullptr);
        // How much survives differs by input, so the test fixes only the limit: at most one root
        // element, and never a null document.
        EXPECT_LE(doc->children.size(), 1u);
    }
    // The size is ignored when the pointer is null, and the result is an empty document.
    doc = LoadXmlMemory(nullptr, 10);
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(doc->children.empty());
}

TEST(XmlLoader, TellsWhetherTheDocumentWasWellFormed)
{
    const std::pair<std::string, bool> cases[] = {
        {"<tarnwick><item/></tarnwick>", true},
        {"<tarnwick><item><key>a</key></item><item><key>b", false},
        {"<tarnwick></tarnwick><extra/>", false},
        {"", false},
    };
    for (const auto& [text, wellFormed] : cases) {
        SCOPED_TRACE(text);
        XmlLoader loader;
        // The tree is returned in each case, so a caller that cares about damage has to ask
        // WellFormed after loading.
        ASSERT_NE(loader.LoadMemory(text.data(), text.size()), nullptr);
        EXPECT_EQ(loader.WellFormed(), wellFormed);
    }
}

TEST(XmlLoader, DeepNestingIsCutAndFreedWithoutRecursion)
{
    std::string deep;
    // No element is closed, so each one is nested in the one before, a million levels down.
    for (int i = 0; i < 1000000; ++i) deep += "<d>";
    const auto doc = Load(deep);
    ASSERT_NE(doc, nullptr);
    int depth = 0;
    // Follows first children from the document node, so the root element counts as depth 1.
    for (const XmlTag* n = doc.get(); !n->children.empty(); n = n->children[0].get()) ++depth;
    EXPECT_EQ(depth, platform::kXmlMaxDepth);

    // Trees built by hand can be deeper still; freeing them must not recurse.
    auto top = std::make_unique<XmlTag>();
    // The raw pointer stays valid while the vectors change, because each node lives in its own
    // heap block owned by its parent.
    XmlTag* n = top.get();
    for (int i = 0; i < 1000000; ++i) {
        n->children.push_back(std::make_unique<XmlTag>());
        n = n->children.back().get();
    }
    // Plain unique_ptr destruction would nest a destructor call for each level and exhaust the
    // stack at this depth.
    top.reset();
}

TEST(XmlLoader, MemoryBlockOfExactReadSizeMultiple)
{
    // Pad the text of one element so that the block is exactly two reads long.
    const std::string head = "<a>", tail = "</a>";
    // The two tags take 7 bytes, so the x's fill the block up to exactly 2 * kXmlReadSize.
    const std::string doc = head + std::string(2 * platform::kXmlReadSize - head.size() - tail.size(), 'x') + tail;
    ASSERT_EQ(doc.size() % platform::kXmlReadSize, 0u);

    // Overrides the loader's Read to count the calls and note the last byte count, and leaves the
    // reading itself to the base class.
    struct Counting : libtwk_xml::XmlLoader {
        int reads = 0;
        int last_count = -1;
        int Read(void* buffer, int size, int* count) override
        {
            ++reads;
            const int end = XmlLoader::Read(buffer, size, count);
            last_count = *count;
            return end;
        }
    } loader;
    const auto tree = loader.LoadMemory(doc.data(), doc.size());
    // Two full reads do not yet reveal the end, so a third is made and brings 0 bytes.
    EXPECT_EQ(loader.reads, 3);
    EXPECT_EQ(loader.last_count, 0);
    // The text crosses the border between the two reads and has to arrive in one piece.
    EXPECT_EQ(tree->GetChildText(u"a").size(), doc.size() - head.size() - tail.size());
}

class XmlFileTest : public twk_test::TempDirTest {};

TEST_F(XmlFileTest, PropertyAndSettingsStoreFilesReadBack)
{
    const auto props = WriteFile("tarnwick.properties.xml",
                                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<tarnwick>\r\n"
                                 "\t<item>\r\n\t\t<key>twk.path.temp</key>\r\n\t\t<valuetype>string</valuetype>\r\n"
                                 "\t\t<value>/tmp/日本 &amp; x</value>\r\n\t</item>\r\n"
                                 "\t<item>\r\n\t\t<key>twk.view.mode</key>\r\n\t\t<valuetype>uint</valuetype>\r\n"
                                 "\t\t<value>4294967295</value>\r\n\t</item>\r\n</tarnwick>\r\n");
    const auto doc = LoadXmlFile(Wide(props));
    ASSERT_NE(doc, nullptr);
    const XmlTag* root = doc->FindChild(u"tarnwick");
    ASSERT_NE(root, nullptr);
    // The line breaks and tabs between the items do not become children.
    ASSERT_EQ(root->children.size(), 2u);
    EXPECT_EQ(root->children[0]->GetChildText(u"key"), u"twk.path.temp");
    EXPECT_EQ(root->children[0]->GetChildText(u"valuetype"), u"string");
    EXPECT_EQ(root->children[0]->GetChildText(u"value"), u"/tmp/日本 & x");
    EXPECT_EQ(root->children[1]->GetChildText(u"key"), u"twk.view.mode");
    // The largest 32-bit unsigned value. It stays text here: the loader does not interpret the
    // valuetype element next to it.
    EXPECT_EQ(root->children[1]->GetChildText(u"value"), u"4294967295");

    const auto store = WriteFile("tarnwick.columnset.xml",
                                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tarnwick>\n"
                                 "<columnset><name>詳細</name><columns>Name,Size</columns></columnset>\n"
                                 "<columnset><name>写真</name><columns></columns></columnset>\n</tarnwick>\n");
    const auto sdoc = LoadXmlFile(Wide(store));
    ASSERT_NE(sdoc, nullptr);
    EXPECT_EQ(sdoc->GetChildText(u"tarnwick columnset name"), u"詳細");
    const XmlTag* sroot = sdoc->FindChild(u"tarnwick");
    ASSERT_EQ(sroot->children.size(), 2u);
    EXPECT_EQ(sroot->children[1]->GetChildText(u"name"), u"写真");
    EXPECT_EQ(sroot->children[1]->GetChildText(u"columns"), u"");
}

TEST_F(XmlFileTest, MissingOrUnreadableFilesGiveNullAndCreateNothing)
{
    const auto missing = dir() / "missing.xml";
    EXPECT_EQ(LoadXmlFile(Wide(missing)), nullptr);
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_EQ(LoadXmlFile(Wide(dir())), nullptr);  // a folder

    // An existing but empty file gives an empty document, and only a failed read gives null, so
    // callers can tell the two apart.
    const auto empty = WriteFile("empty.xml", "");
    const auto doc = LoadXmlFile(Wide(empty));
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(doc->children.empty());

    // Names that are not UTF-8 are still found.
    const auto odd = WriteFile("n\xE9.xml", "<a>1</a>");
    const auto odd_doc = LoadXmlFile(Wide(odd));
    ASSERT_NE(odd_doc, nullptr);
    EXPECT_EQ(odd_doc->GetChildText(u"a"), u"1");
}

}  // namespace
