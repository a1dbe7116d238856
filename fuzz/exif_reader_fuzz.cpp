// Fuzz target for the EXIF reader: any byte string is read as a JPEG header without a fault, and
// the derived values are computed from whatever the map holds.
//
// Built with -DTWK_BUILD_FUZZ=ON. With clang and -fsanitize=fuzzer this is a libFuzzer target;
// with any other compiler replay_main.cpp replays the files named on the command line.
#include <cstdint>
#include <cstdio>

#include "libqz/qzExifReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!f) return 0;
    libqz::qzExifReader reader;
    reader.ReadSections(f);
    std::fclose(f);
    reader.AddDerivedValues();
    return 0;
}
