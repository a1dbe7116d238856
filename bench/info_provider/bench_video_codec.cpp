// The video-codec probe: one-line stream descriptions of 100 small videos made here (MPEG-4 in AVI,
// Motion JPEG in AVI, MPEG-1 in MPG, in turns), read one after the other by the video-information
// library, against the ffprobe tool run once per file in the same run. Both must name the same
// first codec of every file. Prints milliseconds per file and the ratio.
//
// Then the worker pool's throughput while one probe hangs: "File.VideoCodec" of the 100 files asked
// through the query road with the jobs on 4 workers, with and without one more item first whose
// file is a pipe held open and never written (its probe takes the whole 5 s limit). The reference is
// the same pool without the hanging item; both must store the same texts.
//
// Usage: bench_video_codec [work folder] [--files N] [--rounds N]

#include "bench_compare.h"

#include "info/provider/TwkItemMediaInfoProviders.h"
#include "platform/text/utf.h"
#include "core/base/TwkAppLink.h"
#include "core/sys/TwkSys.h"
#include "core/tasks/TwkTaskManager.h"
#include "core/items/test_item.h"
#include "core/items/test_query_info.h"
#include "core/sys/TwkUtil_Item.h"
#include "libqz/qzRefPtr.h"

#include <QCoreApplication>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
constexpr int kWorkers = 4;

bool Run(const std::string& command)
{
    return std::system(command.c_str()) == 0;
}

std::vector<fs::path> MakeVideos(const fs::path& folder, int files)
{
    fs::create_directories(folder);
    const struct {
        const char* name;
        const char* codec;
    } kinds[] = {{"mpeg4.avi", "mpeg4"}, {"mjpeg.avi", "mjpeg"}, {"mpeg1.mpg", "mpeg1video"}};
    for (const auto& k : kinds) {
        const fs::path first = folder / k.name;
        if (fs::exists(first)) continue;
        if (!Run(std::string("ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
                             "testsrc=duration=1:size=160x120:rate=25 -c:v ") +
                 k.codec + " '" + first.string() + "'")) {
            std::fprintf(stderr, "ffmpeg could not make %s\n", first.c_str());
            std::exit(1);
        }
    }
    std::vector<fs::path> paths;
    for (int i = 0; i < files; ++i) {
        const auto& k = kinds[i % std::size(kinds)];
        const fs::path copy = folder / (std::to_string(i) + "-" + k.name);
        if (!fs::exists(copy)) fs::copy_file(folder / k.name, copy);
        paths.push_back(copy);
    }
    return paths;
}

// The codec name in our text: the word after "Video: " (or the first stream's kind).
std::string CodecOf(const std::u16string& text)
{
    const std::string line = platform::Utf16ToUtf8(text);
    const size_t colon = line.find(": ");
    if (colon == std::string::npos) return "";
    const size_t start = colon + 2;
    const size_t end = line.find_first_of(" ,(", start);
    return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::vector<std::string> Ours(const twk::TwkVideoInfoDll& dll, const std::vector<fs::path>& paths)
{
    std::vector<std::string> codecs;
    for (const fs::path& p : paths) {
        std::u16string text;
        dll.GetCodecText(platform::Utf8ToUtf16(p.string()), text);
        codecs.push_back(CodecOf(text));
    }
    return codecs;
}

std::vector<std::string> Reference(const std::vector<fs::path>& paths)
{
    std::vector<std::string> codecs;
    for (const fs::path& p : paths) {
        const std::string command =
            "ffprobe -v error -select_streams 0 -show_entries stream=codec_name -of csv=p=0 '" + p.string() + "'";
        std::string out;
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char buffer[256];
            while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
            ::pclose(pipe);
        }
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
        codecs.push_back(out);
    }
    return codecs;
}

// The query road with the codec jobs on a pool.
class Pool {
public:
    Pool() : provider_(QZ_NEW(twk::TwkItemVideoCodecInfoProvider)), road_({provider_.get()})
    {
        twk::AttachCore(&sys_, &state_);
        sys_.videoInfoDll.Load();
        sys_.cacheVideoCodec = false;
        tasks_.Start(kWorkers);
        road_.server.SetTaskManager(&tasks_);
    }
    ~Pool()
    {
        road_.server.SetTaskManager(nullptr);
        tasks_.Term();
        twk::AttachCore(nullptr, nullptr);
    }

