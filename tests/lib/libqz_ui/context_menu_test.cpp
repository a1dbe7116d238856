/*
 * Drives the shell context menu, the folder picker and the clipboard forms of items with nobody at
 * the screen. Callbacks supply the chosen menu action, the picked folder and the answer to a
 * message box, and a verb invoker can take the place of the default actions. The ContextMenu
 * fixture makes two files, binds folder_ to their directory and keeps an item list for each. Tests
 * pass these to Create and Track, which go through the popup, or to InvokeVerb, which runs a verb
 * by its name.
 */
#include "libqz_ui/qzContextMenu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <memory>

#include <sys/stat.h>

#include "platform/shell/item_id.h"
#include "platform/shell/trash.h"
#include "platform/ui/shell_items.h"
#include "platform/ui/ui_seam.h"
#include "platform/text/utf.h"
#include "support/argv_recorder.h"
#include "support/test_util.h"

namespace {

using namespace libqz;
using platform::shell::Verb;
namespace fs = std::filesystem;

class ContextMenu : public twk_test::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        // Links in the path are resolved once here, because later checks compare paths as text.
        root_ = fs::canonical(dir());
        // "Open with" finds the test's own applications first.
        env_.Set("XDG_DATA_HOME", (root_ / "data").string());
        env_.Set("XDG_DATA_DIRS", (root_ / "system").string() + ":/usr/share");  // the MIME database
        env_.Set("XDG_CONFIG_HOME", (root_ / "config").string());
        std::ofstream(root_ / "a.txt") << "a";
        std::ofstream(root_ / "b.txt") << "b";
        ASSERT_EQ(platform::shell::Folder::Desktop()->BindToObject(*platform::shell::ListFromPath(root_.string()), folder_), S_OK);
        for (const char* name : {"a.txt", "b.txt"}) {
            std::string rel;
            ASSERT_EQ(folder_->ParseDisplayName(platform::Utf8ToUtf16(name), rel), S_OK);
            // The lists are relative to folder_ and follow the order of the names: lists_[0] is
            // a.txt and lists_[1] is b.txt. TearDown releases them with std::free.
            lists_.push_back(platform::shell::AllocList(rel));
        }
        // Records the verb and reports it as done, so no file is touched. It expects both files,
        // so tests that pass a single item have to clear it first.
        qzSetVerbInvoker([this](Verb verb, std::string_view parent, const std::vector<std::string>& children) {
            invoked_.push_back(verb);
            EXPECT_EQ(parent, folder_->List());
            EXPECT_EQ(children.size(), 2u);
            return true;
        });
    }
    void TearDown() override
    {
        // The invoker holds the fixture's address and is not owned by it, so it must go before the
        // fixture does. The same holds for menu runners and folder pickers that refer to test
        // locals.
        qzSetVerbInvoker({});
        platform::ui::SetMenuRunner({});
        platform::ui::SetFolderPicker({});
        for (auto* l : lists_) std::free(l);
        TempDirTest::TearDown();
    }
    // Answers the popup with the action of the given id.
    void Choose(int id)
    {
        // The id is captured by value, since Choose has returned by the time the popup asks.
        // Actions inside submenus are not searched; an id that isn't found counts as nothing
        // chosen.
        platform::ui::SetMenuRunner([id](QMenu& menu, const QPoint&) -> QAction* {
            for (QAction* a : menu.actions())
                if (a->data().toInt() == id) return a;
            return nullptr;
        });
    }
    // The verb actions of the menu, in order.
    static std::vector<int> VerbIds(QMenu* menu)
    {
        std::vector<int> ids;
        // Separators and entries that open a submenu are left out, as they stand for no verb.
        for (QAction* a : menu->actions())
            if (!a->isSeparator() && !a->menu()) ids.push_back(a->data().toInt());
        return ids;
    }

    twk_test::ScopedEnv env_;
    fs::path root_;
    qzShellFolderPtr folder_;
    std::vector<platform::shell::PIDL> lists_;
    std::vector<Verb> invoked_;
};

