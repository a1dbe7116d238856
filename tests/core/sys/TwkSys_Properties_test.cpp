/*
 * Checks the property store: an XML file read into a map from key to typed value, changed through
 * static functions of TwkSys, and written back. Loading prefers the data folder over the program
 * folder, while saving goes to the data folder. Tests that check a saved file by loading it use a
 * second TwkSys on the same folders, so its values can come only from disk. No test here calls
 * Init; each calls the load, save and update functions directly.
 */
#include "core/sys/TwkSys.h"

#include "platform/fs/atomic_file.h"
#include "platform/text/utf.h"
#include "support/test_util.h"
#include "core/settings/store_test_fixture.h"
#include "core/base/TwkAppLink.h"

#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace twk;
using libqz::qzValue;
namespace fs = std::filesystem;

using twk_test::kXmlDeclaration;
// A std::string, so that it can begin a chain of + with literals.
const std::string kDecl = kXmlDeclaration;

// Produces one item with the spacing and CR LF line ends that SaveProperties writes, because the
// results are compared byte for byte. Nothing is escaped: callers pass &amp; themselves.
std::string Item(const std::string& key, const std::string& type, const std::string& value)
{
    return "  <item>\r\n    <key>" + key + "</key>\r\n    <valuetype>" + type + "</valuetype>\r\n    <value>" + value +
           "</value>\r\n  </item>\r\n";
}

class PropertiesTest : public twk_test::StoreFolderTest {
protected:
    // The object is built after the base SetUp because it takes folders_, and it starts with an
    // empty store: nothing is loaded until a test asks.
    void SetUp() override
    {
        StoreFolderTest::SetUp();
        sys_ = std::make_unique<TwkSys>(folders_);
    }
    fs::path DataFile() const { return dir() / "data" / "tarnwick.properties.xml"; }
    void WriteData(const std::string& items) { WriteFile("data/tarnwick.properties.xml", kDecl + ("<tarnwick>\r\n" + items + "</tarnwick>\r\n")); }
    // The lookup throws for an absent key, so tests for absence use HasProperty instead.
    qzValue Get(const std::u16string& key) const { return TwkSys::LookupProperty(key, sys_->Properties()); }

    std::unique_ptr<TwkSys> sys_;
};

TEST_F(PropertiesTest, LoadRulesAndExactSavedBytes)
{
    // Six entries survive: max, bad, the item without a key, dup, a and A. The double has a type
    // that is not read, other is not an item, the last item is empty, and the two dup items share
    // one key.
    WriteData(Item("twk.max", "uint", "4294967295") + Item("twk.bad", "sint", "abc") +
              "  <item>\r\n    <valuetype>string</valuetype>\r\n    <value>no key</value>\r\n  </item>\r\n" +
              Item("twk.odd", "double", "1.5") + Item("twk.dup", "sint", "1") + "  <other><key>x</key></other>\r\n" +
              Item("twk.dup", "sint", "-2") + Item("twk.a", "string", "写真 &amp; 旅行") + Item("twk.A", "string", "") +
              "  <item>\r\n  </item>\r\n");
    ASSERT_TRUE(sys_->LoadProperties());
    EXPECT_EQ(sys_->Properties().Size(), 6u);
    EXPECT_EQ(Get(u"twk.max").GetKind(), qzValue::kUInt32);
    // The largest 32-bit unsigned value, which would not fit if it were read as signed.
    EXPECT_EQ(Get(u"twk.max").ToUInt32(), 4294967295u);
    // Text that is not a number still makes an entry, with value 0.
    EXPECT_EQ(Get(u"twk.bad").ToInt32(), 0);
    EXPECT_EQ(Get(u"").WideStringView(), u"no key");
    // The later of two items with the same key replaces the earlier, so -2 wins over 1.
    EXPECT_EQ(Get(u"twk.dup").ToInt32(), -2);
    EXPECT_EQ(Get(u"twk.a").WideStringView(), u"写真 & 旅行");
    EXPECT_FALSE(TwkSys::HasProperty(u"twk.odd", sys_->Properties()));
    EXPECT_TRUE(Logged(u"debug:TwkSys.LoadProperties: Item key[twk.max] type[uint] value[4294967295]"));
    EXPECT_TRUE(Logged(u"debug:TwkSys.LoadProperties: Item key[twk.dup] type[sint] value[-2]"));
    EXPECT_TRUE(Logged(u"debug:TwkSys.LoadProperties: Loaded. file[" + sys_->Folders().DataPath(u"tarnwick.properties.xml") + u"]"));

    // The file format has no type for a double. Saving must neither fail nor drop the other
    // values, and the entry leaves an empty item at its sorted place between twk.bad and twk.dup.
    qzValue d;
    d.SetDouble(2.5);
    TwkSys::StoreProperty(u"twk.double", sys_->Properties(), d);
    ASSERT_TRUE(sys_->SaveProperties());
    // Code-unit order: the empty key, then "twk.A" before "twk.a"; the double as an empty item.
    const std::string expected = std::string(kDecl) + "<tarnwick>\r\n" + Item("", "string", "no key") +
                                 Item("twk.A", "string", "") + Item("twk.a", "string", "写真 &amp; 旅行") +
                                 Item("twk.bad", "sint", "0") + "  <item>\r\n  </item>\r\n" + Item("twk.dup", "sint", "-2") +
                                 Item("twk.max", "uint", "4294967295") + "</tarnwick>\r\n";
    EXPECT_EQ(twk_test::ReadFile(DataFile()), expected);

    TwkSys again(sys_->Folders());
    ASSERT_TRUE(again.LoadProperties());
    EXPECT_EQ(again.Properties().Size(), 6u) << "the empty item of the double is skipped";
}

