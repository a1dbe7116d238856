// The view helper's clipboard: what copy and cut put on the clipboard for us and for other file
// managers, the readers' priority orders, the paste, and a paste of files another program put on
// the clipboard of a real X display.

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/job/TwkFileOperationLaunch.h"
#include "ui/job/job_test_fixture.h"
#include "platform/clipboard/formats.h"
#include "platform/clipboard/mime_data.h"
#include "platform/clipboard/transfer.h"
#include "platform/shell/item_id.h"
#include "platform/text/utf.h"
#include "core/sys/TwkUtil_Address.h"
#include "ui/view/TwkViewHelper.h"
#include "ui/view/view_helper_fixture.h"

namespace {

namespace clip = platform::clipboard;
namespace fs = std::filesystem;
using twk::TwkFileOperationKind;
using twk::TwkFileOperationRequest;
using twk::TwkViewHelper;
using twk_test::BoolValue;
using twk_test::FsAddress;
using twk_test::HelperItem;
using twk_test::TabFixture;
using twk_test::TextValue;
using twk_test::W;

// Gives an empty string both when the clipboard has no data object and when the format is absent,
// so a comparison with "" checks that a format was not offered.
std::string MimeBytes(const char* type)
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data ? data->data(type).toStdString() : std::string();
}

// A tab over real files: each item answers its path, its full item-id list, its address and
// whether it may be moved.
class ClipboardTest : public twk_test::FileJobTest {
protected:
    // Replaces the launcher with one that records the request and reports success. No job starts,
    // so the tests can look at the kind, target and sources that a paste asked for.
    void SetUp() override
    {
        FileJobTest::SetUp();
        // The canonical path has no symbolic links or dot parts. The tests compare paths and URLs
        // as text, which needs one spelling for each file.
        folder_ = fs::canonical(dir());
        TwkViewHelper::SetFileOperationLauncher([this](const TwkFileOperationRequest& request) {
            launched.push_back(request);
            return true;
        });
        // The child of the display test reads what another program put there: left alone.
        if (!std::getenv("TWK_CLIP_INTEROP_TARGET")) QGuiApplication::clipboard()->setText(QStringLiteral("what the user had"));
    }
    // The launcher goes first because its lambda holds this fixture. The helper goes before the
    // tab because it has raw pointers to the tab's document and view server.
    void TearDown() override
    {
        TwkViewHelper::SetFileOperationLauncher({});
        helper_.reset();
        tab_.reset();
        FileJobTest::TearDown();
    }

    // Opens a tab at the address with one item per name (files made in the folder); all selected.
    // Items answer their "fs:" address, or the one given for them ("" for none).
    TwkViewHelper& Open(const std::u16string& address, const std::vector<std::string>& names, bool movable = true,
                        bool withPaths = true, bool withLists = true, const std::vector<std::u16string>& addresses = {})
    {
        tab_ = std::make_unique<TabFixture>(address);
        for (size_t i = 0; i < names.size(); ++i) {
            const std::string& name = names[i];
            const fs::path path = folder_ / name;
            WriteFile(name, name);
            // An address given at the item's index wins, even an empty one; items past the end of
            // the list get the address of their file.
            HelperItem* item = tab_->Add(W(name), 1, true, i < addresses.size() ? addresses[i] : FsAddress(path));
            // These properties decide which formats the helper can build: the path is needed for
            // the file list, the item-id list for the id-list array. Leaving one out is how a test
            // imitates a tab that isn't backed by a shell folder.
            if (withPaths) item->SetInfo(u"File.ParseName", TextValue(W(path)));
            if (withLists) item->SetInfo(u"File.FullItemIdList", TextValue(twk::util::PathToItemIdListString(W(path))));
            item->SetInfo(u"Private.CanMove", BoolValue(movable));
        }
        EXPECT_TRUE(tab_->Show());
        helper_ = std::make_unique<TwkViewHelper>();
        helper_->document = &tab_->document;
        helper_->viewServer = tab_->server.get();
        // Items are selected by their position in the view, so the tab has to be shown and filled
        // first.
        for (uint32_t i = 0; i < names.size(); ++i) EXPECT_TRUE(helper_->SelectAt(i));
        return *helper_;
    }
    // Ids in the order the items were added, which the Make functions take to build a block
    // without going through the selection.
    std::vector<uint32_t> Ids() const
    {
        std::vector<uint32_t> ids;
        for (size_t i = 0; i < tab_->items.size(); ++i) ids.push_back(tab_->Id(i));
        return ids;
    }
    std::u16string FsTab() const { return FsAddress(folder_); }
    // Turns "itemidlist:" addresses back into file paths so that they can be compared in readable
    // form. A list that can't be read is left out, and one that names no file gives "?", so either
    // makes the comparison with the expected paths fail.
    static std::vector<std::string> PathsOfIdListAddresses(const std::vector<std::u16string>& addresses)
    {
        std::vector<std::string> paths;
        for (const std::u16string& address : addresses) {
            EXPECT_EQ(address.rfind(u"itemidlist:", 0), 0u);
            // The prefix "itemidlist:" is 11 characters long, so the encoded list starts at index
            // 11. The returned list belongs to this function, which frees it after use.
            platform::shell::PIDL list = twk::util::StringToItemIdList(address.substr(11));
            if (!list) continue;
            paths.push_back(platform::shell::FileSystemPath(platform::shell::ListBytes(list)).value_or("?"));
            platform::shell::FreeList(list);
        }
        return paths;
    }