TEST_F(ContextMenu, TrackIdArithmetic)
{
    qzContextMenu menu;
    const platform::shell::PCIDL items[] = {lists_[0], lists_[1]};
    ASSERT_TRUE(menu.Create(folder_, nullptr, items, 2));
    ASSERT_EQ(VerbIds(menu.GetMenu()), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    menu.GetMenu()->addAction("own")->setData(0x7004);

    Choose(0x7004);
    // An id of the program's own comes back as a positive number, here 0x7004 as 5, and no verb
    // runs. A result of 0 therefore means there is nothing left for the caller to do.
    EXPECT_EQ(menu.Track(QPoint(0, 0), nullptr), 5);
    EXPECT_TRUE(invoked_.empty());

    Choose(3);  // offset 2: copy
    EXPECT_EQ(menu.Track(QPoint(0, 0), nullptr), 0);
    EXPECT_EQ(invoked_, std::vector<Verb>{Verb::Copy});

    Choose(0);  // nothing chosen
    EXPECT_EQ(menu.Track(QPoint(0, 0), nullptr), 0);
    // Id 12 lies in the verb range: it is run as offset 11, which no verb has.
    menu.GetMenu()->addAction("twelve")->setData(12);
    Choose(12);
    EXPECT_EQ(menu.Track(QPoint(0, 0), nullptr), 0);
    EXPECT_EQ(invoked_.size(), 1u);
    EXPECT_FALSE(menu.HandleMenuMsg(0x117, 0, 0, nullptr));
    menu.Destroy();
    EXPECT_EQ(menu.GetMenu(), nullptr);
    EXPECT_FALSE(menu.Create(nullptr, nullptr, items, 2));
}

TEST_F(ContextMenu, VerbsByNameAndTheirDefaultActions)
{
    qzContextMenu menu;
    const platform::shell::PCIDL items[] = {lists_[0], lists_[1]};
    // A verb can be run by name without a Create before it, and no menu is left behind afterwards.
    // An unknown name is refused before it reaches the invoker.
    EXPECT_TRUE(menu.InvokeVerb("rename", folder_, nullptr, items, 2));
    EXPECT_FALSE(menu.InvokeVerb("runas", folder_, nullptr, items, 2));
    EXPECT_EQ(invoked_, std::vector<Verb>{Verb::Rename});
    EXPECT_EQ(menu.GetMenu(), nullptr);

    // The default "cut" puts the files on the clipboard for other programs and for us.
    qzSetVerbInvoker({});
    ASSERT_TRUE(menu.InvokeVerb("cut", folder_, nullptr, items, 2));
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->urls().size(), 2);
    // The first line of this format names the operation; the file URLs follow it.
    EXPECT_TRUE(data->data("x-special/gnome-copied-files").startsWith("cut\n"));
    EXPECT_TRUE(data->hasFormat(platform::shell::kShellIdListMime));
}

TEST_F(ContextMenu, PropertiesShowWhatTheFileSystemTellsOfTheItems)
{
    qzSetVerbInvoker({});
    std::vector<QString> shown;
    // Stands in for the modal box: it keeps the text and answers OK at once.
    platform::ui::SetMessageBoxRunner([&](QWidget*, const QString& text, const QString& caption, UINT) {
        EXPECT_EQ(caption, QStringLiteral("プロパティ"));
        shown.push_back(text);
        return IDOK;
    });
    // Replaces the one-byte content with five bytes. With the single byte of b.txt, the total for
    // both items becomes 6.
    std::ofstream(root_ / "a.txt") << "hello";
    ::chmod((root_ / "a.txt").c_str(), 0640);
    qzContextMenu menu;
    const platform::shell::PCIDL one[] = {lists_[0]};
    ASSERT_TRUE(menu.InvokeVerb("properties", folder_, nullptr, one, 1));
    ASSERT_EQ(shown.size(), 1u);
    const QString root = QString::fromStdString(root_.string());
    // Mode 0640 reads as -rw-r-----. Of the modification time only the leading "20" of the year is
    // compared, so the text doesn't depend on the day of the run.
    for (const QString& line : {QStringLiteral("名前: a.txt"), QStringLiteral("場所: ") + root, QStringLiteral("サイズ: 5 バイト"),
                                QStringLiteral("アクセス権: -rw-r-----"), QStringLiteral("(text/plain)"), QStringLiteral("更新日時: 20")})
        EXPECT_TRUE(shown[0].contains(line)) << shown[0].toStdString();

    // Several items: their count and the bytes of their files.
    const platform::shell::PCIDL two[] = {lists_[0], lists_[1]};
    ASSERT_TRUE(menu.InvokeVerb("properties", folder_, nullptr, two, 2));
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(shown[1].startsWith(QStringLiteral("2 個の項目"))) << shown[1].toStdString();
    EXPECT_TRUE(shown[1].contains(QStringLiteral("ファイルのサイズ: 6 バイト"))) << shown[1].toStdString();

    // An item gone meanwhile: nothing to show.
    fs::remove(root_ / "a.txt");
    EXPECT_FALSE(menu.InvokeVerb("properties", folder_, nullptr, one, 1));
    EXPECT_EQ(shown.size(), 2u);
    // TearDown doesn't reset this runner, and it refers to the local vector, so the test has to do
    // it itself.
    platform::ui::SetMessageBoxRunner({});
}

