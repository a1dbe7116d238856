/*
 * Makes an item's thumbnails and records how that went. OnMain fetches the local path and the
 * item's name through nested queries, either of which may park the job, then MakeThumbnails picks
 * a route by extension and settings: MoviePath runs an outside grabber, ImageKitPath decodes an
 * image, and SusiePath is the fallback. The image routes meet in StorePicture, and all routes end
 * in StoreThumb, which numbers the blobs with stored_. The shared job result and stored_ then
 * become "File.Thumb" and "File.Thumb.Count", so both are written last.
 */
#include "info/query/TwkQueryInfoThumbJob.h"

#include "libqz/qzFormat.h"
#include "libqz/qzProfiler.h"
#include "libqz/qzSusiePluginMgr.h"
#include "platform/fs/app_folders.h"
#include "platform/fs/file.h"
#include "platform/fs/path_kind.h"
#include "platform/fs/temp_folder.h"
#include "platform/image/image_kit.h"
#include "platform/process/process.h"
#include "platform/text/utf.h"
#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/items/TwkQueryInfo.h"
#include "core/sys/TwkSys.h"
#include "core/sys/TwkUtil_Config.h"
#include "core/base/TwkUtil_Image.h"
#include "core/sys/TwkUtil_Item.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace twk {

namespace {

constexpr const char16_t* kSourceName = u"query_info/TwkQueryInfoThumbJob";

// The texts of the grabber's exit codes 1-14.
constexpr const char16_t* kExitTexts[] = {
    u"Stillcap > ERROR_PARSE_OPTION",
    u"Stillcap > ERROR_NOT_FOUND_INPUT_FILE",
    u"Stillcap > ERROR_NOT_FOUND_OUTPUT_PATH",
    u"Stillcap > ERROR_CREATE_FILTER_GRAPH",
    u"Stillcap > ERROR_CREATE_BASE_FILTER",
    u"Stillcap > ERROR_QUERY_SAMPLE_GRABBER_INTERFACE",
    u"Stillcap > ERROR_QUERY_MEDIA_CONTROL_INTERFACE",
    u"Stillcap > ERROR_BAD_ALLOC",
    u"Stillcap > ERROR_RENDER_FILE",
    u"Stillcap > ERROR_QUERY_MEDIA_EVENT_INTERFACE",
    u"Stillcap > ERROR_SET_BUFFER_SAMPLES",
    u"Stillcap > ERROR_SET_ONE_SHOT",
    u"Stillcap > ERROR_MEDIA_SEEK",
    u"Stillcap > ERROR_QUERY_VIDEO_WINDOW_INTERFACE",
};

// Turns an errno value into UTF-16 text for the log.
std::u16string SystemErrorText(int err)
{
    char buffer[256] = {};
    // The GNU form: the text may live in the buffer or be a static string.
    const char* text = ::strerror_r(err, buffer, sizeof buffer);
    // The returned pointer must be used rather than the buffer, which may be left unfilled when
    // the text is a static string.
    return platform::Utf8ToUtf16(text ? text : "");
}

// Only a dot after the last slash counts: "a.b/c" has no extension, while "a/b.c" has one. A
// leading dot counts too, so ".abc" passes.
bool HasExtension(std::u16string_view name)
{
    const size_t slash = name.rfind(u'/');
    const size_t dot = name.rfind(u'.');
    return dot != std::u16string_view::npos && (slash == std::u16string_view::npos || dot > slash);
}

// Succeeds only when the whole file was read. On a short read bytes has already been resized, so
// callers must not use it after false.
bool ReadWholeFile(const std::u16string& path, QByteArray& bytes)
{
    platform::File file;
    if (!file.OpenRegularRead(platform::Utf16ToUtf8(path))) return false;
    const int64_t size = file.Size();
    if (size < 0 || size > INT32_MAX) return false;
    bytes.resize(static_cast<qsizetype>(size));
    return file.ReadAt(bytes.data(), static_cast<size_t>(size), 0) == size;
}

// The header holds 16 bits a side.
uint16_t HeaderSide(int32_t n) { return static_cast<uint16_t>(std::clamp<int32_t>(n, 0, UINT16_MAX)); }

// Prefers the temporary folder of the core services and takes the system's when there are no
// services or they name none.
std::u16string TempParent()
{
    std::u16string folder;
    if (const TwkSys* sys = CoreSys()) folder = sys->TempFolder();
    if (folder.empty()) folder = platform::SystemTempFolder();
    return folder;
}

}  // namespace

std::u16string TwkThumbGrabber::Program() const
{
    return program.empty() ? platform::JoinPath(platform::ProgramFolder(), u"stillcap") : program;
}

