/*
 * Grabs a number of still frames from a video and writes them as numbered bitmaps into a folder,
 * within a time limit. ParseOptions fills options_, Run checks the paths, and GrabFrames opens the
 * video, works out each position and hands each frame to WriteBitmap. Two things enforce the
 * limit: ShouldStop, which the video code polls while opening, and a Watchdog thread that acts
 * even when a decoder call hangs. The PublishGate lies between that thread and the writer, so that
 * a bitmap is either published whole before expiry or not published. Failures to open or use the
 * video go to an optional log.
 */
#include "stillcap/Stillcap.h"

#include "platform/fs/append.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/path_kind.h"
#include "platform/fs/temp_folder.h"
#include "platform/process/process.h"
#include "platform/text/utf.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <new>
#include <system_error>

namespace stillcap {

namespace {

using platform::video::DibFrame;
using platform::video::GrabStatus;
using platform::video::OpenError;

// How often the output folder is looked at while a file is read.
constexpr auto kFolderCheckEvery = std::chrono::milliseconds(200);

// Which option the next plain argument is the value of; kNone means that it is the input file.
enum class Pending { kNone,
                     kOutput,
                     kFormat,
                     kCount,
                     kWait,
                     kWidth,
                     kHeight,
                     kInterval };

// Folds ASCII letters only, so matching option names does not depend on the locale.
char16_t Lower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) return false;
    }
    return true;
}

// For a single dash only the second character counts, so "-o", "-O" and "-output" all mean
// kOutput. Names after a double dash must match in full, apart from case.
Pending OptionKind(std::u16string_view arg)
{
    if (arg.size() < 2) return Pending::kNone;
    switch (Lower(arg[1])) {
    case u'o':
        return Pending::kOutput;
    case u'f':
        return Pending::kFormat;
    case u'n':
        return Pending::kCount;
    case u't':
        return Pending::kWait;
    case u'-': {
        const std::u16string_view name = arg.substr(2);
        if (EqualsNoCase(name, u"width")) return Pending::kWidth;
        if (EqualsNoCase(name, u"height")) return Pending::kHeight;
        if (EqualsNoCase(name, u"interval")) return Pending::kInterval;
        return Pending::kNone;
    }
    default:
        return Pending::kNone;
    }
}

// Decimal with an optional sign after leading blanks; 0 when no digit follows; held to 32 bits.
int32_t ReadNumber(std::u16string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i] - u'0');
        // Capping at 2147483648 after every digit keeps the next multiplication far inside 64 bits
        // however long the text is. The cap is one above INT32_MAX so that -2147483648 can still
        // be reached; a positive value is cut to 2147483647 below.
        if (value > int64_t(INT32_MAX) + 1) value = int64_t(INT32_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) value = INT32_MAX;
    return static_cast<int32_t>(value);
}

void PutLe16(std::string& out, uint16_t v)
{
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

void PutLe32(std::string& out, uint32_t v)
{
    // Lowest byte first whatever the host's byte order: 54 becomes 36 00 00 00 in hex.
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

// Maps open errors to the codes whose names go into the log. A code added here needs an entry in
// ResultName too, or the log shows only "Unknown error."
HRESULT ResultOf(OpenError e)
{
    switch (e) {
    case OpenError::kInvalidData:
        return VFW_E_INVALID_FILE_FORMAT;
    case OpenError::kUnknownFormat:
        return VFW_E_UNKNOWN_FILE_TYPE;
    case OpenError::kNoMemory:
        return E_OUTOFMEMORY;
    case OpenError::kCannotRead:
        return VFW_E_CANNOT_LOAD_SOURCE_FILTER;
    default:
        return E_FAIL;
    }
}

}  // namespace

// Registers the temporary file so that Expire can delete it. False means time has run out and the
// caller must not go on writing.
bool PublishGate::Begin(const std::string& temp)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (expired_) return false;
    writing_ = temp;
    return true;
}

void PublishGate::End()
{
    std::lock_guard<std::mutex> lock(mutex_);
    writing_.clear();
}

// The lock is held through Commit, so Expire either comes first and the file is aborted, or waits
// until the rename is over. Without that, the process could be ended in the middle of publishing.
bool PublishGate::Publish(platform::AtomicFile& file)
{
    std::lock_guard<std::mutex> lock(mutex_);
    writing_.clear();
    if (expired_) {
        file.Abort();
        return false;
    }
    // A thumbnail frame is made again easily: no need to wait for the disk.
    return file.Commit(platform::AtomicFile::Durability::kRenameOnly);
}

void PublishGate::Expire()
{
    std::lock_guard<std::mutex> lock(mutex_);
    expired_ = true;
    // The default deadline action ends the process without running destructors, so the unfinished
    // file has to be deleted here.
    if (!writing_.empty()) platform::RemoveFile(writing_);
    writing_.clear();
}