    fs::path folder_;
    std::unique_ptr<TabFixture> tab_;
    // Declared after tab_, so that it is also destroyed before the tab it points into.
    std::unique_ptr<TwkViewHelper> helper_;
    // Requests in the order they were launched. It keeps growing during a test, so a second paste
    // is found at index 1.
    std::vector<TwkFileOperationRequest> launched;
};

// One copy offers the same two files in several formats, each with its own way to tell copy from
// cut: a first line of "copy" or "cut", a "0" or "1", and a drop effect of 1 or 2. The paste
// follows the effect, so 1 launches a Copy and 2 a Move.
TEST_F(ClipboardTest, CopyAndCutInAFileSystemTabSpeakToOtherFileManagersAndPasteReadsTheIdLists)
{
    TwkViewHelper& helper = Open(FsTab(), {"a.txt", "b c.txt"});
    helper.CopyToClipboard();
    const std::string a = "file://" + (folder_ / "a.txt").string();
    // A blank in a file name is percent-encoded in the URL, so "b c.txt" becomes "b%20c.txt".
    const std::string b = "file://" + (folder_ / "b%20c.txt").string();
    // The URI list ends every line with CR LF, the last one too, whereas the next format separates
    // its lines with a single LF and has none at the end.
    EXPECT_EQ(MimeBytes(clip::kUriListMimeType), a + "\r\n" + b + "\r\n");
    EXPECT_EQ(MimeBytes(clip::kGnomeCopiedFilesMimeType), "copy\n" + a + "\n" + b);
    EXPECT_EQ(MimeBytes(clip::kKdeCutSelectionMimeType), "0");
    EXPECT_EQ(MimeBytes(clip::kIdListArrayMimeType), *helper.MakeShellIdListArray(Ids()));
    EXPECT_EQ(helper.GetPreferredDropEffect(), 1u);

    // The paste prefers the item-id lists to the file URLs beside them.
    std::vector<std::u16string> addresses;
    helper.GetClipboardAddresses(addresses);
    EXPECT_EQ(PathsOfIdListAddresses(addresses),
              (std::vector<std::string>{(folder_ / "a.txt").string(), (folder_ / "b c.txt").string()}));
    ASSERT_TRUE(helper.PasteFromClipboard());
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0].kind, TwkFileOperationKind::Copy);
    EXPECT_EQ(launched[0].target, tab_->folder);
    EXPECT_EQ(launched[0].sources, addresses);

    // Cut writes "cut" and the paste moves.
    helper.CutToClipboard();
    EXPECT_EQ(MimeBytes(clip::kGnomeCopiedFilesMimeType), "cut\n" + a + "\n" + b);
    EXPECT_EQ(MimeBytes(clip::kKdeCutSelectionMimeType), "1");
    EXPECT_EQ(helper.GetPreferredDropEffect(), 2u);
    ASSERT_TRUE(helper.PasteFromClipboard());
    ASSERT_EQ(launched.size(), 2u);
    EXPECT_EQ(launched[1].kind, TwkFileOperationKind::Move);
}

// Neither item may be moved, so the cut writes no format at all and the text from SetUp survives.
// Replacing it with a partial or copy-only offer would lose what the user had.
TEST_F(ClipboardTest, CutOfItemsThatCannotBeMovedLeavesTheClipboardAlone)
{
    TwkViewHelper& helper = Open(FsTab(), {"a.txt", "b.txt"}, false);
    helper.CutToClipboard();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("what the user had"));
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasFormat(clip::kUriListMimeType));
    // Nothing usable on the clipboard: the paste starts nothing.
    EXPECT_FALSE(helper.PasteFromClipboard());
    EXPECT_TRUE(launched.empty());
}

