/*
 * Checks the update record as text, as an XML tree and as a file. Strings become tag trees through
 * Parse, Read copies a tree into a record, and Write turns a record back into exact text. The file
 * tests close the loop by sending a record through Save, LoadWellFormedXmlFile and Read in a
 * temporary folder, where the MD5 helper is checked as well.
 */
#include "updater/UpdateRecord.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/test_util.h"
#include "updater/UpdateDownloader.h"
#include "xml/XmlReader.h"
#include "xml/XmlTag.h"

namespace {

using updater::UpdateRecord;
using updater::UpdateVersion;

// The returned pointer owns the tree. In Read(Parse(doc).get()) the tree dies at the end of that
// statement, so the record must hold copies and no pointers into it.
std::unique_ptr<libtwk_xml::XmlTag> Parse(const std::string& text)
{
    return libtwk_xml::LoadXmlMemory(text.data(), text.size());
}

TEST(UpdateVersionTest, ParsesFormatsAndOrders)
{
    // Empty parts are skipped, a part that does not begin with a number counts as 0, and parts
    // after the fourth are dropped. So "-3.+4.7x.x7" gives -3, 4, 7 and 0, and a number too large
    // for an int stops at 2147483647.
    const struct {
        const char16_t* text;
        const char16_t* formatted;
    } cases[] = {
        {u"1.2", u"1.2.0.0"},
        {u"2.0.1.15", u"2.0.1.15"},
        {u"1.2.3.4.5", u"1.2.3.4"},
        {u"v1.2", u"0.2.0.0"},
        {u"1..2", u"1.2.0.0"},
        {u"", u"0.0.0.0"},
        {u"-3.+4.7x.x7", u"-3.4.7.0"},
        {u".5.", u"5.0.0.0"},
        {u"99999999999.1", u"2147483647.1.0.0"},
    };
    for (const auto& c : cases) EXPECT_EQ(UpdateVersion::Parse(c.text).Format(), c.formatted) << std::u16string(c.text).size();

    const struct {
        const char16_t* a;
        const char16_t* b;
        bool lower;
    } order[] = {
        {u"1.2", u"1.2.0.1", true},
        {u"1.2.0.1", u"1.2", false},
        {u"1.2", u"1.2.0.0", false},
        {u"-1", u"0", true},
        {u"1.10", u"1.9", false},
        {u"1.9.9.9", u"2", true},
    };
    for (const auto& c : order) EXPECT_EQ(UpdateVersion::Parse(c.a) < UpdateVersion::Parse(c.b), c.lower);
}

TEST(UpdateRecordTest, ReadsTheDocumentAndRefusesOtherRoots)
{
    // Repeated elements behave in two ways: the later version replaces the earlier one, while a
    // second files list adds to the first. Unknown elements are passed over.
    const std::string doc =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<updateInfo>\n"
        " <version>1.0</version><version>2.1.3</version>\n"
        " <url>http://example.invalid/a</url>\n"
        " <changelog><entry><version>2.1</version><description>line one\nline &lt;two&gt; &amp; more</description></entry>"
        "  <entry><description>no version</description></entry><other/></changelog>\n"
        " <files><entry><filename>bin\\tarnwick2</filename><url>http://h/t</url><md5>abcdef0123</md5></entry></files>\n"
        " <files><entry><filename>b.txt</filename></entry></files>\n"
        " <updater><url>http://h/u</url><md5>ff</md5></updater>\n"
        " <unknown attr=\"1\">x</unknown>\n"
        "</updateInfo>\n";
    UpdateRecord r;
    ASSERT_TRUE(r.Read(Parse(doc).get()));
    EXPECT_EQ(r.version.Format(), u"2.1.3.0");
    EXPECT_EQ(r.url, u"http://example.invalid/a");
    ASSERT_EQ(r.changeLog.size(), 2u);
    EXPECT_EQ(r.changeLog[0].version.Format(), u"2.1.0.0");
    EXPECT_EQ(r.changeLog[0].description, u"line one\nline <two> & more");
    // An entry without a version is kept and reads as 0.0.0.0.
    EXPECT_EQ(r.changeLog[1].version.Format(), u"0.0.0.0");
    ASSERT_EQ(r.files.size(), 2u);
    EXPECT_EQ(r.files[0].fileName, u"bin\\tarnwick2");
    // Read turns digests to upper case, whatever the document holds.
    EXPECT_EQ(r.files[0].md5, u"ABCDEF0123");
    EXPECT_EQ(r.files[1].fileName, u"b.txt");
    EXPECT_TRUE(r.files[1].url.empty());

    UpdateRecord other;
    EXPECT_FALSE(other.Read(Parse("<html><body>404</body></html>").get()));
    // The root name is matched with its case. A null tree is refused too, so a loader's result can
    // be passed on unchecked.
    EXPECT_FALSE(other.Read(Parse("<UpdateInfo/>").get()));
    EXPECT_FALSE(other.Read(nullptr));
}

TEST(UpdateRecordTest, WritesTheGoldenLayout)
{
    UpdateRecord r;
    r.version = UpdateVersion::Parse(u"2.0.1.15");
    r.url = u"http://h/?a=1&b=2";
    r.files.push_back({u"sub\\a<b>.txt", u"http://h/a", u"0123456789ABCDEF0123456789ABCDEF"});
    // Layout lines end in CRLF and are indented with tabs, and an empty list stays on one line as
    // an open and close pair.
    const std::string golden =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
        "<updateInfo>\r\n"
        "\t<version>2.0.1.15</version>\r\n"
        "\t<url>http://h/?a=1&amp;b=2</url>\r\n"
        "\t<changelog></changelog>\r\n"
        "\t<files>\r\n"
        "\t\t<entry>\r\n"
        "\t\t\t<filename>sub\\a&lt;b&gt;.txt</filename>\r\n"
        "\t\t\t<url>http://h/a</url>\r\n"
        "\t\t\t<md5>0123456789ABCDEF0123456789ABCDEF</md5>\r\n"
        "\t\t</entry>\r\n"
        "\t</files>\r\n"
        "</updateInfo>\r\n";
    EXPECT_EQ(r.Write(), golden);

    // The same record now has the lists the other way round, an empty files list and a filled
    // change log. Quotes stay unescaped, and a line break inside a description stays a bare LF.
    r.files.clear();
    r.changeLog.push_back({UpdateVersion::Parse(u"1.5"), u"fixed \"quotes\" & <tags>\nsecond line"});
    const std::string withLog = r.Write();
    EXPECT_NE(withLog.find("\t<changelog>\r\n\t\t<entry>\r\n\t\t\t<version>1.5.0.0</version>\r\n"
                           "\t\t\t<description>fixed \"quotes\" &amp; &lt;tags&gt;\nsecond line</description>\r\n"
                           "\t\t</entry>\r\n\t</changelog>\r\n\t<files></files>\r\n"),
              std::string::npos)
        << withLog;
}

class UpdateRecordFileTest : public twk_test::TempDirTest {};

TEST_F(UpdateRecordFileTest, SavedFilesReadBackWholeAndReplaceTheOldOne)
{
    const std::u16string path = (dir() / "local.xml").u16string();
    // If Save wrote over the old bytes without cutting the file, the tail of x's would remain and
    // the size check below would fail.
    WriteFile("local.xml", std::string(10000, 'x'));  // longer than the new document
    UpdateRecord r;
    r.version = UpdateVersion::Parse(u"3.1");
    std::u16string odd = u"a & b < c > d\nline two\r\n\ttab";
    odd += char16_t(0x01);    // not allowed in XML 1.0
    odd += char16_t(0xD800);  // a lone surrogate
    odd += u"\U0001F600end";  // a proper pair stays
    r.changeLog.push_back({UpdateVersion::Parse(u"3.1"), odd});
    r.files.push_back({u"dir\\f.bin", u"http://h/f?x=1&y=2", u"ABCDEF"});
    ASSERT_TRUE(r.Save(path));

    std::unique_ptr<libtwk_xml::XmlTag> tree = updater::LoadWellFormedXmlFile(path);
    ASSERT_NE(tree, nullptr) << "the saved file must stay well-formed";
    UpdateRecord back;
    ASSERT_TRUE(back.Read(tree.get()));
    EXPECT_EQ(back.version.Format(), u"3.1.0.0");
    ASSERT_EQ(back.changeLog.size(), 1u);
    // The CRLF comes back as LF, as XML line-end handling requires, and the two characters XML
    // forbids each come back as U+FFFD.
    EXPECT_EQ(back.changeLog[0].description, u"a & b < c > d\nline two\n\ttab\uFFFD\uFFFD\U0001F600end");
    ASSERT_EQ(back.files.size(), 1u);
    EXPECT_EQ(back.files[0].fileName, u"dir\\f.bin");
    EXPECT_EQ(back.files[0].url, u"http://h/f?x=1&y=2");
    EXPECT_EQ(back.files[0].md5, u"ABCDEF");
    EXPECT_EQ(std::filesystem::file_size(dir() / "local.xml"), r.Write().size());
    // Save does not create a missing folder; it reports failure.
    EXPECT_FALSE(r.Save((dir() / "missing" / "local.xml").u16string()));
}

TEST_F(UpdateRecordFileTest, FileDigestsAreLowerCaseHex)
{
    // An empty file has a digest of its own, while an absent one gives an empty string, so callers
    // can tell them apart. These digests are lower case and the record's are upper case, so
    // comparing the two must ignore case.
    EXPECT_EQ(updater::GetFileMd5(WriteFile("empty", "").u16string()), u"d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(updater::GetFileMd5(WriteFile("abc", "abc").u16string()), u"900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(updater::GetFileMd5((dir() / "absent").u16string()), u"");
}

}  // namespace
