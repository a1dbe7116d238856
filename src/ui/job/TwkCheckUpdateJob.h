#pragma once
// The update check: on its own thread, compares the program's version text with the one published
// in the version file "<host>/tarnwick2/version.xml" (root "tarnwick", child "version"), and when
// they differ posts WM_COMMAND 221 to the main window, which shows the update notice bar. Nothing
// is downloaded or installed here; the updater does that.
//
// The host (scheme and host, "https://updates.example.org") is the setting twk.update.host; an
// empty one skips the check without a word, so no build reaches the network by itself. The
// comparison is of exact strings: any other text (an older one too, or one blank more) counts as a
// different version.
//
// The job replaces Run (no start or finish events, its state untouched) and answers 0 when the
// comparison was made (or the check skipped) and -1 when a step failed; every failure is logged
// with its step's text. Both requests have time-outs, and the answer's announced length is
// refused above kMaxVersionFileSize before anything is allocated for it, so a broken or hostile
// server can neither hold the job (and the shut-down waiting for it) nor make it allocate much.
// Cancel ends a request under way. The main window is reached through its handle only: a post to
// a window that is gone is dropped.

#include "core/tasks/TwkJobBase.h"
#include "libqz/qzObject.h"
#include "platform/net/http.h"
#include "platform/window/window.h"

#include <atomic>
#include <string>

namespace twk {

class TwkCheckUpdateJob : public libqz::qzObjectRootHelper<TwkJobBase> {
public:
    static constexpr libqz::qzGuid kId{0x722FC9B5, 0x56ED, 0x4E0D, {0x91, 0xF1, 0xAD, 0x65, 0xCD, 0x7A, 0x9B, 0x34}};
    static constexpr const char16_t* kHostKey = u"twk.update.host";
    static constexpr const char* kVersionPath = "/tarnwick2/version.xml";
    static constexpr uint64_t kMaxVersionFileSize = 64 * 1024;
    static constexpr UINT kCmdShowUpdateBar = 221;

    // The failures' log texts, step by step.
    static constexpr const char16_t* kNoProgramVersion =
        u"error:log:最新バージョンの確認に失敗しました。(アプリケーションのバージョン情報に失敗。)";
    static constexpr const char16_t* kNoLength =
        u"error:log:最新バージョンの確認に失敗しました。(バージョン情報ファイルの情報取得に失敗。)";
    static constexpr const char16_t* kNoDownload =
        u"error:log:最新バージョンの確認に失敗しました。(バージョン情報ファイルのダウンロードに失敗。)";
    static constexpr const char16_t* kBroken = u"error:log:最新バージョンの確認に失敗しました。(バージョン情報ファイルが壊れています。)";
    static constexpr const char16_t* kNoVersion =
        u"error:log:最新バージョンの確認に失敗しました。(バージョン情報ファイルにバージョン情報が含まれていません)";
    static constexpr const char16_t* kUpToDate = u"debug:最新のバージョンです。";

    // The job for the main window; made with QZ_NEW.
    explicit TwkCheckUpdateJob(platform::WindowHandle mainWindow) : mainWindow_(mainWindow) {}
    // A new job for the main window (one reference for the caller), as the application queues it.
    static TwkXJob* Make(platform::WindowHandle mainWindow);

    const char* GetInterfaceId() override { return libqz::qzGuidText<kId>(); }
    int Run() override;
    void Cancel() override { cancel_ = true; }

    // The program's own version (the build's) unless set; the requests' options (time-outs).
    void SetProgramVersion(std::u16string version) { programVersion_ = std::move(version); }
    platform::net::HttpOptions& Options() { return options_; }

private:
    platform::WindowHandle mainWindow_;
    std::u16string programVersion_;
    platform::net::HttpOptions options_ = DefaultOptions();
    std::atomic<bool> cancel_{false};

    static platform::net::HttpOptions DefaultOptions();
};

}  // namespace twk