// Each default passed in is the member's own initial value, so a key missing from the
// configuration keeps the default declared in the header.
TwkThumbSettings TwkThumbSettings::FromConfig()
{
    TwkThumbSettings s;
    s.boxSize = util::GetConfigInt(u"twk.thumb.size", s.boxSize);
    s.frameCount = util::GetConfigInt(u"twk.thumb.count", s.frameCount);
    s.interval = util::GetConfigInt(u"twk.thumb.interval", s.interval);
    s.movieEnable = util::GetConfigBool(u"twk.thumb.movie.enable", s.movieEnable);
    s.imageEnable = util::GetConfigBool(u"twk.thumb.image.enable", s.imageEnable);
    s.movieExtEnable = util::GetConfigBool(u"twk.thumb.movie.ext.enable", s.movieExtEnable);
    s.imageExtEnable = util::GetConfigBool(u"twk.thumb.image.ext.enable", s.imageExtEnable);
    s.movieExt = util::GetConfigString(u"twk.thumb.movie.ext", s.movieExt);
    s.imageExt = util::GetConfigString(u"twk.thumb.image.ext", s.imageExt);
    return s;
}

TwkQueryInfoThumbJob::TwkQueryInfoThumbJob(TwkThumbGrabber grabber)
    : grabber_(std::move(grabber)), settings_(TwkThumbSettings::FromConfig())
{
    // Read once here, so all values of one job are stored with the same cache choice; without core
    // services it stays true.
    if (const TwkSys* sys = CoreSys()) cacheThumb_ = sys->cacheThumb.load();
}

const char16_t* TwkQueryInfoThumbJob::ExitCodeText(uint32_t code)
{
    // Code 1 is entry 0 and code 14 is entry 13. Codes such as 0, 15 or kStillRunning give null,
    // and the caller then logs the number instead.
    return code >= 1 && code <= std::size(kExitTexts) ? kExitTexts[code - 1] : nullptr;
}

uint32_t TwkQueryInfoThumbJob::Identity() const
{
    // The low 32 bits of the object's address, used to tell jobs apart in the log; on a 64-bit
    // system two jobs could share the value, so it is no key.
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this));
}

void TwkQueryInfoThumbJob::OnMain()
{
    SetResult(S_OK);
    if (!GetItem()) {
        SetResult(TWK_JOB_NO_ITEM);
        return;
    }
    libqz::qzProfileScope profile("TwkQueryInfoThumbJob");
    // A parked job runs OnMain again from the top, so numbering must restart at 0.
    stored_ = 0;

    TwkQueryInfo local;
    const HRESULT localResult = QueryNested(local, u"Private.LocalName.Temp");
    // A pending dependency must leave before anything is stored, or the thumbnail would be
    // recorded as finished while its input is still being computed.
    if (GetResult() == TWK_E_JOB_DEPENDS) return;
    std::u16string localPath;
    // Without a local file there is nothing to make a thumbnail of; that is no failure.
    if (localResult >= 0 && local.GetString(localPath) && !localPath.empty()) {
        TwkQueryInfo name;
        QueryNested(name, u"File.Name");
        if (GetResult() == TWK_E_JOB_DEPENDS) return;
        std::u16string itemName;
        if (name.result >= 0 && name.GetString(itemName) && !itemName.empty()) {
            MakeThumbnails(itemName, localPath);
        } else {
            // A missing name is logged but leaves the result alone, so no thumbnails are made and
            // the count is 0.
            LogMsg(u"error:file[%s] line[%d]", std::u16string(kSourceName), __LINE__);
        }
    }

    libqz::qzValue ok;
    // True means that no step set a failing result, not that a thumbnail exists: an item without a
    // local file ends with true and a count of 0.
    ok.SetBool(GetResult() >= 0);
    // A job cancelled meanwhile leaves its state cleared, so a later query makes a new one.
    StoreValue(u"File.Thumb", ok, !IsCancelled(), false);
    libqz::qzValue count;
    count.SetUInt32(stored_);
    StoreValue(u"File.Thumb.Count", count, true, cacheThumb_);
}

void TwkQueryInfoThumbJob::MakeThumbnails(const std::u16string& name, const std::u16string& localPath)
{
    // The choice of route depends on the extension, so a name without one gets no thumbnail, and
    // that is no failure.
    if (!HasExtension(name)) return;
    if (settings_.movieEnable) {
        if (!settings_.movieExtEnable) {
            // Without the filter every file is offered to the grabber first.
            MoviePath(localPath);
        } else if (util::MatchExt(settings_.movieExt, name, u';', true)) {
            MoviePath(localPath);
            // A name on the movie list never reaches the image readers, even when the grabber
            // stored no frame.
            return;
        }
    }
    // Frames already stored by the unfiltered grabber run make the image routes unnecessary; a
    // second route would add its picture after them.
    if (stored_ > 0 || !settings_.imageEnable) return;
    if (settings_.imageExtEnable && !util::MatchExt(settings_.imageExt, name, u';', true)) return;
    // The plug-ins are tried only when the image readers stored nothing, so an image yields at
    // most one thumbnail.
    if (!ImageKitPath(localPath, name)) SusiePath(localPath);
}

