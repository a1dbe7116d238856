#pragma once
// What the end-to-end tab tests share: a core of the test's own with the file-system folder kind,
// the details view as the view of "fs:" addresses and a task manager of two workers.

#include <QAbstractItemModel>
#include <QWidget>

#include <filesystem>
#include <memory>
#include <string>

#include "folder/fs/TwkFsFactories.h"
#include "folder/fs/TwkItemIdListFactories.h"
#include "ui/shell/CChildFrame.h"
#include "support/test_util.h"
#include "core/base/TwkAppLink.h"
#include "core/settings/TwkColumnSetServer.h"
#include "core/items/TwkModuleServer.h"
#include "core/sys/TwkQueryInfoServer.h"
#include "core/sys/TwkSys.h"
#include "core/tasks/TwkTaskManager.h"
#include "core/sys/TwkUtil_Address.h"
#include "core/sys/TwkUtil_Config.h"
#include "ui/view/TwkDetailView.h"
#include "ui/view/TwkViewFactories.h"

namespace twk_test {

class RealTabCoreTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        twk::AttachCore(&sys_, &state_);
        manager_.Start(2);
        twk::AttachTaskManager(&manager_);
        twk::RegisterFsFolderKind();
        twk::RegisterItemIdListFolderKind();  // as the program does: its clipboard carries item-id lists
        twk::RegisterDetailViewFactory(platform::MakeRuntimeClass<twk::TwkDetailView>("TwkDetailView"));
        sys_.folderFactories.Init();
        sys_.itemFactories.Init();
        sys_.viewFactories.Init();
        // A folder opened by its path is named by its item-id list.
        twk::util::SetConfigString(twk::TwkDetailViewFactory::kSchemeKey, u"fs,itemidlist");
    }
    // Derived fixtures drop their windows first.
    void TearDown() override
    {
        twk::TwkQueryInfoServer::Install(nullptr);
        sys_.viewFactories.Term();
        sys_.itemFactories.Term();
        sys_.folderFactories.Term();
        twk::TwkFolderFactoryServer::RegisterCreator(twk::TwkFolderFactoryKind::ItemIdList, {});
        twk::TwkItemFactoryServer::RegisterCreator(twk::TwkItemFactoryKind::ItemIdList, {});
        twk::TwkFolderFactoryServer::RegisterCreator(twk::TwkFolderFactoryKind::Csidl, {});
        twk::TwkItemFactoryServer::RegisterCreator(twk::TwkItemFactoryKind::Csidl, {});
        twk::TwkViewFactoryServer::RegisterCreator(twk::TwkViewFactoryKind::Detail, {});
        manager_.Term();
        twk::AttachTaskManager(nullptr);
        twk::AttachCore(nullptr, nullptr);
        TempDirTest::TearDown();
    }

    // Rows read their names through the query road and a "names" column set mapped to "fs", as at
    // run time; the column providers are the test's to register first.
    void UseQueryRoadAndNameColumn()
    {
        sys_.queryInfoServer.Init();
        twk::TwkQueryInfoServer::Install(&sys_.queryInfoServer);
        auto names = std::make_shared<twk::TwkColumnSet>();
        names->name = u"names";
        names->columns = u"File.Name";
        sys_.columnSets.Append(names);
        twk::util::SetConfigInt(u"twk.detail.view.columnset.map.count", 2);
        twk::util::SetConfigString(u"twk.detail.view.columnset.map.0.scheme", u"fs");
        twk::util::SetConfigString(u"twk.detail.view.columnset.map.0.columnset", u"names");
        twk::util::SetConfigString(u"twk.detail.view.columnset.map.1.scheme", u"itemidlist");
        twk::util::SetConfigString(u"twk.detail.view.columnset.map.1.columnset", u"names");
    }

    static std::u16string Address(const std::filesystem::path& p) { return twk::util::MakeAddress(u"fs", p.u16string()); }
    static twk::TwkDetailView* DetailView(const twk::CChildFrame* frame)
    {
        return frame ? dynamic_cast<twk::TwkDetailView*>(frame->GetFolderView()) : nullptr;
    }
    static size_t Rows(const twk::CChildFrame* frame)
    {
        twk::TwkDetailView* view = DetailView(frame);
        return view ? static_cast<size_t>(view->model()->rowCount()) : 0;
    }

    twk::TwkSys sys_;
    twk::TwkPropertyMap state_;
    twk::TwkTaskManager manager_;
};

}  // namespace twk_test