TEST_F(ContextMenu, DeleteGoesToTheTrash)
{
    twk_test::ScopedEnv env;
    // The trash lies below the data home, so the deleted file ends up inside the temporary
    // directory and not in the user's own trash.
    env.Set("XDG_DATA_HOME", (root_ / "data").string());
    qzSetVerbInvoker({});
    qzContextMenu menu;
    const platform::shell::PCIDL items[] = {lists_[0]};
    ASSERT_TRUE(menu.InvokeVerb("delete", folder_, nullptr, items, 1));
    EXPECT_FALSE(fs::exists(root_ / "a.txt"));
    EXPECT_TRUE(fs::exists(root_ / "data" / "Trash" / "files" / "a.txt"));
}

TEST_F(ContextMenu, TrashVerbAndTheProgramsOwnVerbHook)
{
    twk_test::ScopedEnv env;
    env.Set("XDG_DATA_HOME", (root_ / "data").string());
    qzSetVerbInvoker({});
    qzContextMenu menu;
    const platform::shell::PCIDL items[] = {lists_[0], lists_[1]};
    ASSERT_TRUE(menu.Create(folder_, nullptr, items, 2));
    std::vector<Verb> hooked;
    // The hook sees a verb before its default action. True means the program has dealt with it and
    // the default is skipped; false lets it go on.
    menu.SetVerbHook([&](Verb verb) {
        hooked.push_back(verb);
        return verb == Verb::Delete;  // the program deletes itself; the rest goes on as usual
    });
    Choose(5);  // delete: taken by the hook, nothing moves
    EXPECT_EQ(menu.Track(QPoint(0, 0), nullptr), 0);
    EXPECT_TRUE(fs::exists(root_ / "a.txt"));
    Choose(4);  // trash
    EXPECT_EQ(menu.Track(QPoint(0, 0), nullptr), 0);
    EXPECT_EQ(hooked, (std::vector<Verb>{Verb::Delete, Verb::Trash}));
    EXPECT_FALSE(fs::exists(root_ / "a.txt"));
    EXPECT_TRUE(fs::exists(root_ / "data" / "Trash" / "files" / "b.txt"));
    menu.Destroy();
    // This menu has no hook, because Destroy removed it. The trash verb chosen next must leave the
    // recorded count at 2.
    ASSERT_TRUE(menu.Create(folder_, nullptr, items, 0));
    Choose(4);
    EXPECT_EQ(menu.Track(QPoint(0, 0), nullptr), 0);
    EXPECT_EQ(hooked.size(), 2u) << "Destroy dropped the hook";
}