TEST_F(PropertiesTest, EveryKindAndAnyTextRoundTrips)
{
    // FF and FE cannot occur in UTF-8, a lone E9 followed by a space is malformed, and the control
    // character 01 is not allowed in XML 1.0. Such names can occur in Unix paths, so they have to
    // survive both the text conversion and the file.
    const std::u16string oddKey = platform::Utf8ToUtf16("twk.path.\xFF\xFE");
    const std::u16string oddPath = platform::Utf8ToUtf16("/home/u/caf\xE9 dir\x01/x");
    struct Entry {
        std::u16string key;
        qzValue value;
    };
    std::vector<Entry> entries(5);
    entries[0].key = u"twk.sint";
    // Written as a subtraction because 2147483648 does not fit an int, so the literal could not
    // simply be negated.
    entries[0].value.SetInt32(-2147483647 - 1);
    entries[1].key = u"twk.uint";
    entries[1].value.SetUInt32(4000000000u);
    entries[2].key = u"twk.text";
    // An XML parser turns a raw CR LF into a single LF, so this text comes back unchanged only if
    // the writer protects the CR as well as the markup characters.
    entries[2].value.SetWideString(u"日本語\r\n<&>\t");
    entries[3].key = oddKey;
    entries[3].value.SetWideString(oddPath);
    entries[4].key = u"twk.empty";
    entries[4].value.SetWideString(u"");
    for (const auto& e : entries) TwkSys::StoreProperty(e.key, sys_->Properties(), e.value);
    ASSERT_TRUE(sys_->SaveProperties());

    TwkSys again(sys_->Folders());
    ASSERT_TRUE(again.LoadProperties());
    ASSERT_EQ(again.Properties().Size(), entries.size());
    for (const auto& e : entries) {
        const qzValue v = TwkSys::LookupProperty(e.key, again.Properties());
        EXPECT_EQ(v.GetKind(), e.value.GetKind());
        EXPECT_EQ(qzValue::Compare(v, e.value), 0) << platform::Utf16ToUtf8(e.key);
    }
    const std::string first = twk_test::ReadFile(DataFile());
    ASSERT_TRUE(again.SaveProperties());
    // Saving what was just loaded must give the same bytes, so repeated runs do not slowly alter
    // the file.
    EXPECT_EQ(twk_test::ReadFile(DataFile()), first);
}

