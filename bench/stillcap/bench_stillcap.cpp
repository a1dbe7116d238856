// The frame grabber against the ffmpeg tool: wall time and peak memory of "stillcap -n 3" and of one
// ffmpeg run that takes the same three frames (seeking each input accurately), on clips this tool
// makes first: 1920x1080 H.264 of 60 s and 320x240 MPEG-4 of 50 s. The frames of both must agree
// (PSNR above 40 dB) before any time counts.
// Last, the time an audio-only file takes to end the grabber (no frame, exit 0; goal under a second).
// Usage: bench_stillcap [runs]   (default 5). Prints the medians and ours/reference as ratios.

#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Makes test clips with ffmpeg, then runs the stillcap program and ffmpeg on each in turns, as
// child processes whose wall time and peak memory are read when they exit. The images both wrote
// are then compared pixel by pixel, and the medians are printed with their ratios. A program that
// fails ends the benchmark at once with exit code 1. Frames that differ or a slow audio-only run
// are only remembered, so that all figures are still printed before the same exit code is
// returned. The clips and images live in one temporary folder, which is deleted when main returns.
extern char** environ;

namespace fs = std::filesystem;

namespace {

struct Measure {
    // Stays -1 when the program could not be started or waited for, or was ended by a signal, so a
    // test for 0 catches these cases too.
    int exitCode = -1;
    double ms = 0;
    long maxRssKb = 0;
};

// Runs argv (PATH looked up) with its output thrown away and measures it by its own resource usage.
Measure Run(const std::vector<std::string>& argv)
{
    // The pointers borrow the strings of argv, which must outlive the spawn; the list has to end
    // with a null pointer.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Measure m;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) return m;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // wait4 reports the usage of this one child, whereas getrusage(RUSAGE_CHILDREN) would give the
    // largest peak of all children so far, mixing the two programs. Linux gives ru_maxrss in
    // kilobytes.
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return m;
    m.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    m.maxRssKb = usage.ru_maxrss;
    m.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return m;
}

// Peak signal-to-noise ratio over the red, green and blue values of all pixels, in dB. If every
// channel is off by 1, the mean squared error is 1 and the result about 48.1 dB; the 40 dB limit
// in main corresponds to an error of about 6.5. Images of different sizes, or two that did not
// load, give 0 and so fail that limit.
double Psnr(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull()) return 0;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            for (int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)}) sum += double(d) * d;
        }
    }
    const double mse = sum / (3.0 * a.width() * a.height());
    // Identical images would divide by zero, so they get a fixed 99, well above the limit.
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Sorts its own copy, so the caller's order stays. An even count gives the upper of the two middle
// values: of 4 values, the third. The list must not be empty, which main ensures with at least one
// run.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    // The path of the running program itself, so stillcap is found beside it from whatever folder
    // the benchmark is started.
    const fs::path self = fs::read_symlink("/proc/self/exe");
    const fs::path stillcap = self.parent_path() / "stillcap";
    if (!fs::exists(stillcap)) {
        std::fprintf(stderr, "stillcap is not beside this tool (%s)\n", stillcap.c_str());
        return 1;
    }
    QTemporaryDir temp;
    const fs::path root = temp.path().toStdString();

    struct Clip {
        const char* name;
        int seconds;
        std::vector<std::string> make;
    };
    const Clip clips[] = {
        // clang-format off
        {"h264-1080p-60s.mp4", 60,
         {"-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=25:d=60", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt",
          "yuv420p"}},
        {"mpeg4-240p-50s.avi", 50,
         {"-f", "lavfi", "-i", "testsrc2=s=320x240:r=25:d=50", "-c:v", "mpeg4", "-q:v", "3"}},
    };
    // clang-format on
    bool allGood = true;
    for (const Clip& clip : clips) {
        const fs::path video = root / clip.name;
        std::vector<std::string> make{"ffmpeg", "-nostdin", "-y", "-loglevel", "error"};
        make.insert(make.end(), clip.make.begin(), clip.make.end());
        make.push_back(video.string());
        std::printf("%s: making the clip...\n", clip.name);
        // Shows the message before the slow encoding begins, even when the output goes to a pipe
        // or file and is buffered.
        std::fflush(stdout);
        if (Run(make).exitCode != 0) {
            std::fprintf(stderr, "ffmpeg could not make %s\n", clip.name);
            return 1;
        }
        // The grabber's positions for three frames, evenly spaced: 1/5, 2/5 and 3/5 of the duration.
        std::vector<std::string> reference{"ffmpeg", "-nostdin", "-y", "-loglevel", "error"};
        for (int i = 1; i <= 3; ++i) {
            // Before its -i, -ss seeks in that input, so the clip is opened three times, once per
            // position: at 12, 24 and 36 s for the 60 s clip, at 10, 20 and 30 s for the 50 s one.
            reference.insert(reference.end(), {"-ss", std::to_string(double(clip.seconds) * i / 5), "-i", video.string()});
        }
        const fs::path ours = root / "ours";
        const fs::path ref = root / "ref";
        fs::create_directories(ours);
        fs::create_directories(ref);
        for (int i = 0; i < 3; ++i) {
            // Input i supplies exactly one frame to ref<i>.bmp, to match snap<i>.bmp of stillcap.
            reference.insert(reference.end(), {"-map", std::to_string(i) + ":v", "-frames:v", "1", "-pix_fmt", "bgr24",
                                               (ref / ("ref" + std::to_string(i) + ".bmp")).string()});
        }
        const std::vector<std::string> grab{stillcap.string(), video.string(), "-o", ours.string(), "-n", "3"};

        std::vector<double> ourMs, refMs, ourRss, refRss;
        // The two programs alternate, so a change in the machine's load during the benchmark
        // touches both sides alike.
        for (int run = 0; run < runs; ++run) {
            const Measure a = Run(grab);
            const Measure b = Run(reference);
            if (a.exitCode != 0 || b.exitCode != 0) {
                std::fprintf(stderr, "%s: exit codes %d (stillcap) and %d (ffmpeg)\n", clip.name, a.exitCode, b.exitCode);
                return 1;
            }
            ourMs.push_back(a.ms);
            refMs.push_back(b.ms);
            ourRss.push_back(double(a.maxRssKb));
            refRss.push_back(double(b.maxRssKb));
        }
        // Both must have taken the same frames.
        for (int i = 0; i < 3; ++i) {
            // Every run overwrites the same files, so these are the frames of the last run. A
            // missing file loads as a null image and ends as 0 dB.
            const QImage a(QString::fromStdString((ours / ("snap" + std::to_string(i) + ".bmp")).string()));
            const QImage b(QString::fromStdString((ref / ("ref" + std::to_string(i) + ".bmp")).string()));
            const double psnr = Psnr(a, b);
            std::printf("%s: frame %d PSNR %.1f dB\n", clip.name, i, psnr);
            if (psnr <= 40) allGood = false;
        }
        const double tOurs = Median(ourMs), tRef = Median(refMs);
        const double mOurs = Median(ourRss) / 1024, mRef = Median(refRss) / 1024;
        // A ratio below 1 means that stillcap needed less time, or less memory in the next line.
        std::printf("%s: wall time stillcap %.1f ms, ffmpeg %.1f ms, ours/reference %.2f\n", clip.name, tOurs, tRef,
                    tOurs / tRef);
        std::printf("%s: peak RSS stillcap %.1f MiB, ffmpeg %.1f MiB, ours/reference %.2f\n", clip.name, mOurs, mRef,
                    mOurs / mRef);
    }
    {
        const fs::path audio = root / "sine-5s.ogg";
        if (Run({"ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-f", "lavfi", "-i", "sine=d=5", "-c:a", "libvorbis",
                 audio.string()})
                .exitCode != 0) {
            std::fprintf(stderr, "ffmpeg could not make the audio file\n");
            return 1;
        }
        // A folder of its own that starts empty, so any file in it after a run must have come from
        // stillcap.
        const fs::path out = root / "audio-out";
        fs::create_directories(out);
        std::vector<double> ms;
        for (int run = 0; run < runs; ++run) {
            const Measure m = Run({stillcap.string(), audio.string(), "-o", out.string()});
            if (m.exitCode != 0 || !fs::is_empty(out)) {
                std::fprintf(stderr, "audio only: exit code %d, or a bitmap was written\n", m.exitCode);
                return 1;
            }
            ms.push_back(m.ms);
        }
        std::printf("audio only: stillcap ends after %.1f ms (median), goal under 1000 ms\n", Median(ms));
        if (Median(ms) >= 1000) allGood = false;
    }
    if (!allGood) {
        std::fprintf(stderr, "the frames differ from the reference, or audio only took too long\n");
        return 1;
    }
    return 0;
}