// Each block opens a tab whose items can supply less than those of the one before: paths without
// id lists, then addresses only, then nothing. The helper offers the best format it can still
// build.
TEST_F(ClipboardTest, TabsWithoutShellFoldersFallBackToFilesThenToDropItems)
{
    // Items with paths: the file list and the drop effect, no item-id lists.
    {
        TwkViewHelper& helper = Open(u"archive:/x.zip", {"a.txt"}, true, true, false);
        helper.CutToClipboard();
        EXPECT_EQ(MimeBytes(clip::kUriListMimeType), "file://" + (folder_ / "a.txt").string() + "\r\n");
        // The effect is a 32-bit little-endian number, here 2 for a move. The length 4 is passed
        // because a string built from the literal alone would end at its first zero byte.
        EXPECT_EQ(MimeBytes(clip::kPreferredDropEffectMimeType), std::string("\x02\x00\x00\x00", 4));
        EXPECT_EQ(MimeBytes(clip::kIdListArrayMimeType), "");
        std::vector<std::u16string> addresses;
        helper.GetClipboardAddresses(addresses);
        EXPECT_EQ(addresses, std::vector<std::u16string>{FsAddress(folder_ / "a.txt")});
    }
    // Items with addresses only (an FTP tab): drop items, and the password stays in the process.
    {
        // The field after "user" is the password. It is present in the items' addresses but empty
        // in the block put on the clipboard, where other programs can read it, so
        // "user:U2VjcmV0:21" is written as "user::21".
        const std::vector<std::u16string> full = {u"ftp:host:user:U2VjcmV0:21::sjis:pub/:a.txt",
                                                  u"ftp:host:user:U2VjcmV0:21::sjis:pub/:b.txt"};
        TwkViewHelper& helper = Open(u"ftp:host", {"a.txt", "b.txt"}, true, false, false, full);
        EXPECT_FALSE(helper.MakeHDrop(Ids()));
        EXPECT_FALSE(helper.MakeShellIdListArray(Ids()));
        helper.CopyToClipboard();
        EXPECT_EQ(MimeBytes(clip::kDropItemsMimeType),
                  clip::MakeDropItemsBlock({u"ftp:host:user::21::sjis:pub/:a.txt", u"ftp:host:user::21::sjis:pub/:b.txt"}));
        EXPECT_EQ(MimeBytes(clip::kUriListMimeType), "");
        EXPECT_EQ(helper.GetPreferredDropEffect(), 1u);
        // Read back here, the addresses are whole again.
        std::vector<std::u16string> addresses;
        helper.GetClipboardAddresses(addresses);
        EXPECT_EQ(addresses, full);
        // A block written by another program gives what it says.
        auto* other = new QMimeData;
        // The clipboard takes ownership of the data object in the next call, so it is not deleted
        // here.
        other->setData(clip::kDropItemsMimeType, QByteArray::fromStdString(clip::MakeDropItemsBlock({u"ftp:elsewhere"})));
        QGuiApplication::clipboard()->setMimeData(other);
        // Emptied so that the result of the previous read can't be mistaken for this one.
        addresses.clear();
        helper.GetClipboardAddresses(addresses);
        EXPECT_EQ(addresses, std::vector<std::u16string>{u"ftp:elsewhere"});
    }
    // Items with neither: the clipboard stays as it was.
    {
        // The blocks above have replaced the text from SetUp, so a new one is needed to see that
        // this copy leaves the clipboard untouched.
        QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
        TwkViewHelper& helper = Open(u"feed:x", {"a.txt"}, true, false, false, {u""});
        helper.CopyToClipboard();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
    }
}