TEST_F(PropertiesTest, FoldersAndMissingFiles)
{
    // Neither folder has a file: logged, true, empty store.
    EXPECT_TRUE(sys_->LoadProperties());
    EXPECT_TRUE(Logged(u"error:log:TwkSys.LoadProperties: Not found xml file."));

    // Program folder only: read from there, saved to the data folder.
    WriteFile("prog/tarnwick.properties.xml", std::string(kDecl) + "<tarnwick>\r\n" + Item("twk.from", "string", "prog") + "</tarnwick>\r\n");
    // Each stage uses a new object, so a value left from the stage before cannot hide a failed
    // load.
    TwkSys first(sys_->Folders());
    ASSERT_TRUE(first.LoadProperties());
    EXPECT_EQ(TwkSys::LookupProperty(u"twk.from", first.Properties()).WideStringView(), u"prog");
    ASSERT_TRUE(first.SaveProperties());
    EXPECT_TRUE(fs::exists(DataFile()));

    // The data folder wins over the program folder.
    WriteData(Item("twk.from", "string", "data"));
    TwkSys second(sys_->Folders());
    ASSERT_TRUE(second.LoadProperties());
    EXPECT_EQ(TwkSys::LookupProperty(u"twk.from", second.Properties()).WideStringView(), u"data");

    // Another root: nothing read, false.
    WriteFile("data/tarnwick.properties.xml", std::string(kDecl) + "<settings>" + Item("twk.x", "sint", "1") + "</settings>");
    TwkSys third(sys_->Folders());
    // A wrong root counts as a failure, unlike a missing file, which gives true with an empty
    // store.
    EXPECT_FALSE(third.LoadProperties());
    EXPECT_EQ(third.Properties().Size(), 0u);
    EXPECT_TRUE(Logged(u"error:log:TwkSys.LoadProperties: Not found 'tarnwick' tag."));
}

TEST_F(PropertiesTest, DamagedFileIsKeptAndTheFullStateSaved)
{
    const std::string whole = std::string(kDecl) + "<tarnwick>\r\n" + Item("twk.a", "sint", "1") + Item("twk.b", "sint", "2") +
                              Item("twk.c", "sint", "3") + "</tarnwick>\r\n";
    // Cuts inside the third item, just before its key. Two complete items remain, followed by an
    // opened one that must not become an entry.
    const std::string damaged = whole.substr(0, whole.find("<key>twk.c"));
    WriteFile("data/tarnwick.properties.xml", damaged);
    // Damage does not make the load fail: what was read before the break is kept and used.
    ASSERT_TRUE(sys_->LoadProperties());
    EXPECT_EQ(sys_->Properties().Size(), 2u);

    qzValue v;
    v.SetInt32(9);
    TwkSys::StoreProperty(u"twk.z", sys_->Properties(), v);
    ASSERT_TRUE(sys_->SaveProperties());
    // The damaged bytes are set aside unchanged under .bad before the new file takes the name, so
    // nothing in them is lost by the save.
    EXPECT_EQ(twk_test::ReadFile(dir() / "data" / "tarnwick.properties.xml.bad"), damaged);
    EXPECT_EQ(twk_test::ReadFile(DataFile()), std::string(kDecl) + "<tarnwick>\r\n" + Item("twk.a", "sint", "1") +
                                                  Item("twk.b", "sint", "2") + Item("twk.z", "sint", "9") + "</tarnwick>\r\n");
}

