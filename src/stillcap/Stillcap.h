#pragma once
// The frame grabber: a console program that opens one video, takes a frame at each of a number of
// positions and writes each as a 24-bit bitmap "snap%d.bmp" into an output folder. It has no window
// and prints nothing: it answers through its exit code, the bitmaps and, for failed steps, a log
// file beside the program.
//
// Command line (arguments after the program name): a bare argument is the input file (the last one
// wins); "-o" folder, "-f" format ("bmp" is the only one), "-n" count, "-t" milliseconds,
// "--width", "--height", "--interval" seconds. An option says what the next argument is; its kind is
// its second character alone ("-n5" is "-n", the digits lost), long names are compared without
// regard to case, and an option of no known kind makes the next argument a bare one. Only "-" starts
// an option: every absolute path on this system begins with "/", so a slash is an ordinary first
// character here.
//
// The whole run, opening included, ends within the frame wait ("-t") from the start: the caller can
// rely on the grabber being gone by then, whatever the file does. A watchdog thread keeps that time
// even while one call of the decoder runs long: at the deadline it ends the process with exit code
// 0, as a frame that never arrived does, and no bitmap is published after it (the one being written
// is removed). It also stops as soon as its output folder disappears (the caller gave up and removed
// it). A bitmap is written to a new temporary file and renamed over its name, so a link planted
// under that name is replaced, never written through.

#include "platform/base/win_types.h"
#include "platform/fs/atomic_file.h"
#include "platform/video/video_file.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <string_view>
#include <vector>

namespace stillcap {

// Exit codes; the file manager maps each to a message of its own. 1, 4-7 and 10-14 name steps of a
// media framework this program does not use and are never returned, but keep their numbers.
enum ExitCode : int {
    kSuccess = 0,
    ERROR_PARSE_OPTION = 1,
    ERROR_NOT_FOUND_INPUT_FILE = 2,
    ERROR_NOT_FOUND_OUTPUT_PATH = 3,
    ERROR_CREATE_FILTER_GRAPH = 4,
    ERROR_CREATE_BASE_FILTER = 5,
    ERROR_QUERY_SAMPLE_GRABBER_INTERFACE = 6,
    ERROR_QUERY_MEDIA_CONTROL_INTERFACE = 7,
    ERROR_BAD_ALLOC = 8,
    ERROR_RENDER_FILE = 9,
    ERROR_QUERY_MEDIA_EVENT_INTERFACE = 10,
    ERROR_SET_BUFFER_SAMPLES = 11,
    ERROR_SET_ONE_SHOT = 12,
    ERROR_MEDIA_SEEK = 13,
    ERROR_QUERY_VIDEO_WINDOW_INTERFACE = 14,
};

// Result codes written to the log, with the values the file manager's documentation gives them.
inline constexpr HRESULT VFW_E_INVALID_FILE_FORMAT = static_cast<HRESULT>(0x8004022Fu);
inline constexpr HRESULT VFW_E_UNKNOWN_FILE_TYPE = static_cast<HRESULT>(0x80040240u);
inline constexpr HRESULT VFW_E_CANNOT_LOAD_SOURCE_FILTER = static_cast<HRESULT>(0x80040241u);
inline constexpr HRESULT VFW_E_UNSUPPORTED_STREAM = static_cast<HRESULT>(0x80040265u);

// The longest input path or output folder taken, in UTF-16 code units; a longer one is refused
// (never cut: a cut path may name another file).
inline constexpr size_t kMaxPathUnits = 259;

enum class ImageFormat { kBitmap };

struct Options {
    std::u16string inputFile;
    std::u16string outputFolder;  // ends with "/" once its existence has been confirmed
    ImageFormat imageFormat = ImageFormat::kBitmap;
    int32_t frameCount = 3;
    int32_t frameWait = 60000;  // milliseconds
    int32_t interval = 0;       // seconds; 0 or less spaces the positions evenly
    int32_t width = 150;        // accepted; frames are written at the video's own size
    int32_t height = 150;
};

// Decides, against the run's deadline, whether a finished bitmap may still be published.
class PublishGate {
public:
    // Notes the temporary of a bitmap being written; false when the gate has expired already.
    bool Begin(const std::string& temp);
    // Renames the bitmap into place unless the gate has expired; false (the temporary dropped)
    // otherwise.
    bool Publish(platform::AtomicFile& file);
    // Forgets the temporary of a bitmap that failed (it removes itself).
    void End();
    // From now on nothing is published; the temporary of a bitmap being written is removed.
    void Expire();
    bool Expired();

private:
    std::mutex mutex_;
    bool expired_ = false;
    std::string writing_;
};

// Runs an action once at a deadline on a thread of its own, unless it is destroyed first.
class Watchdog {
public:
    Watchdog(std::chrono::steady_clock::time_point deadline, std::function<void()> action);
    ~Watchdog();  // stops the wait (an action already running finishes first)
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};

class Stillcap {
public:
    // logPath: where LogLine appends (empty: nothing is logged). The run's clock starts here.
    explicit Stillcap(std::u16string logPath);

    // Fills the options from the command line; parsing always succeeds.
    void ParseOptions(const std::vector<std::u16string>& args);
    Options& options() { return options_; }

    // Checks the input file and the output folder, then grabs; returns the exit code.
    int Run();
    // Opens the input, visits the positions and writes the bitmaps; returns the exit code.
    int GrabFrames();

    // Two log lines for a failed step: the input file's path, then the name of the result code.
    void LogError(HRESULT hr);
    // One line: UTF-16LE, no byte-order mark, CR LF; a log that cannot be written is skipped.
    void LogLine(std::u16string_view text);

    // The name of a result code as the log writes it ("Unknown error." for one it does not know).
    static const char16_t* ResultName(HRESULT hr);
    // The log beside a program: its name with the extension replaced by ".log", in logFolder (empty
    // when there is no usable folder).
    static std::u16string LogPathFor(std::u16string_view programPath, std::u16string_view logFolder);
    // Where position i of count lies (100 ns units) in a video of duration; -1 when the run ends
    // there (an interval position at or past the end).
    static int64_t Position(int64_t duration, int32_t count, int32_t interval, int32_t i);
    // Writes a frame as a bitmap file: 14-byte file header, 40-byte info header, the rows bottom-up.
    // The file is published whole under its name or not at all; false when it could not be written.
    // With a gate, nothing is published once it has expired.
    static bool WriteBitmap(const std::u16string& path, const platform::video::DibFrame& frame,
                            PublishGate* gate = nullptr);

    // Limits the process's address space, so that a hostile or broken file cannot make the decoder
    // exhaust the machine's memory. Processor time is not limited: the watchdog's deadline bounds it,
    // and a run must end with one of its own exit codes, never by a signal.
    static void LimitResources();

    // What the watchdog does at the deadline, after closing the gate (default: end the process at
    // once with exit code 0). Tests that run the grabber in their own process replace it.
    void SetDeadlineAction(std::function<void()> action) { deadlineAction_ = std::move(action); }

private:
    bool ShouldStop();

    Options options_;
    std::u16string logPath_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point deadline_;
    std::chrono::steady_clock::time_point nextFolderCheck_;
    bool folderGone_ = false;
    PublishGate gate_;
    std::function<void()> deadlineAction_;
};

}  // namespace stillcap