void TwkQueryInfoThumbJob::MoviePath(const std::u16string& localPath)
{
    const std::u16string folder = platform::MakeUniqueFolder(TempParent(), "Twk2");
    if (folder.empty()) {
        LogMsg(u"error:[%08X] Create Video Thumb: Could not create the output folder.", Identity());
        SetResult(E_FAIL);
        return;
    }
    // Exceptions are caught inside so that control always reaches the folder's removal at the end.
    try {
        const int32_t box = settings_.boxSize;
        // Keeps a zero or negative configured time-out from reaching the process runner.
        const int64_t timeoutMs = std::max<int64_t>(1, grabber_.timeout.count());
        // The grabber's own limit ends its run before ours runs out, so it can still write what
        // it has; its start and exit get the rest.
        const int64_t grabberMs = std::max<int64_t>(1, timeoutMs - timeoutMs / 6);
        // A path that is not absolute could begin with "-" and be taken for an option.
        const std::u16string input = localPath.starts_with(u'/') ? localPath : u"./" + localPath;
        // Each argument is an element of its own, so blanks or quotes in the path need no
        // escaping. The order of option and value pairs matters: each value must directly follow
        // its option.
        const std::vector<std::string> args = {
            platform::Utf16ToUtf8(input),
            "-o",
            platform::Utf16ToUtf8(folder),
            "-n",
            std::to_string(settings_.frameCount),
            "-t",
            std::to_string(grabberMs),
            "--width",
            std::to_string(box),
            "--height",
            std::to_string(box),
            "--interval",
            std::to_string(settings_.interval),
        };
        const auto run = platform::process::RunAndWait(platform::Utf16ToUtf8(grabber_.Program()), args,
                                                       std::chrono::milliseconds(timeoutMs));
        using Outcome = platform::process::RunResult::Outcome;
        // Stays 0 when the process never started; that case reports its own error, and the checks
        // below test the outcome as well as the code.
        uint32_t exitCode = 0;
        switch (run.outcome) {
        case Outcome::kNotStarted:
            LogMsg(u"error:[%08X] Create Video Thumb: Create process failed. (Stillcap.exe)", Identity());
            LogMsg(u"error:[%08X] %s", Identity(), SystemErrorText(run.error));
            SetResult(E_FAIL);
            break;
        case Outcome::kTimedOut: exitCode = kStillRunning; break;
        // Follows the shell's convention: signal 9 becomes 137, which lies outside the text table
        // and is logged as a number.
        case Outcome::kSignalled: exitCode = 128 + static_cast<uint32_t>(run.signal); break;
        case Outcome::kExited: exitCode = static_cast<uint32_t>(run.exitCode); break;
        }
        if (run.outcome != Outcome::kNotStarted && exitCode != 0) {
            if (const char16_t* text = ExitCodeText(exitCode)) {
                LogMsg(u"error:%s", std::u16string(text));
            } else {
                LogMsg(u"error:[%08X] error: Stillcap exit code = %u (%s)", Identity(), exitCode, localPath);
            }
            SetResult(E_FAIL);
        }
        // Frames are read only after a clean exit; files left by a failed or killed run are
        // ignored.
        if (run.outcome == Outcome::kExited && exitCode == 0) {
            // Frames are looked up by the names "snap0.bmp", "snap1.bmp" and so on. A missing or
            // unreadable one is skipped without failing the job, and the stored numbers stay
            // gapless: if only "snap1.bmp" exists, it becomes "File.Thumb.0".
            for (int32_t i = 0; i < settings_.frameCount; ++i) {
                const std::u16string bitmap = platform::JoinPath(folder, libqz::qzFormat(u"snap%d.bmp", i));
                if (!platform::IsRegularFile(bitmap)) continue;
                const std::u16string jpegPath = platform::JoinPath(folder, libqz::qzFormat(u"snap%d.jpg", i));
                if (!util::ResampleToJpeg(jpegPath, bitmap, box, box)) continue;
                QByteArray jpeg;
                if (!ReadWholeFile(jpegPath, jpeg)) continue;
                // A frame's header carries the box, whatever the frame's own shape.
                StoreThumb(util::MakeThumbBlob(jpeg, HeaderSide(box), HeaderSide(box)));
            }
        }
    } catch (...) {
        SetResult(E_FAIL);
    }
    // Must come after the frames are read, since both the bitmaps and the JPEG files live in this
    // folder.
    platform::RemoveTree(folder);
}

