/*
 * Runs the plug-in manager against real shared objects that are built beside the test program. The
 * fixture copies them under chosen names into a temporary folder, the manager loads that folder,
 * and small files written by the tests are then decoded through LoadBitmap. The tests cover which
 * plug-ins are accepted, which one answers first, how pixels and header come back, what happens to
 * malformed output, and which default folder is chosen.
 */
#include "libqz/qzSusiePluginMgr.h"

#include "platform/fs/app_folders.h"
#include "platform/text/utf.h"
#include "support/test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>

using libqz::qzSusiePluginMgr;
namespace fs = std::filesystem;

namespace {

// The path hangs on the folder that platform::ProgramFolder reports, so the plug-ins must be built
// into test-plugins/susie below it.
fs::path BuiltPlugin(const std::string& name)
{
    return fs::path(platform::Utf16ToUtf8(platform::ProgramFolder())) / "test-plugins" / "susie" / (name + ".spi");
}

std::u16string W(const fs::path& p) { return platform::Utf8ToUtf16(p.string()); }

// A manager created as the program creates it, released at the end of the test.
struct Manager {
    // Holds the one reference that the destructor gives back. Do not copy a Manager, since both
    // copies would release the same object.
    qzSusiePluginMgr* mgr = QZ_NEW(qzSusiePluginMgr);
    // Init has to run before any folder is loaded. EXPECT is used because the fatal ASSERT macros
    // cannot return from a constructor.
    Manager() { EXPECT_TRUE(mgr->Init()); }
    ~Manager() { mgr->Release(); }
    qzSusiePluginMgr* operator->() const { return mgr; }
};

// Writes the input for the raw_bgr plug-in: a six-letter mark, width and height as two bytes each
// with the low byte first, then blue, green and red for each pixel, top row first and without row
// padding. Width 3 becomes 03 00 and 0x123456 becomes 56 34 12.
std::string RawImage(int w, int h, const std::vector<uint32_t>& rgbTopDown)
{
    std::string s = "TWKRAW";
    s += {static_cast<char>(w & 0xFF), static_cast<char>(w >> 8), static_cast<char>(h & 0xFF), static_cast<char>(h >> 8)};
    for (uint32_t rgb : rgbTopDown) s += {static_cast<char>(rgb & 0xFF), static_cast<char>(rgb >> 8), static_cast<char>(rgb >> 16)};
    return s;
}

}  // namespace

class QzSusiePluginMgrTest : public twk_test::TempDirTest {
protected:
    // copy_file throws if the target exists, so a name can be installed once per folder within a
    // test.
    fs::path Install(const std::string& plugin, const std::string& asName, const std::string& folder = "plugins")
    {
        fs::create_directories(dir() / folder);
        const fs::path to = dir() / folder / asName;
        fs::copy_file(BuiltPlugin(plugin), to);
        return to;
    }
};

TEST_F(QzSusiePluginMgrTest, FoldersAndRefusedPlugins)
{
    ASSERT_TRUE(fs::exists(BuiltPlugin("raw_bgr"))) << "the test plug-ins were not built";
    {
        Manager m;
        fs::create_directories(dir() / "empty");
        // An existing folder without plug-ins still counts as loaded; a missing or null one does
        // not.
        EXPECT_TRUE(m->LoadFolder(W(dir() / "empty").c_str()));
        EXPECT_EQ(m->PluginCount(), 0u);
        EXPECT_FALSE(m->LoadFolder(W(dir() / "missing").c_str()));
        EXPECT_FALSE(m->LoadFolder(nullptr));
    }
    {
        qzSusiePluginMgr* bare = QZ_NEW(qzSusiePluginMgr);  // no Init: no list
        EXPECT_FALSE(bare->LoadFolder(W(dir()).c_str()));
        EXPECT_TRUE(bare->LoadBitmap(W(dir()), nullptr).isNull());
        bare->Release();
    }
    Install("raw_bgr", "raw.spi");
    Install("no_picture_info", "lacking.spi");
    WriteFile("plugins/junk.spi", "not a shared object");
    Install("accept_green", "other.dll");  // not a plug-in name
    Manager m;
    EXPECT_FALSE(m->LoadPlugin(W(dir() / "plugins" / "lacking.spi")));  // one export missing
    EXPECT_FALSE(m->LoadPlugin(W(dir() / "plugins" / "junk.spi")));
    EXPECT_FALSE(m->LoadPlugin(u"raw.spi"));  // never searched for on the library path
    EXPECT_TRUE(m->LoadFolder(W(dir() / "plugins").c_str()));
    // Of the four files only raw.spi counts. The two refused .spi files do not make LoadFolder
    // fail.
    EXPECT_EQ(m->PluginCount(), 1u);
}