TEST_F(PropertiesTest, FailedOrKilledSaveKeepsThePreviousFile)
{
    WriteData(Item("twk.keep", "sint", "1"));
    const std::string before = twk_test::ReadFile(DataFile());
    ASSERT_TRUE(sys_->LoadProperties());
    qzValue v;
    v.SetInt32(2);
    TwkSys::StoreProperty(u"twk.new", sys_->Properties(), v);

    // The hook runs when the new content is about to be renamed over the old file; returning false
    // makes the save fail at that point.
    platform::AtomicFile::SetBeforeRenameHook([](const std::string&) { return false; });
    EXPECT_FALSE(sys_->SaveProperties());
    // The hook is set on the class, not on one file, so it must be cleared or later saves would
    // fail too.
    platform::AtomicFile::SetBeforeRenameHook({});
    EXPECT_EQ(twk_test::ReadFile(DataFile()), before);
    EXPECT_TRUE(Logged(u"error:log:TwkSys.SaveProperties:Could not save properties. file[" +
                       sys_->Folders().DataPath(u"tarnwick.properties.xml") + u"] error[5]"));

    // Ends a real process in the middle of a save. The hook set in the child does not affect the
    // parent, and _exit leaves without running the test framework's exit handlers a second time.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        platform::AtomicFile::SetBeforeRenameHook([](const std::string&) -> bool { _exit(3); });
        sys_->SaveProperties();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Status 3 proves that the child got as far as the rename step; 0 would mean that the save
    // returned.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3);
    EXPECT_EQ(twk_test::ReadFile(DataFile()), before);
}

TEST_F(PropertiesTest, DictionaryOperations)
{
    TwkPropertyMap map;
    EXPECT_THROW(TwkSys::LookupProperty(u"twk.x", map), libqz::qz_dict_exception);
    EXPECT_FALSE(TwkSys::HasProperty(u"twk.x", map));
    qzValue one;
    one.SetInt32(1);
    TwkSys::StoreProperty(u"twk.x", map, one);
    qzValue got = TwkSys::LookupProperty(u"twk.x", map);
    EXPECT_EQ(got.ToInt32(), 1);
    // At least two owners are expected, the map and this copy.
    EXPECT_GE(got.BodyRefCount(), 2) << "a copy sharing the stored body";
    qzValue two;
    two.SetWideString(u"2");
    TwkSys::StoreProperty(u"twk.x", map, two);
    EXPECT_EQ(TwkSys::LookupProperty(u"twk.x", map).GetKind(), qzValue::kWideString);
    // Storing under an existing key must replace the entry and not write into the shared body, or
    // copies handed out earlier would change.
    EXPECT_EQ(got.ToInt32(), 1) << "an earlier copy keeps its value";
    EXPECT_TRUE(TwkSys::RemoveProperty(u"twk.x", map));
    EXPECT_FALSE(TwkSys::RemoveProperty(u"twk.x", map));
    EXPECT_FALSE(TwkSys::HasProperty(u"twk.x", map));
}

TEST_F(PropertiesTest, CachedFlagsAndViewerPosition)
{
    // Nothing is loaded yet, so these are the defaults: caching on, mixed sorting off, viewer
    // position 0.
    sys_->UpdatePropertiesOneTime();
    sys_->UpdateProperties();
    EXPECT_EQ(sys_->viewerPosition, 0);
    // The list holds pointers because the flags are atomics, which cannot be copied.
    for (const auto* flag : {&sys_->cacheEnable, &sys_->cacheThumb, &sys_->cacheExif, &sys_->cacheId3, &sys_->cacheHash,
                             &sys_->cacheVideoCodec})
        EXPECT_TRUE(flag->load());
    EXPECT_FALSE(sys_->sortMix.load());
    EXPECT_TRUE(Logged(u"debug:TwkSys.UpdateProperties"));

    WriteData(Item("twk.viewer.position", "sint", "1") + Item("twk.cache.exif", "sint", "0") +
              Item("twk.sort_mix", "sint", "1") + Item("twk.cache.hash", "string", "0"));
    ASSERT_TRUE(sys_->LoadProperties());
    // The members are copies of the settings, so both update calls are made again after the load
    // before they are checked.
    sys_->UpdatePropertiesOneTime();
    sys_->UpdateProperties();
    EXPECT_EQ(sys_->viewerPosition, 1);
    EXPECT_FALSE(sys_->cacheExif.load());
    EXPECT_TRUE(sys_->sortMix.load());
    EXPECT_FALSE(sys_->cacheHash.load()) << "a string converts to 0";
    // The loaded file has no entry for this flag, so it keeps its default.
    EXPECT_TRUE(sys_->cacheThumb.load());
}

}  // namespace
