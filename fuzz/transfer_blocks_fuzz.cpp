// Fuzz target for the readers of the transfer blocks other programs put on the clipboard or drop:
// the file-drop list, the drop items, the drop effect, uri-lists and the desktop's copied-files
// text. Every byte string must be refused or read into texts made of units inside the input.
//
// Built with -DTWK_BUILD_FUZZ=ON. With clang and -fsanitize=fuzzer this is a libFuzzer target;
// with any other compiler replay_main.cpp replays the files named on the command line.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clipboard/transfer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace platform::clipboard;
    const std::string_view block(reinterpret_cast<const char*>(data), size);
    std::vector<std::u16string> texts;
    size_t units = 0;
    if (ReadHDropBlock(block, texts)) {
        for (const auto& t : texts) units += t.size() + 1;
        if (kHDropHeaderSize + 2 * units > size) std::abort();
    }
    units = 0;
    if (ReadDropItemsBlock(block, texts)) {
        for (const auto& t : texts) units += t.size() + 1;
        if (4 + 2 * units + 2 > size) std::abort();
    }
    uint32_t effect = 0;
    ReadDropEffectBlock(block, effect);
    ParseUriList(block);
    std::vector<std::string> paths;
    ParseGnomeCopiedFiles(block, effect, paths);
    return 0;
}