// The clipboard and a drop have different favourites: with all three formats present the clipboard
// reader takes the id lists and the drop reader the drop items. Both prefer id lists to files, and
// both pass over a malformed block and try the next format.
TEST_F(ClipboardTest, ReadersTakeTheirFormatsInTheirOrderAndRefuseMalformedBlocks)
{
    TwkViewHelper& helper = Open(FsTab(), {"a.txt", "b.txt"});
    const std::string idLists = *helper.MakeShellIdListArray(Ids());
    const std::string files = *helper.MakeHDrop(Ids());
    const std::string items = clip::MakeDropItemsBlock({u"ftp:h:::21::sjis::a"});
    EXPECT_EQ(*helper.MakeDropItems(Ids()), clip::MakeDropItemsBlock({FsAddress(folder_ / "a.txt"), FsAddress(folder_ / "b.txt")}));

    // Builds a data object with only the formats that are given; nullopt leaves one out.
    const auto offer = [](std::optional<std::string> ids, std::optional<std::string> hdrop, std::optional<std::string> drop) {
        auto data = std::make_unique<QMimeData>();
        clip::TransferData transfer;
        transfer.idListArray = std::move(ids);
        transfer.hdrop = std::move(hdrop);
        transfer.dropItems = std::move(drop);
        transfer.dropEffect = 1;
        clip::WriteTransferData(transfer, *data);
        return data;
    };
    // Cutting bytes off the end leaves a block whose header still promises the full contents,
    // which a reader has to notice instead of reading past the end.
    const std::string malformedIds = idLists.substr(0, idLists.size() - 3);
    const std::string malformedItems = items.substr(0, items.size() - 2);
    const std::u16string fileA = FsAddress(folder_ / "a.txt");
    const struct {
        const char* what;
        std::optional<std::string> ids, hdrop, drop;
        const char* clipboardFirst;  // "ids", "files", "items" or "" (nothing)
        const char* dropFirst;
    } cases[] = {
        {"all three", idLists, files, items, "ids", "items"},
        {"lists and files", idLists, files, std::nullopt, "ids", "ids"},
        {"files only", std::nullopt, files, std::nullopt, "files", "files"},
        {"items only", std::nullopt, std::nullopt, items, "items", "items"},
        {"malformed lists beside files", malformedIds, files, std::nullopt, "files", "files"},
        {"malformed items beside lists", idLists, std::nullopt, malformedItems, "ids", "ids"},
        {"malformed only", malformedIds, std::nullopt, malformedItems, "", ""},
        {"no items at all", std::nullopt, std::nullopt, std::string(6, '\0'), "", "empty"},
    };
    // Names the format that the addresses came from by looking at the first one. The ok flag keeps
    // a refused object, "", apart from one that was read and held no items, "empty".
    const auto kindOf = [&](const std::vector<std::u16string>& addresses, bool ok) -> std::string {
        if (!ok) return "";
        if (addresses.empty()) return "empty";
        if (addresses[0].rfind(u"itemidlist:", 0) == 0) return "ids";
        if (addresses[0] == fileA) return "files";
        if (addresses[0].rfind(u"ftp:", 0) == 0) return "items";
        return "?";
    };
    for (const auto& c : cases) {
        auto dropped = offer(c.ids, c.hdrop, c.drop);
        std::vector<std::u16string> fromDrop;
        // The drop is read first, while the unique_ptr still owns the object; release() then hands
        // it to the clipboard.
        const bool dropOk = helper.GetDataObjectAddresses(dropped.get(), fromDrop);
        EXPECT_EQ(kindOf(fromDrop, dropOk), c.dropFirst) << c.what;
        QGuiApplication::clipboard()->setMimeData(dropped.release());
        std::vector<std::u16string> fromClipboard;
        helper.GetClipboardAddresses(fromClipboard);
        // The clipboard reader's success is judged by whether it delivered any addresses. This is
        // why the row without items expects "" here but "empty" for the drop.
        EXPECT_EQ(kindOf(fromClipboard, !fromClipboard.empty()), c.clipboardFirst) << c.what;
    }
    std::vector<std::u16string> none;
    // A null data object is refused and adds nothing to the output.
    EXPECT_FALSE(helper.GetDataObjectAddresses(nullptr, none));
    EXPECT_TRUE(none.empty());

    // A dropped path becomes an "fs" address with its backslashes and colons escaped.
    auto odd = offer(std::nullopt, clip::MakeHDropBlock({u"/tmp/a\\b:c"}), std::nullopt);
    std::vector<std::u16string> escaped;
    ASSERT_TRUE(helper.GetDataObjectAddresses(odd.get(), escaped));
    // Each backslash is doubled again by the C++ literal. The name a\b:c, five characters, becomes
    // a\\b\:c, seven characters; the colon after the scheme stays as it is.
    EXPECT_EQ(escaped, std::vector<std::u16string>{u"fs:/tmp/a\\\\b\\:c"});
}