bool PublishGate::Expired()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return expired_;
}

Watchdog::Watchdog(std::chrono::steady_clock::time_point deadline, std::function<void()> action)
{
    thread_ = std::thread([this, deadline, action = std::move(action)] {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate filters out spurious wake-ups and gives true only when the destructor
        // asked for a stop. A deadline already past falls through to the action at once.
        if (wake_.wait_until(lock, deadline, [this] { return stop_; })) return;
        // The action runs without the lock, so a destructor that starts meanwhile can set stop_
        // and then wait in join.
        lock.unlock();
        action();
    });
}

Watchdog::~Watchdog()
{
    {
        // Setting the flag under the lock closes the gap between the thread's test of stop_ and
        // its wait, where a notification would be lost.
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    // If the action has already begun, this waits for it to finish; the thread uses members of
    // this object, so it must end first.
    thread_.join();
}

// The clock starts here, so option parsing and path checks count against the limit. The default
// action uses _Exit because the main thread may be stuck in a decoder, and it reports success.
Stillcap::Stillcap(std::u16string logPath)
    : logPath_(std::move(logPath)), start_(std::chrono::steady_clock::now()),
      deadlineAction_([] { std::_Exit(kSuccess); })
{
}

void Stillcap::ParseOptions(const std::vector<std::u16string>& args)
{
    Pending pending = Pending::kNone;
    for (const std::u16string& arg : args) {
        // A leading dash always makes an option, even where a value was expected: in "-n -t 500"
        // the count keeps its earlier value and 500 becomes the wait.
        if (!arg.empty() && arg[0] == u'-') {
            pending = OptionKind(arg);
            continue;
        }
        switch (pending) {
        case Pending::kNone:
            options_.inputFile = arg;
            break;
        case Pending::kOutput:
            options_.outputFolder = arg;
            break;
        case Pending::kFormat:
            // Any other format name is ignored and leaves the setting as it was.
            if (arg == u"bmp") options_.imageFormat = ImageFormat::kBitmap;
            break;
        case Pending::kCount:
            options_.frameCount = ReadNumber(arg);
            break;
        case Pending::kWait:
            options_.frameWait = ReadNumber(arg);
            break;
        case Pending::kWidth:
            options_.width = ReadNumber(arg);
            break;
        case Pending::kHeight:
            options_.height = ReadNumber(arg);
            break;
        case Pending::kInterval:
            options_.interval = ReadNumber(arg);
            break;
        }
        // An option takes one value. Further plain arguments name the input file, and the last of
        // them wins.
        pending = Pending::kNone;
    }
}

int Stillcap::Run()
{
    try {
        const std::u16string& input = options_.inputFile;
        if (input.empty() || input.size() > kMaxPathUnits || !platform::PathExists(input))
            return ERROR_NOT_FOUND_INPUT_FILE;
        std::u16string& folder = options_.outputFolder;
        // Drops one trailing slash for the length and folder checks, but leaves the root "/"
        // alone. The slash is put back afterwards because GrabFrames appends file names directly
        // to the folder.
        if (folder.size() > 1 && folder.back() == u'/') folder.pop_back();
        if (folder.empty() || folder.size() > kMaxPathUnits || !platform::IsFolder(folder))
            return ERROR_NOT_FOUND_OUTPUT_PATH;
        if (folder.back() != u'/') folder.push_back(u'/');
        return GrabFrames();
    } catch (const std::bad_alloc&) {
        return ERROR_BAD_ALLOC;
    } catch (const std::system_error&) {
        return ERROR_BAD_ALLOC;  // no thread for the watchdog: the system is out of resources
    }
}

// Tests the deadline on every call but looks at the file system only when the next check is due,
// since it may be called very often. Between checks it repeats the last answer about the folder.
bool Stillcap::ShouldStop()
{
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline_) return true;
    if (now >= nextFolderCheck_) {
        nextFolderCheck_ = now + kFolderCheckEvery;
        folderGone_ = !platform::IsFolder(options_.outputFolder);
    }
    return folderGone_;
}

