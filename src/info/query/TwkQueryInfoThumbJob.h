#pragma once
// The thumbnail job: up to twk.thumb.count frames of a video, taken by the frame grabber program
// (stillcap, beside the program) in a process of its own, or one picture of an image file, decoded
// by the image readers or else by the Susie plug-ins. Each thumbnail fits a square box of
// twk.thumb.size pixels, keeps its shape, is never enlarged, and is stored as a JPEG inside a
// thumbnail blob (util/TwkUtil_Image.h) under "File.Thumb.0", "File.Thumb.1", ...; "File.Thumb"
// tells whether every step succeeded and "File.Thumb.Count" how many were stored.
//
// The grabber is started with an argument vector (never a shell), in a private folder made for the
// job, and waited for up to its time-out; one still running then is killed with its process group
// and reaped, and the folder is removed whatever happened. The time-out handed to the grabber
// ("-t") is shorter, so a slow file ends the grabber's own run first.
//
// The settings are read once, when the job is made.

#include "libqz/qzObject.h"
#include "info/query/TwkQueryInfoJobBase.h"
#include "info/query/TwkQueryInfoJobClasses.h"

#include <QImage>
#include <QSize>

#include <chrono>
#include <cstdint>
#include <string>

namespace twk {

// Which frame grabber runs, and how long it may take.
struct TwkThumbGrabber {
    static constexpr std::chrono::milliseconds kDefaultTimeout{30000};
    std::u16string program;  // empty: "stillcap" beside the program
    std::chrono::milliseconds timeout = kDefaultTimeout;

    std::u16string Program() const;
};

// The thumbnail settings with their defaults, as read at one moment.
struct TwkThumbSettings {
    int32_t boxSize = 120;
    int32_t frameCount = 3;
    int32_t interval = 0;  // seconds between frames; 0 spreads them over the video
    bool movieEnable = true;
    bool imageEnable = true;
    bool movieExtEnable = true;
    bool imageExtEnable = false;
    std::u16string movieExt = u"avi;flv;mpg;mpeg;wmv;mp4;mov;divx";
    std::u16string imageExt;

    static TwkThumbSettings FromConfig();
};

class TwkQueryInfoThumbJob : public libqz::qzObjectRoot<TwkQueryInfoThumbJob, TwkQueryInfoJobBase> {
public:
    static constexpr libqz::qzGuid kId = QueryInfoJobClass(TwkQueryInfoJobKind::Thumb).id;
    // The grabber's exit status reported for a run that had to be killed at the time-out.
    static constexpr uint32_t kStillRunning = 259;

    explicit TwkQueryInfoThumbJob(TwkThumbGrabber grabber = {});
    std::u16string GetName() override { return std::u16string(QueryInfoJobClass(TwkQueryInfoJobKind::Thumb).name); }

    // The log text of a grabber exit code 1-14; null for any other.
    static const char16_t* ExitCodeText(uint32_t code);

protected:
    void OnMain() override;

private:
    void MakeThumbnails(const std::u16string& name, const std::u16string& localPath);
    // The frames of a video; sets E_FAIL when the folder or the process fails.
    void MoviePath(const std::u16string& localPath);
    // One picture through the image readers; false when nothing was stored.
    bool ImageKitPath(const std::u16string& localPath, const std::u16string& name);
    bool SusiePath(const std::u16string& localPath);
    // Fits the picture (whose file declares fullSize, or which is whole) into the box and stores it.
    bool StorePicture(const QImage& picture, QSize fullSize);
    void StoreThumb(const libqz::qzValue& blob);
    uint32_t Identity() const;

    TwkThumbGrabber grabber_;
    TwkThumbSettings settings_;
    bool cacheThumb_ = true;
    uint32_t stored_ = 0;
};

}  // namespace twk
