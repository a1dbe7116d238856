#pragma once
// What the end-to-end tab tests share: a core of the test's own with the file-system folder kind,
// the details view as the view of "fs:" addresses and a task manager of two workers.

#include <QAbstractItemModel>
#include <QWidget>

#include <filesystem>
#include <string>

#include "folder/fs/TwkFsFactories.h"
#include "main/ui/CChildFrame.h"
#include "support/test_util.h"
#include "tool/TwkAppLink.h"
#include "tool/TwkModuleServer.h"
#include "tool/TwkSys.h"
#include "tool/TwkTaskManager.h"
#include "util/TwkUtil_Address.h"
#include "util/TwkUtil_Config.h"
#include "view/TwkDetailView.h"
#include "view/TwkViewFactories.h"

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
        twk::RegisterDetailViewFactory(platform::MakeRuntimeClass<twk::TwkDetailView>("TwkDetailView"));
        sys_.folderFactories.Init();
        sys_.viewFactories.Init();
        twk::util::SetConfigString(twk::TwkDetailViewFactory::kSchemeKey, u"fs");
    }
    // Derived fixtures drop their windows first.
    void TearDown() override
    {
        sys_.viewFactories.Term();
        sys_.folderFactories.Term();
        twk::TwkViewFactoryServer::RegisterCreator(twk::TwkViewFactoryKind::Detail, {});
        manager_.Term();
        twk::AttachTaskManager(nullptr);
        twk::AttachCore(nullptr, nullptr);
        TempDirTest::TearDown();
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