int Stillcap::GrabFrames()
{
    // Counted from construction, not from now. A wait of zero or less puts the deadline at start_,
    // which is already past, so the run ends as a timeout.
    deadline_ = start_ + std::chrono::milliseconds(options_.frameWait > 0 ? options_.frameWait : 0);
    // The clock's epoch, so the first call of ShouldStop checks the folder immediately.
    nextFolderCheck_ = {};
    folderGone_ = false;
    // Keeps the deadline even inside a decoder call that does not come back in time.
    const Watchdog watchdog(deadline_, [this] {
        // The gate must expire before the action, because by default the action does not return.
        gate_.Expire();
        deadlineAction_();
    });

    // Declared after the watchdog and so destroyed before it: closing the video is still covered
    // by the deadline.
    platform::video::VideoFile video;
    const OpenError opened = video.Open(platform::Utf16ToUtf8(options_.inputFile), [this] { return ShouldStop(); });
    // Out of time while opening ends the run as a frame that never arrived does: nothing written.
    if (opened == OpenError::kStopped) return kSuccess;
    if (opened != OpenError::kNone) {
        LogError(ResultOf(opened));
        return ERROR_RENDER_FILE;
    }
    if (!video.HasVideo()) {
        // A file whose other streams play (audio only) has nothing to grab but is no failure.
        if (video.HasDecodableStream()) return kSuccess;
        LogError(VFW_E_UNSUPPORTED_STREAM);
        return ERROR_RENDER_FILE;
    }

    const int64_t duration = video.Duration();
    DibFrame frame;
    for (int32_t i = 0; i < options_.frameCount; ++i) {
        const int64_t position = Position(duration, options_.frameCount, options_.interval, i);
        // Positions do not decrease with i, so once one lies past the end no later one can fit.
        if (position < 0) break;
        const GrabStatus status = video.GrabAt(position, frame);
        // Only lack of memory fails the run here. Another failed grab ends the loop, and the
        // bitmaps written so far stand as a success.
        if (status == GrabStatus::kNoMemory) return ERROR_BAD_ALLOC;
        if (status != GrabStatus::kFrame) break;
        std::u16string name = u"snap" + platform::Utf8ToUtf16(std::to_string(i)) + u".bmp";
        // A bitmap that cannot be written leaves a gap; the caller looks for the files it finds.
        WriteBitmap(options_.outputFolder + name, frame, &gate_);
    }
    return kSuccess;
}

// Without an interval the frames are spread evenly, away from both ends: duration 1000 and count 3
// give a step of 1000 / 5 = 200 and positions 200, 400 and 600. With one, frame i lies at interval
// * (i + 1) * 10,000,000, so interval 5 gives 50,000,000 and then 100,000,000; a position at or
// beyond the duration yields -1.
int64_t Stillcap::Position(int64_t duration, int32_t count, int32_t interval, int32_t i)
{
    // Widening count before adding 2 avoids overflow at INT32_MAX, and dividing before multiplying
    // keeps the product below the duration.
    if (interval <= 0) return (duration / (static_cast<int64_t>(count) + 2)) * (static_cast<int64_t>(i) + 1);
    int64_t position = 0;
    // Two large 32-bit factors times 10,000,000 can exceed 64 bits; such a position is treated as
    // past the end.
    if (__builtin_mul_overflow(static_cast<int64_t>(interval), static_cast<int64_t>(i) + 1, &position) ||
        __builtin_mul_overflow(position, int64_t{10'000'000}, &position))
        return -1;
    return position >= duration ? -1 : position;
}

bool Stillcap::WriteBitmap(const std::u16string& path, const DibFrame& frame, PublishGate* gate)
{
    const uint32_t imageSize = frame.stride * static_cast<uint32_t>(frame.height);
    // The headers announce exactly this many pixel bytes, so a buffer of another size is refused
    // before any file is created.
    if (frame.bits.size() != imageSize) return false;
    std::string headers;
    headers.reserve(54);
    // File header.
    headers += "BM";
    // The two headers take 14 + 40 = 54 bytes, which is also the offset of the pixels. With stride
    // 16 and height 4, imageSize is 64 and the file size 118.
    PutLe32(headers, imageSize + 54);
    PutLe16(headers, 0);
    PutLe16(headers, 0);
    PutLe32(headers, 54);
    // Info header: 24-bit RGB, uncompressed, a positive height for bottom-up rows.
    PutLe32(headers, 40);
    PutLe32(headers, static_cast<uint32_t>(frame.width));
    PutLe32(headers, static_cast<uint32_t>(frame.height));
    PutLe16(headers, 1);
    // 24 bits per pixel means no colour table, so the pixels follow the headers directly.
    PutLe16(headers, 24);
    PutLe32(headers, 0);
    PutLe32(headers, imageSize);
    PutLe32(headers, 0);
    PutLe32(headers, 0);
    PutLe32(headers, 0);
    PutLe32(headers, 0);

    // The output folder is the caller's: a link planted under the bitmap's name is replaced, and
    // what it points to is never opened.
    platform::AtomicFile file;
    if (!file.Open(platform::Utf16ToUtf8(path), platform::AtomicFile::Links::kReplace)) return false;
    // The name is registered before the first write, so Expire can find the file throughout the
    // writing.
    if (gate && !gate->Begin(file.TempPath())) return false;
    if (!file.Write(std::string_view(headers.data(), 14)) || !file.Write(std::string_view(headers.data() + 14, 40)) ||
        !file.Write(std::string_view(reinterpret_cast<const char*>(frame.bits.data()), frame.bits.size()))) {
        // Takes the name back after a failed write, so a later Expire does not delete something at
        // a path this call has given up.
        if (gate) gate->End();
        return false;
    }
    if (gate) return gate->Publish(file);
    // A thumbnail frame is made again easily: no need to wait for the disk.
    return file.Commit(platform::AtomicFile::Durability::kRenameOnly);
}