    static twk_test::TestItem* Item(const fs::path& p, uint32_t id)
    {
        auto* item = twk_test::TestItem::Make(id);
        item->Answer(u"Private.LocalName.Temp", S_OK, twk_test::WideValue(platform::Utf8ToUtf16(p.string())));
        item->SetInfo(u"File.Name", twk_test::WideValue(platform::Utf8ToUtf16(p.filename().string())));
        return item;
    }

    // Asks every file (after the hanging one, when given) and waits for the files' jobs; the hanging
    // item is waited for afterwards, untimed by the caller.
    std::vector<std::string> Ask(const std::vector<fs::path>& paths, twk_test::TestItem* hanging)
    {
        if (hanging) twk::TwkQueryInfo first(twk::TwkQueryInfo::ConstructAndQuery, hanging, u"File.VideoCodec");
        std::vector<twk_test::TestItem*> items;
        uint32_t id = 1;
        for (const fs::path& p : paths) {
            auto* item = Item(p, id++);
            twk::TwkQueryInfo ask(twk::TwkQueryInfo::ConstructAndQuery, item, u"File.VideoCodec");
            items.push_back(item);
        }
        std::vector<std::string> codecs;
        for (auto* item : items) {
            while (twk::util::GetPropertyInt(item, u"File.VideoCodec") != 1)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            libqz::qzValue v;
            codecs.push_back(item->GetInfo(u"File.VideoCodec", v) ? CodecOf(std::u16string(v.WideStringView())) : "");
            item->Release();
        }
        return codecs;
    }

private:
    twk::TwkSys sys_;
    twk::TwkPropertyMap state_;
    libqz::qzRefPtr<twk::TwkItemVideoCodecInfoProvider> provider_;
    twk_test::InstalledServer road_;
    twk::TwkTaskManager tasks_;
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const char* tmp = std::getenv("TMPDIR");
    fs::path base = tmp && *tmp ? tmp : "/tmp";
    int files = 100, rounds = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--files" && i + 1 < argc) files = std::atoi(argv[++i]);
        else if (a == "--rounds" && i + 1 < argc) rounds = std::atoi(argv[++i]);
        else base = a;
    }
    const fs::path folder = base / "bench_video_codec";
    const std::vector<fs::path> paths = MakeVideos(folder, files);

    twk::TwkVideoInfoDll dll;
    dll.Load();
    const bench::Outcome probe = bench::Compare<std::vector<std::string>>(
        "codec probe of " + std::to_string(files) + " small videos", "ffprobe tool per file", rounds,
        [&] { return Ours(dll, paths); }, [&] { return Reference(paths); });
    std::printf("ms per file: ours %.3f   ffprobe %.3f\n", probe.oursMs / files, probe.referenceMs / files);

    // The pipe: held open by this process, never written, so every probe of it blocks in read().
    const fs::path fifo = folder / "hang.avi";
    fs::remove(fifo);
    if (::mkfifo(fifo.c_str(), 0600) != 0) return 1;
    const int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    if (writer < 0) return 1;
    int hangRound = 0;
    twk_test::TestItem* hanging = nullptr;  // the last asked hanging item, until its job ended
    auto awaitHanging = [&] {
        if (!hanging) return;
        while (twk::util::GetPropertyInt(hanging, u"File.VideoCodec") != 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        hanging->Release();
        hanging = nullptr;
    };
    const bench::Outcome pool = [&] {
        Pool road;
        bench::Outcome o = bench::Compare<std::vector<std::string>>(
            "pool of " + std::to_string(kWorkers) + " workers, one probe hanging", "the same pool, no probe hanging",
            rounds,
            [&] {
                hanging = Pool::Item(fifo, 100000 + ++hangRound);
                return road.Ask(paths, hanging);
            },
            [&] { return road.Ask(paths, nullptr); }, awaitHanging);  // the hanging job ends untimed
        awaitHanging();
        return o;
    }();
    std::printf("pool throughput: %.1f files/s with one probe hanging, %.1f files/s without (ratio %.2f)\n",
                pool.oursMs > 0 ? files / (pool.oursMs / 1000) : 0, pool.referenceMs > 0 ? files / (pool.referenceMs / 1000) : 0,
                pool.Speed());
    ::close(writer);
    fs::remove(fifo);
    return 0;
}
