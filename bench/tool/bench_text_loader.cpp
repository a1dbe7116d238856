// Loading a generated UTF-8 text file (100 MB) into UTF-16 lines and freeing them again: TwkTextLoader
// against QFile::readAll + QString::fromUtf8 + split at line ends (a QStringList). Two texts: short
// lines (the numbers 0, 1, 2, ... one a line) and lines of about 35 bytes, mostly ASCII with some
// Japanese. Real (wall-clock) time of load and free together.
// Results checked outside the timing: the same number of lines and the same text in every line.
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
#include "core/base/TwkTextLoader.h"

namespace {

namespace fs = std::filesystem;

fs::path MakeText(const fs::path& file, uint64_t bytes, bool shortLines)
{
    std::ofstream out(file, std::ios::binary);
    uint64_t written = 0;
    for (uint64_t i = 0; written < bytes; ++i) {
        std::string line = std::to_string(i);
        if (!shortLines) {
            line = "line " + line + " the quick brown fox";
            if (i % 10 == 0) line += " \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e";  // 日本語
        }
        line += '\n';
        out << line;
        written += line.size();
    }
    return file;
}

using Digest = std::pair<uint64_t, uint64_t>;  // the number of lines and a hash of all of them in order

void Compare(const fs::path& file, const std::string& what, int rounds)
{
    const std::u16string path = platform::Utf8ToUtf16(file.string());
    const auto add = [](Digest& d, std::u16string_view line) {
        ++d.first;
        d.second = d.second * 1000003 + std::hash<std::u16string_view>()(line);
    };
    std::function<Digest()> ours = [&] {
        Digest d{};
        twk::TwkTextLoader loader;
        std::shared_ptr<twk::TwkTextLines> lines = loader.Load(path, 6);
        {
            bench::Pause untimed;
            if (lines)
                for (size_t i = 0; i < lines->size(); ++i) add(d, (*lines)[i]);
        }
        lines.reset();  // freed within the timing
        return d;
    };
    std::function<Digest()> reference = [&] {
        Digest d{};
        QStringList lines;
        QFile f(QString::fromStdString(file.string()));
        if (f.open(QIODevice::ReadOnly)) lines = QString::fromUtf8(f.readAll()).split(u'\n');  // LF only here
        {
            bench::Pause untimed;
            for (const QString& l : lines) add(d, std::u16string_view(reinterpret_cast<const char16_t*>(l.utf16()), l.size()));
        }
        lines.clear();  // freed within the timing
        return d;
    };
    const Digest d = ours();
    bench::Compare<Digest>(what + ": load + free", "QFile + QString::fromUtf8 + split + free", rounds, ours, reference);
    std::printf("    %llu lines, the same on both sides\n", static_cast<unsigned long long>(d.first));
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const uint64_t megabytes = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 100;
    std::string tmpl = (fs::temp_directory_path() / "twk-bench-XXXXXX").string();
    const fs::path dir = ::mkdtemp(tmpl.data());
    const std::string size = std::to_string(megabytes) + " MB";
    Compare(MakeText(dir / "short.txt", megabytes << 20, true), size + " of short lines", rounds);
    fs::remove(dir / "short.txt");
    Compare(MakeText(dir / "long.txt", megabytes << 20, false), size + " of ~35-byte lines", rounds);
    fs::remove_all(dir);
    return 0;
}