void Stillcap::LogError(HRESULT hr)
{
    LogLine(options_.inputFile);
    LogLine(ResultName(hr));
}

// Appends the text as UTF-16LE with CR LF and no byte order mark: "ab" becomes 61 00 62 00 0D 00
// 0A 00. The line is built whole and appended in one call. An empty log path turns logging off.
void Stillcap::LogLine(std::u16string_view text)
{
    if (logPath_.empty()) return;
    std::string bytes;
    bytes.reserve((text.size() + 2) * 2);
    for (char16_t c : text) PutLe16(bytes, c);
    PutLe16(bytes, u'\r');
    PutLe16(bytes, u'\n');
    platform::AppendToFile(platform::Utf16ToUtf8(logPath_), bytes.data(), bytes.size());
}

const char16_t* Stillcap::ResultName(HRESULT hr)
{
    struct Entry {
        uint32_t code;
        const char16_t* name;
    };
    static constexpr Entry kNames[] = {
        {0x00000000, u"S_OK"},
        {0x0004022D, u"VFW_S_DUPLICATE_NAME"},
        {0x00040237, u"VFW_S_STATE_INTERMEDIATE"},
        {0x00040242, u"VFW_S_PARTIAL_RENDER"},
        {0x00040257, u"VFW_S_VIDEO_NOT_RENDERED"},
        {0x00040258, u"VFW_S_AUDIO_NOT_RENDERED"},
        {0x00040268, u"VFW_S_CANT_CUE"},
        {0x80004002, u"E_NOINTERFACE"},
        {0x80004003, u"E_POINTER"},
        {0x80004004, u"E_ABORT"},
        {0x80004005, u"E_FAIL"},
        {0x8007000E, u"E_OUTOFMEMORY"},
        {0x80070057, u"E_INVALIDARG"},
        {0x80040110, u"CLASS_E_NOAGGREGATION"},
        {0x80040154, u"REGDB_E_CLASSNOTREG"},
        {0x80040216, u"VFW_E_NOT_FOUND"},
        {0x80040217, u"VFW_E_CANNOT_CONNECT"},
        {0x80040218, u"VFW_E_CANNOT_RENDER"},
        {0x8004022D, u"VFW_E_DUPLICATE_NAME"},
        {0x8004022F, u"VFW_E_INVALID_FILE_FORMAT"},
        {0x80040240, u"VFW_E_UNKNOWN_FILE_TYPE"},
        {0x80040241, u"VFW_E_CANNOT_LOAD_SOURCE_FILTER"},
        {0x80040265, u"VFW_E_UNSUPPORTED_STREAM"},
        {0x80040295, u"VFW_E_CERTIFICATION_FAILURE"},
    };
    for (const Entry& e : kNames) {
        // HRESULT is signed and failure codes are negative in it, so the comparison is made on the
        // unsigned bits.
        if (e.code == static_cast<uint32_t>(hr)) return e.name;
    }
    return u"Unknown error.";
}

// Names the log after the program: "/opt/stillcap.bin" and "/var/log" give
// "/var/log/stillcap.log". An empty folder gives an empty path, which LogLine takes as no logging.
std::u16string Stillcap::LogPathFor(std::u16string_view programPath, std::u16string_view logFolder)
{
    if (logFolder.empty()) return {};
    // Without a slash rfind returns npos, and adding 1 wraps it to 0, so the whole string is the
    // name.
    std::u16string_view name = programPath.substr(programPath.rfind(u'/') + 1);
    // Cuts only the last extension, and a dot in first place does not count, so ".tool" stays
    // whole.
    if (const auto dot = name.rfind(u'.'); dot != std::u16string_view::npos && dot > 0) name = name.substr(0, dot);
    std::u16string path(logFolder);
    if (!path.empty() && path.back() != u'/') path.push_back(u'/');
    return path + std::u16string(name) + u".log";
}

// Applies to the whole process. Under the 4 GiB limit an oversized allocation fails instead of
// exhausting the machine, and Run turns the resulting bad_alloc into ERROR_BAD_ALLOC.
void Stillcap::LimitResources()
{
    // Far more than any real video needs to decode one frame at a time.
    constexpr uint64_t kAddressSpace = uint64_t(4) << 30;
#if !defined(__SANITIZE_THREAD__)
    // A ThreadSanitizer build reserves terabytes of address space for its shadow before main().
    platform::process::LowerAddressSpaceLimit(kAddressSpace);
#endif
}

}  // namespace stillcap