// The child half of the next test: runs under the X display where xclip put file URLs on the
// clipboard, pastes them into the target folder and runs the copy job that the paste starts.
TEST_F(ClipboardTest, ChildPastesWhatAnotherProgramPutOnTheClipboard)
{
    // The variable is set only by the parent test, so an ordinary run of the suite skips this one.
    // It also tells SetUp not to overwrite the clipboard.
    const char* target = std::getenv("TWK_CLIP_INTEROP_TARGET");
    if (!target) GTEST_SKIP() << "runs only as the child of PasteOfFilesFromAnotherProgramCopiesThem";
    twk::TwkXFolder* into = Folder(target);
    twk::CTwkDoc document;
    document.SetFolder(into);
    TwkViewHelper helper;
    helper.document = &document;
    // The data belongs to another process and reaches this one through the event loop, so the test
    // pumps events and asks for the data object anew on each try, for up to 30 seconds.
    ASSERT_TRUE(twk_test::PumpUntil(
        [] {
            const QMimeData* data = QGuiApplication::clipboard()->mimeData();
            return data && data->hasFormat(clip::kUriListMimeType);
        },
        std::chrono::seconds(30)));
    ASSERT_TRUE(helper.PasteFromClipboard());
    ASSERT_EQ(launched.size(), 1u);
    // The other program offers just a URI list, with nothing that says copy or cut, and the paste
    // then chooses Copy.
    EXPECT_EQ(launched[0].kind, TwkFileOperationKind::Copy);
    // The fixture's launcher only recorded the request, so the job is created and run here to make
    // the files really appear in the target folder.
    twk::TwkFileOperationJob* job = twk::NewFileOperationJob(launched[0]);
    ASSERT_NE(job, nullptr);
    Run(job);
    job->Release();
    document.SetFolder(nullptr);
}

// Starts this same test program a second time under a virtual X display, with xclip as the other
// program, and then checks the files the child has copied. It is skipped where the tools are
// missing or no display can start.
TEST_F(ClipboardTest, PasteOfFilesFromAnotherProgramCopiesThem)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    const QString xclip = QStandardPaths::findExecutable(QStringLiteral("xclip"));
    if (xvfb.isEmpty() || xclip.isEmpty()) GTEST_SKIP() << "xvfb-run and xclip are needed to start a display server";
    const fs::path from = fs::canonical(dir()) / "from";
    const fs::path to = fs::canonical(dir()) / "to";
    fs::create_directories(from);
    fs::create_directories(to);
    // The second name has blanks, quotes and a semicolon, so it comes through only if the URL
    // encoding and the shell command both keep it intact.
    const std::vector<std::string> names = {"plain.txt", "with blank;\"quote\".txt"};
    std::vector<std::string> paths;
    for (const std::string& name : names) {
        // Each file's contents include its name, so a copy that mixed up the two files would be
        // noticed.
        WriteFile("from/" + name, "bytes of " + name);
        paths.push_back((from / name).string());
    }

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TWK_CLIP_INTEROP_TARGET", QString::fromStdString(to.string()));
    // The list travels in an environment variable that the script expands inside double quotes, so
    // the shell doesn't interpret the characters in it.
    env.insert("TWK_CLIP_URIS", QString::fromStdString(clip::MakeUriList(paths)));
    env.insert("TWK_TEST_PROGRAM", QCoreApplication::applicationFilePath());
    // The child needs the X platform plugin, since the clipboard it has to read lives in the X
    // server.
    env.insert("QT_QPA_PLATFORM", "xcb");
    child.setProcessEnvironment(env);
    // Error output is merged in because the messages searched for below, which tell a missing
    // display from a failed test, are looked for in this one stream.
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The option -a lets xvfb-run pick a free display number. xclip stays in the background to
    // serve the selection, so its output is redirected; otherwise it could hold the child's pipe
    // open. The test starts only if xclip succeeded.
    child.start(xvfb, {"-a", "sh", "-c",
                       "printf '%s' \"$TWK_CLIP_URIS\" | xclip -selection clipboard -t text/uri-list -i >/dev/null 2>&1 && "
                       "\"$TWK_TEST_PROGRAM\" --gtest_filter=ClipboardTest.ChildPastesWhatAnotherProgramPutOnTheClipboard"});
    ASSERT_TRUE(child.waitForStarted(30000));
    // Four minutes, well above the 30 seconds the child may spend waiting for the clipboard.
    ASSERT_TRUE(child.waitForFinished(240000));
    const std::string output = child.readAll().toStdString();
    if (output.find("xvfb-run: error") != std::string::npos || output.find("could not connect to display") != std::string::npos)
        GTEST_SKIP() << "no display server could start: " << output;
    ASSERT_EQ(child.exitCode(), 0) << output;
    // An exit code of 0 is not enough: a skipped test or a filter that matches nothing also ends
    // with 0, but then the summary counts 0 passed tests.
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    for (const std::string& name : names) EXPECT_EQ(twk_test::ReadFile(to / name), "bytes of " + name) << name;
    // A copy: the sources stay.
    for (const std::string& path : paths) EXPECT_TRUE(fs::exists(path));
}

}  // namespace
