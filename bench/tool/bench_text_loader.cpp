// Loading a generated 100 MB UTF-8 text file into UTF-16 lines: TwkTextLoader against QFile::readAll
// + QString::fromUtf8 + split at line ends. Real (wall-clock) time of each load.
// Results checked: the same number of lines and the same text in every line.
// Usage: bench_text_loader [rounds] [megabytes]   (default 5 rounds, 100 MB)

#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_compare.h"
#include "platform/text/utf.h"
#include "tool/TwkTextLoader.h"

namespace {

namespace fs = std::filesystem;

// Mostly ASCII with some Japanese, as source files and logs are.
fs::path MakeText(const fs::path& dir, uint64_t bytes)
{
    const fs::path file = dir / "text.txt";
    std::ofstream out(file, std::ios::binary);
    uint64_t written = 0;
    for (uint64_t i = 0; written < bytes; ++i) {
        std::string line = "line " + std::to_string(i) + " the quick brown fox jumps over the lazy dog";
        if (i % 10 == 0) line += " \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e";  // 日本語
        line += '\n';
        out << line;
        written += line.size();
    }
    return file;
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const uint64_t megabytes = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 100;
    std::string tmpl = (fs::temp_directory_path() / "twk-bench-XXXXXX").string();
    const fs::path dir = ::mkdtemp(tmpl.data());
    const fs::path file = MakeText(dir, megabytes << 20);
    const std::u16string path = platform::Utf8ToUtf16(file.string());

    // Each run keeps its lines; what they hold is compared outside the timing, and they are freed
    // before the next run.
    std::shared_ptr<twk::TwkTextLines> oursKept;
    QStringList referenceKept;
    bool oursLast = false;
    std::function<void()> ours = [&] {
        twk::TwkTextLoader loader;
        oursKept = loader.Load(path, 6);
        oursLast = true;
    };
    std::function<void()> reference = [&] {
        QFile f(QString::fromStdString(file.string()));
        if (f.open(QIODevice::ReadOnly)) referenceKept = QString::fromUtf8(f.readAll()).split(u'\n');  // LF only here
        oursLast = false;
    };
    // Every line, hashed in order.
    std::function<std::pair<uint64_t, uint64_t>()> lines = [&] {
        uint64_t count = 0, digest = 0;
        const auto add = [&](std::u16string_view line) {
            ++count;
            digest = digest * 1000003 + std::hash<std::u16string_view>()(line);
        };
        if (oursLast) {
            if (oursKept)
                for (auto* r = oursKept->FirstRecord(); r; r = r->next) add(*r->value);
        } else {
            for (const QString& l : referenceKept) add(std::u16string_view(reinterpret_cast<const char16_t*>(l.utf16()), l.size()));
        }
        return std::make_pair(count, digest);
    };
    std::function<void()> freeKept = [&] {
        oursKept.reset();
        referenceKept.clear();
    };
    bench::CompareRuns<std::pair<uint64_t, uint64_t>>(std::to_string(megabytes) + " MB UTF-8 text into UTF-16 lines",
                                                      "QFile + QString::fromUtf8 + split", rounds, ours, reference, lines,
                                                      freeKept);
    std::printf("    %llu lines, the same on both sides\n", static_cast<unsigned long long>(lines().first));
    oursKept.reset();
    fs::remove_all(dir);
    return 0;
}
