#pragma once
// What the file-operation job tests share: a temporary folder, the "fs:" kind registered in a core
// of the test's own, a headless answering dialog, and running a job to its end.

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "folder/fs/TwkFsFactories.h"
#include "folder/fs/TwkFsFolder.h"
#include "ui/job/TwkFileOperationJob.h"
#include "job_answer_target.h"
#include "libqz/qzRefPtr.h"
#include "platform/fs/copy_move.h"
#include "platform/text/utf.h"
#include "support/test_util.h"
#include "core/base/TwkAppLink.h"
#include "core/sys/TwkSys.h"
#include "core/sys/TwkUtil_Address.h"

#include <gtest/gtest.h>

namespace twk_test {

inline std::u16string W(const std::string& bytes) { return platform::Utf8ToUtf16(bytes); }
inline std::u16string W(const std::filesystem::path& p) { return platform::Utf8ToUtf16(p.string()); }
inline std::u16string FsAddress(const std::filesystem::path& p) { return twk::util::MakeAddress(u"fs", W(p)); }

class FileJobTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        twk::RegisterFsFolderKind();
        sys_.itemFactories.Init();
        twk::AttachCore(&sys_, nullptr);
    }
    void TearDown() override
    {
        platform::SetCopyMoveHooks({});
        twk::AttachCore(nullptr, nullptr);
        sys_.itemFactories.Term();
        TempDirTest::TearDown();
    }

    // The "fs:" folder of a path (one reference, released by the fixture).
    twk::TwkXFolder* Folder(const std::filesystem::path& path)
    {
        std::filesystem::create_directories(path);
        twk::TwkFsFolder* folder = twk::TwkFsFolder::Make(FsAddress(path));
        EXPECT_NE(folder, nullptr);
        held_.emplace_back(folder);
        return folder;
    }

    // Runs the job with the answering target as its dialog (unless detached) on a thread of its own.
    void Run(twk::TwkFileOperationJob* job, bool withDialog = true)
    {
        if (withDialog) job->SetDialogChannel(answers_.Channel());
        std::thread thread([job] { job->Run(); });
        EXPECT_TRUE(PumpUntil([job] { return job->GetState() == twk::kJobStateDone; }, std::chrono::seconds(120)));
        thread.join();
        PumpUntil([] { return false; }, std::chrono::milliseconds(20));
    }

    std::vector<std::u16string> Addresses(const std::vector<std::filesystem::path>& paths)
    {
        std::vector<std::u16string> out;
        for (const auto& p : paths) out.push_back(FsAddress(p));
        return out;
    }

    // Error boxes asked so far (caption "エラー").
    size_t ErrorBoxes() const
    {
        size_t n = 0;
        for (const auto& box : answers_.Asked())
            if (box.caption == u"エラー") ++n;
        return n;
    }
    size_t Questions() const
    {
        size_t n = 0;
        for (const auto& box : answers_.Asked())
            if (box.caption == u"確認") ++n;
        return n;
    }

    // Every name below a folder (relative, sorted), to show nothing else was left there.
    static std::vector<std::string> Tree(const std::filesystem::path& root)
    {
        std::vector<std::string> names;
        for (auto it = std::filesystem::recursive_directory_iterator(root); it != std::filesystem::recursive_directory_iterator(); ++it)
            names.push_back(std::filesystem::relative(it->path(), root).string());
        std::sort(names.begin(), names.end());
        return names;
    }

    twk::TwkSys sys_;
    AnswerTarget answers_;
    std::vector<libqz::qzRefPtr<twk::TwkXFolder>> held_;
};

}  // namespace twk_test
