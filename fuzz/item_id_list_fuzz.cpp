// Fuzz target for the item-id list decoder and the "Shell IDList Array" reader: every byte string
// must either be rejected or decode to lists that split cleanly inside the input.
//
// Built with -DTWK_BUILD_FUZZ=ON. With clang and -fsanitize=fuzzer this is a libFuzzer target;
// with any other compiler replay_main.cpp replays the files named on the command line.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/shell/item_id.h"
#include "platform/shell/namespace.h"
#include "platform/shell/verbs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace platform::shell;
    if (auto listSize = ValidateFraming(data, size)) {
        const std::string list(reinterpret_cast<const char*>(data), *listSize);
        auto ids = SplitIds(list);
        if (!ids) std::abort();
        Locate(list);
        PIDL copy = DecodeItemIdList(data, size);
        if (!copy || ListSize(copy) != *listSize) std::abort();
        FreeList(copy);
    }
    std::string parent;
    std::vector<std::string> children;
    DecodeIdListArray(std::string_view(reinterpret_cast<const char*>(data), size), parent, children);
    return 0;
}