bool TwkQueryInfoThumbJob::ImageKitPath(const std::u16string& localPath, const std::u16string& name)
{
    const std::string format = util::GetImageTypeFromExtension(name);
    // The image type is taken from the item's name, not from the local path, which may be a
    // temporary file; an unknown type leaves the file to the plug-ins.
    if (format.empty()) return false;
    const int32_t box = settings_.boxSize;
    const QSize full = platform::image::DeclaredSize(localPath, format);
    // Uses the size declared in the file, so an oversized picture is refused before its pixels are
    // decoded. The product is taken in 64 bits because two 32-bit sides could overflow. An
    // undeclared size passes this check.
    if (full.isValid() && (full.isEmpty() || int64_t{full.width()} * full.height() > platform::image::kMaxPixels))
        return false;
    int32_t w = full.width(), h = full.height();
    // The height comes first in this call. The fit uses the stored, unturned size, because the
    // embedded picture and the decoder's target below are unturned too: 4000 x 3000 in a box of
    // 120 gives w = 120, h = 90.
    if (full.isValid()) util::FitSizeInBox(h, w, box, box);
    // Shown as the camera held it: a portrait photo is stored sideways with an orientation.
    const auto orientation = platform::image::Orientation(localPath, format);
    // Qt's quarter turns, mirrored or not, all contain the Rotate90 bit, so this one test covers
    // them: a stored 4000 x 3000 is then shown as 3000 x 4000.
    const QSize shown = full.isValid() && orientation.testFlag(QImageIOHandler::TransformationRotate90) ? full.transposed() : full;

    if (full.isValid() && (format == "jpg" || format == "jpeg")) {
        // A camera's own small picture spares decoding the whole one, when it is large enough and of
        // the same shape (some carry a fixed 4:3 picture with bars).
        const QByteArray exif = util::ReadExifThumbnail(localPath);
        if (!exif.isEmpty()) {
            const QImage small = platform::image::ReadNear(exif, "jpg", QSize());
            const double shape = double(full.width()) / full.height();
            // For a 4000 x 3000 photo an embedded 160 x 120 passes: it covers 120 x 90 and the
            // shapes are equal. For 6000 x 4000 the shape is 1.5, and 160 x 120 differs by about
            // 0.167, over the limit of 0.03, so the whole file is decoded.
            if (!small.isNull() && small.width() >= w && small.height() >= h &&
                std::abs(double(small.width()) / small.height() - shape) <= shape * 0.02)
                return StorePicture(platform::image::Transformed(small, orientation), shown);
        }
    }
    // Decoded near twice the box: the last smooth step down then has pixels to work with.
    const QSize near = full.isValid() ? QSize(2 * w, 2 * h) : QSize();
    // A failed decode gives a null picture, which StorePicture refuses; the false it returns sends
    // the file on to the plug-ins.
    return StorePicture(platform::image::Transformed(platform::image::ReadNear(localPath, format, near), orientation),
                        shown);
}

bool TwkQueryInfoThumbJob::SusiePath(const std::u16string& localPath)
{
    TwkSys* sys = CoreSys();
    if (!sys || !sys->susiePlugins) return false;
    const QImage picture = sys->susiePlugins->LoadBitmap(localPath, nullptr);
    // The plug-in call offers no size beforehand, so the pixel limit can be applied only to the
    // loaded picture.
    if (picture.isNull() || int64_t{picture.width()} * picture.height() > platform::image::kMaxPixels) return false;
    // The invalid size makes StorePicture use the picture's own dimensions.
    return StorePicture(picture, QSize());
}

bool TwkQueryInfoThumbJob::StorePicture(const QImage& picture, QSize fullSize)
{
    if (picture.isNull()) return false;
    // The picture may be a reduced copy, so the fit starts from the file's full size when it is
    // known. A small file is thereby kept from being enlarged, and the copy's rounding does not
    // affect the shape.
    const QSize size = fullSize.isValid() ? fullSize : picture.size();
    int32_t w = size.width(), h = size.height();
    util::FitSizeInBox(h, w, settings_.boxSize, settings_.boxSize);
    // A side below 1 cannot be encoded; this also ends the job's image route when the configured
    // box is 0.
    if (w < 1 || h < 1) return false;
    const QByteArray jpeg = platform::image::EncodeJpeg(platform::image::Resample(picture, QSize(w, h)));
    if (jpeg.isEmpty()) return false;
    // The header carries the fitted size here, unlike the movie frames, whose header carries the
    // box.
    StoreThumb(util::MakeThumbBlob(jpeg, HeaderSide(w), HeaderSide(h)));
    return true;
}

void TwkQueryInfoThumbJob::StoreThumb(const libqz::qzValue& blob)
{
    // The name uses stored_ before it is raised: the first blob is "File.Thumb.0", and after two
    // calls stored_ is 2, the value OnMain writes as the count.
    StoreValue(libqz::qzFormat(u"File.Thumb.%u", stored_), blob, true, cacheThumb_);
    ++stored_;
}

}  // namespace twk
