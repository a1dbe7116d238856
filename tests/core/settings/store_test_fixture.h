#pragma once
// A fixture for tests of settings files: a private data folder and program folder, the log texts
// captured, and the atomic-file test seam reset afterwards.

#include "platform/fs/atomic_file.h"
#include "platform/text/utf.h"
#include "support/test_util.h"
#include "core/base/TwkAppFolders.h"
#include "core/base/TwkAppLink.h"

#include <algorithm>
#include <string>
#include <vector>

namespace twk_test {

inline constexpr char kXmlDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";

class StoreFolderTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        std::filesystem::create_directories(dir() / "data");
        std::filesystem::create_directories(dir() / "prog");
        folders_ = {platform::Utf8ToUtf16((dir() / "data").string()), platform::Utf8ToUtf16((dir() / "prog").string() + "/")};
        twk::SetLogSink([this](const std::u16string& t) { log_.push_back(t); });
    }
    void TearDown() override
    {
        twk::SetLogSink({});
        platform::AtomicFile::SetBeforeRenameHook({});
        TempDirTest::TearDown();
    }
    bool Logged(const std::u16string& text) const { return std::find(log_.begin(), log_.end(), text) != log_.end(); }

    twk::TwkAppFolders folders_;
    std::vector<std::u16string> log_;
};

}  // namespace twk_test