TEST_F(QzSusiePluginMgrTest, DecodesWithTheRightPixelsAndHeader)
{
    Install("raw_bgr", "raw.spi");
    Manager m;
    ASSERT_TRUE(m->LoadFolder(W(dir() / "plugins").c_str()));
    // Three pixels take 9 bytes, which a 24-bit DIB row pads to 12, so ignoring the padding would
    // shift the second row. Its first pixel, 0x123456, has three different bytes and also shows
    // swapped channels.
    const fs::path file = WriteFile("pic.raw", RawImage(3, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0xABCDEF, 0x000000}));
    SusieBitmapInfoHeader header{};
    const QImage img = m->LoadBitmap(W(file), &header);
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.size(), QSize(3, 2));
    EXPECT_EQ(img.pixel(0, 0), qRgb(0xFF, 0, 0));  // top left: catches bottom-up and BGR mix-ups
    EXPECT_EQ(img.pixel(1, 0), qRgb(0, 0xFF, 0));
    EXPECT_EQ(img.pixel(2, 0), qRgb(0, 0, 0xFF));
    EXPECT_EQ(img.pixel(0, 1), qRgb(0x12, 0x34, 0x56));
    EXPECT_EQ(header.biSize, 40u);
    EXPECT_EQ(header.biWidth, 3);
    EXPECT_EQ(header.biHeight, 2);
    EXPECT_EQ(header.biBitCount, 24);

    EXPECT_TRUE(m->LoadBitmap(W(WriteFile("other.bin", "something else")), &header).isNull());  // nobody accepts
    EXPECT_TRUE(m->LoadBitmap(W(dir() / "missing"), &header).isNull());
    EXPECT_TRUE(m->LoadBitmap(W(dir()), &header).isNull());  // a folder cannot be read
}

TEST_F(QzSusiePluginMgrTest, FirstLoadedWinsAndEmptyFilesGetAZeroHead)
{
    // The same two plug-ins swap names between the rounds, so the winner must follow the load
    // order, 1.spi before 2.spi, and not which plug-in it is.
    for (bool greenFirst : {true, false}) {
        SCOPED_TRACE(greenFirst);
        const std::string folder = greenFirst ? "green-first" : "blue-first";
        Install("accept_green", greenFirst ? "1.spi" : "2.spi", folder);
        Install("accept_blue", greenFirst ? "2.spi" : "1.spi", folder);
        Manager m;
        ASSERT_TRUE(m->LoadFolder(W(dir() / folder).c_str()));
        ASSERT_EQ(m->PluginCount(), 2u);
        const QImage img = m->LoadBitmap(W(WriteFile("any.bin", "xyz")), nullptr);
        ASSERT_FALSE(img.isNull());
        EXPECT_EQ(img.pixel(0, 0), greenFirst ? qRgb(0, 0xFF, 0) : qRgb(0, 0, 0xFF));

        qzSusiePluginMgr::Plugin* first = m->FindPlugin("any.bin");
        ASSERT_NE(first, nullptr);
        // The symbol is taken from the module the manager itself loaded, so it reports on the
        // calls made through that manager.
        auto headWasZero = reinterpret_cast<int (*)()>(first->module.Symbol("TestHeadWasZero"));
        ASSERT_NE(headWasZero, nullptr);
        // This order matters: 3000 nonzero bytes fill the head first, so bytes left over from them
        // would show up when the empty file follows.
        ASSERT_FALSE(m->LoadBitmap(W(WriteFile("full.bin", std::string(3000, 'x'))), nullptr).isNull());
        EXPECT_EQ(headWasZero(), 0);
        ASSERT_FALSE(m->LoadBitmap(W(WriteFile("empty.bin", "")), nullptr).isNull());
        EXPECT_EQ(headWasZero(), 1);  // the head of the earlier file was cleared
    }
}

TEST_F(QzSusiePluginMgrTest, MalformedBitmapsAreRejected)
{
    Install("bad_dib", "bad.spi");
    Manager m;
    ASSERT_TRUE(m->LoadFolder(W(dir() / "plugins").c_str()));
    for (int n = 1; n <= 8; ++n) {
        SCOPED_TRACE(n);
        SusieBitmapInfoHeader header{};
        // The round number is part of the file's content, such as "BAD:3", so the plug-in sees a
        // different input each time.
        EXPECT_TRUE(m->LoadBitmap(W(WriteFile("bad" + std::to_string(n), "BAD:" + std::to_string(n))), &header).isNull());
        EXPECT_EQ(header.biSize, 0u);  // nothing copied out
    }
}

TEST_F(QzSusiePluginMgrTest, DefaultFolderIsNeverOneOthersCanWrite)
{
    const fs::path program = dir() / "program";
    fs::create_directories(program);
    // Sets the exact mode 0755, so the result does not depend on the umask of whoever runs the
    // test.
    fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    const char* oldXdg = std::getenv("XDG_DATA_HOME");
    // Copied before setenv, which may invalidate the pointer from getenv.
    const std::string saved = oldXdg ? oldXdg : "";
    // Points the per-user data folder into the temporary directory, so plug-ins installed for the
    // real user cannot affect the result.
    setenv("XDG_DATA_HOME", (dir() / "data").c_str(), 1);
    EXPECT_EQ(platform::image_plugin::DefaultPluginFolder(program), program.string());
    fs::permissions(program, fs::perms::others_write, fs::perm_options::add);
    // The user folder does not exist yet and the program folder is now writable by others, so no
    // folder is left to offer.
    EXPECT_EQ(platform::image_plugin::DefaultPluginFolder(program), "");
    fs::create_directories(dir() / "data" / "tarnwick software" / "Tarnwick2" / "susie");
    // The program folder is still writable by others here, so this result can only come from the
    // user folder.
    EXPECT_EQ(platform::image_plugin::DefaultPluginFolder(program),
              (dir() / "data" / "tarnwick software" / "Tarnwick2" / "susie").string());
    if (oldXdg)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}
