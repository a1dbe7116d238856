#pragma once
// Lines of a text file as UTF-16: the encoding detected from the first 4096 bytes or named by the
// caller, the text split at CR, LF and CR LF (a CR LF cut by a chunk boundary is still one line
// end). Lines hold no line ends. UTF-8 and UTF-16LE are decoded here, in large pieces straight into
// the lines; the other encodings go through the character-set converter in 64 KiB chunks.
//
// The file is read with positioned reads into a fixed buffer, never mapped: the grep search loads
// files that other programs may be writing, and a mapped file that shrinks kills the reader. A
// file that shrinks while it is read simply ends early. Sizes are 64-bit throughout.
//
// A byte that is invalid in the encoding becomes U+FFFD and the text after it is kept.
//
// One loader per file and thread: set the limit, Load once, read the fields, drop the loader.

#include "libqz/qzPartitionList.h"

#include <cstdint>
#include <memory>
#include <string>

namespace twk {

using TwkTextLines = libqz::qz_partition_list<std::u16string>;

class TwkTextLoader {
public:
    enum LineEnd : int32_t { kCrLf = 0, kCr = 1, kLf = 2 };

    // encoding: 0 detects, else an encoding number of the character-set converter (1-7). Null when
    // the file is missing, empty, not a regular file or unreadable.
    std::shared_ptr<TwkTextLines> Load(const std::u16string& path, int32_t encoding);

    uint64_t bytesToRead = 0;  // the file size, or the limit when the file is larger
    uint64_t fileSize = 0;
    uint64_t sizeLimit = 0;    // 0: no limit
    int32_t encoding = 0;      // after Load: the encoding used
    int32_t lineEnd = 0;       // the kind of the last line end met; unchanged without line ends
    bool conversionFailed = false;
};

}  // namespace twk
