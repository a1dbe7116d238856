#pragma once
// A tab on a real folder as the view helper sees it: a core of the test's own with the "fs:" kind
// and the query-info server, the folder enumerated into a view server, a document holding both, a
// helper linked to them, and a tab host that records the tabs it is asked to open.

#include <QAction>
#include <QMenu>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "folder/fs/TwkFsFactories.h"
#include "folder/fs/TwkFsFolder.h"
#include "core/tab/CTwkDoc.h"
#include "platform/text/utf.h"
#include "platform/ui/ui_seam.h"
#include "support/test_util.h"
#include "core/base/TwkAppLink.h"
#include "core/sys/TwkQueryInfoServer.h"
#include "core/sys/TwkSys.h"
#include "core/tasks/TwkTaskManager.h"
#include "core/items/TwkXItem.h"
#include "core/sys/TwkUtil_Address.h"
#include "ui/base/TwkUtil_Tabs.h"
#include "ui/view/TwkViewHelper.h"
#include "ui/view/TwkViewServer.h"

namespace twk_test {

// Records the addresses it is asked to open in new tabs.
class RecordingTabHost : public twk::util::TwkXTabHost {
public:
    std::vector<platform::WindowHandle> AllViewWindows() const override { return {}; }
    platform::WindowHandle ActiveViewWindow() const override { return 0; }
    std::optional<std::u16string> ActiveFolderNameForParse() const override { return std::nullopt; }
    QTabWidget* TabContainer() const override { return nullptr; }
    bool OpenAddressInNewTab(const std::u16string& address) override
    {
        opened.push_back(address);
        return true;
    }
    std::vector<std::u16string> opened;
};

// Prepares a view server for a folder of the tests' own kind and shows the given items of it,
// which the test has added to the folder; true once they are shown.
inline bool ShowItems(twk::TwkViewServer& view, twk::TwkXFolder* folder, const std::vector<twk::TwkXItem*>& items)
{
    view.Attach();
    view.SetSortMix(false);
    view.SetCompare([](const std::u16string&, const libqz::qzValue& a, const libqz::qzValue& b) {
        return libqz::qzValue::Compare(a, b);
    });
    view.SetFolder(folder);
    view.OnFolderEvent(twk::cEventFolderBeginEnum, nullptr);
    for (twk::TwkXItem* item : items) {
        twk::TwkFolderEvent event{folder, item->GetItemId()};
        view.OnFolderEvent(twk::cEventFolderCreateItem, &event);
    }
    view.OnFolderEvent(twk::cEventFolderEndEnum, nullptr);
    view.FilterItems();
    const bool done = PumpUntil([&] { return !view.HasPendingItem() && view.GetPendingSortItemCount() == 0; });
    view.BuildItems();
    return done && view.GetItemCount() == items.size();
}

class FsTabTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        root = std::filesystem::canonical(dir());
        twk::AttachCore(&sys, nullptr);
        manager.Start(0);
        twk::AttachTaskManager(&manager);
        twk::RegisterFsFolderKind();
        sys.folderFactories.Init();
        sys.itemFactories.Init();
        sys.queryInfoServer.Init();
        twk::TwkQueryInfoServer::Install(&sys.queryInfoServer);
        twk::util::SetTabHost(&tabs);
    }
    void TearDown() override
    {
        twk::util::SetTabHost(nullptr);
        platform::ui::SetMenuRunner({});
        helper.reset();
        if (folder) {
            folder->GetConnectable()->Disconnect(connection);
            server.reset();
            document.SetFolder(nullptr);
            folder->Close();
            folder->Release();
        }
        twk::TwkQueryInfoServer::Install(nullptr);
        sys.itemFactories.Term();
        sys.folderFactories.Term();
        manager.Term();
        twk::AttachTaskManager(nullptr);
        twk::AttachCore(nullptr, nullptr);
        TempDirTest::TearDown();
    }

    static std::u16string Address(const std::filesystem::path& p)
    {
        return twk::util::MakeAddress(u"fs", platform::Utf8ToUtf16(p.string()));
    }

    // Shows the folder's entries (count of them) in the tab.
    void Open(const std::filesystem::path& path, size_t count)
    {
        folder = twk::TwkFsFolder::Make(Address(path));
        ASSERT_NE(folder, nullptr);
        server = std::make_unique<twk::TwkViewServer>();
        server->Attach();
        server->SetSortMix(false);
        server->SetCompare([](const std::u16string&, const libqz::qzValue& a, const libqz::qzValue& b) {
            return libqz::qzValue::Compare(a, b);
        });
        server->SetFolder(folder);
        connection = folder->GetConnectable()->Connect([this](uint32_t c, void* d) { server->OnFolderEvent(c, d); });
        document.SetFolder(folder);
        document.SetViewServer(server.get());
        helper = std::make_unique<twk::TwkViewHelper>();
        helper->document = &document;
        helper->viewServer = server.get();
        folder->BeginEnumerate();
        ASSERT_TRUE(PumpUntil(
            [&] {
                return server->GetItemCount() == count && !server->HasPendingItem() && server->GetPendingSortItemCount() == 0;
            },
            std::chrono::seconds(60)));
    }

    // The shown position of the item with the name, or -1.
    int Position(const std::u16string& name)
    {
        for (uint32_t p = 0; p < server->GetItemCount(); ++p) {
            twk::TwkXItem* item = server->GetItem(p);
            libqz::qzValue value;
            const bool match = item && item->GetInfo(u"File.Name", value) && value.GetKind() == libqz::qzValue::kWideString &&
                               std::u16string(value.WideStringView()) == name;
            if (item) item->Release();
            if (match) return static_cast<int>(p);
        }
        return -1;
    }
    uint32_t Id(const std::u16string& name) { return server->GetItemId(static_cast<uint32_t>(Position(name))); }
    std::vector<uint32_t> Ids(const std::vector<std::u16string>& names)
    {
        std::vector<uint32_t> ids;
        for (const auto& n : names) ids.push_back(Id(n));
        return ids;
    }
    void Select(const std::vector<std::u16string>& names)
    {
        helper->ClearSelection();
        for (const auto& n : names) {
            const int p = Position(n);
            ASSERT_GE(p, 0) << platform::Utf16ToUtf8(n);
            helper->SelectAt(static_cast<uint32_t>(p));
        }
    }

    std::filesystem::path root;
    twk::TwkSys sys;
    twk::TwkTaskManager manager;
    RecordingTabHost tabs;
    twk::TwkFsFolder* folder = nullptr;
    libqz::qzSignal::Handle connection = nullptr;
    twk::CTwkDoc document;
    std::unique_ptr<twk::TwkViewServer> server;
    std::unique_ptr<twk::TwkViewHelper> helper;
};

}  // namespace twk_test