TEST_F(ContextMenu, OpenWithListsTheApplicationsOfTheItemsTypeAndStartsTheChosenOne)
{
    twk_test::ArgvRecorder recorder(root_);
    fs::create_directories(root_ / "data" / "applications");
    // %F takes all the files in one start, so both items reach a single process. The script path
    // is quoted so that a space in it would not split the command.
    std::ofstream(root_ / "data" / "applications" / "test-viewer.desktop")
        << "[Desktop Entry]\nType=Application\nName=Test Viewer\nExec=\"" << recorder.Script().string()
        << "\" --view %F\nMimeType=text/plain;\n";
    // A second application for another type, there to prove that the submenu filters by type.
    std::ofstream(root_ / "data" / "applications" / "images.desktop")
        << "[Desktop Entry]\nType=Application\nName=Images\nExec=images %f\nMimeType=image/png;\n";
    qzSetVerbInvoker({});
    qzContextMenu menu;
    const platform::shell::PCIDL items[] = {lists_[0], lists_[1]};
    ASSERT_TRUE(menu.Create(folder_, nullptr, items, 2));
    const QList<QAction*> actions = menu.GetMenu()->actions();
    ASSERT_GE(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), QStringLiteral(u"開く(&O)"));
    ASSERT_NE(actions[1]->menu(), nullptr);
    EXPECT_EQ(actions[1]->text(), QStringLiteral(u"プログラムから開く"));
    QAction* viewer = nullptr;
    // /usr/share is searched too, so the machine's own text applications may be listed here. The
    // viewer is therefore looked up by its name, and the number of entries is only compared with
    // OpenWithEntries.
    for (QAction* app : actions[1]->menu()->actions()) {
        EXPECT_NE(app->text(), QStringLiteral("Images")) << "only the applications of text/plain";
        if (app->text() == QStringLiteral("Test Viewer")) viewer = app;
    }
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->data().toInt(), qzContextMenu::kFirstOpenWith) << "the user's own application first";
    EXPECT_EQ(menu.OpenWithEntries().size(), static_cast<size_t>(actions[1]->menu()->actions().size()));

    // Returns the submenu's action directly, since Choose looks at the top level only.
    platform::ui::SetMenuRunner([&](QMenu&, const QPoint&) { return viewer; });
    EXPECT_EQ(menu.Track(QPoint(0, 0), nullptr), 0);
    // The application runs as a process of its own, so its arguments have to be waited for.
    const auto argv = recorder.Wait();
    ASSERT_TRUE(argv);
    EXPECT_EQ(*argv, (std::vector<std::string>{root_.string(), "--view", (root_ / "a.txt").string(), (root_ / "b.txt").string()}));
    EXPECT_TRUE(invoked_.empty());
}

TEST_F(ContextMenu, FolderPickerGivesTheChosenList)
{
    QString title;
    platform::ui::SetFolderPicker([&](QWidget*, const QString& t, const QString&) -> std::optional<std::string> {
        title = t;
        return root_.string();
    });
    platform::shell::PIDL list = qzBrowseForFolder(nullptr);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(title, QStringLiteral(u"フォルダを選択してください"));
    EXPECT_EQ(platform::shell::FileSystemPath(platform::shell::ListBytes(list)), root_.string());
    // The caller owns the returned list and releases it with std::free.
    std::free(list);
    // An empty optional stands for a cancelled dialog, which must give a null list.
    platform::ui::SetFolderPicker([](QWidget*, const QString&, const QString&) { return std::optional<std::string>(); });
    EXPECT_EQ(qzBrowseForFolder(nullptr), nullptr);
}

class ShellItems : public twk_test::TempDirTest {};

TEST_F(ShellItems, ClipboardFormsOfItems)
{
    using namespace platform::shell;
    const fs::path folder = fs::canonical(dir());
    WriteFile("a.txt", "a");
    WriteFile("b c.txt", "b");
    const std::string parent = *ListFromPath(folder.string());
    // The space in the second name checks that the URL on the clipboard turns back into the exact
    // local path.
    const std::vector<std::string> children = {MakeId(IdKind::File, "a.txt"), MakeId(IdKind::File, "b c.txt")};
    const std::string block = EncodeIdListArray(parent, children);

    // The caller owns the returned data. The last argument selects cut when true and copy when
    // false.
    std::unique_ptr<QMimeData> data(MakeItemsMimeData(parent, children, true));
    ASSERT_EQ(data->urls().size(), 2);
    EXPECT_EQ(data->urls()[1].toLocalFile().toStdString(), (folder / "b c.txt").string());
    const QByteArray gnome = data->data("x-special/gnome-copied-files");
    EXPECT_TRUE(gnome.startsWith("cut\nfile://"));
    // Three lines, the operation and two URLs, have two line feeds between them, so none may
    // follow the last URL.
    EXPECT_EQ(gnome.count('\n'), 2);
    EXPECT_EQ(data->data(kShellIdListMime).toStdString(), block);
    std::unique_ptr<QMimeData> copied(MakeItemsMimeData(parent, children, false));
    EXPECT_TRUE(copied->data("x-special/gnome-copied-files").startsWith("copy\n"));
}

}  // namespace
