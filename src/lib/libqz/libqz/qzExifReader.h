#pragma once
// Reads the header segments of a JPEG file: the first EXIF block (TIFF directories, the EXIF and
// interoperability sub-directories, the GPS directory, and from the thumbnail directory only the
// thumbnail's position and size), the frame header and the first comment, into a map from narrow
// keys to raw values. The picture is not decoded.
//
// Values stay raw: texts as byte blocks, rationals as 12-byte qzExifRational blocks, integers as
// 32-bit numbers. The file is outside input, so every count, offset and link is checked against
// the block before it is read: directory links are followed at most kMaxDirDepth deep and never to
// a directory already parsed, byte counts are computed in 64 bits, fixed-size copies never take
// more than the tag holds, and a segment too short for its fields yields none of them.

#include "libqz/qzValue.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

namespace libqz {

// The block stored for every rational value.
struct qzExifRational {
    uint8_t isSigned = 0;  // 1 for SRATIONAL (type 10), 0 for RATIONAL (type 5)
    uint8_t unused[3] = {};
    uint32_t numerator = 0;  // native byte order; signed per isSigned
    uint32_t denominator = 0;

    // numerator / denominator; 0 when the denominator is 0.
    double ToDouble() const;
    // The rational stored in a value (a 12-byte blob); all zero for anything else.
    static qzExifRational FromValue(const qzValue& v);
};
static_assert(sizeof(qzExifRational) == 12);

class qzExifReader {
public:
    using Map = std::map<std::string, qzValue>;

    static constexpr int kMaxSections = 20;
    static constexpr int kMaxDirDepth = 8;

    // Uses the caller's map (not owned), or creates and owns one.
    explicit qzExifReader(Map* map = nullptr);
    ~qzExifReader();
    qzExifReader(const qzExifReader&) = delete;
    qzExifReader& operator=(const qzExifReader&) = delete;

    // Opens the file for binary reading and reads its sections; false when it is not a regular file
    // (a FIFO never blocks the open), cannot be opened, or the section reader fails.
    bool ReadFile(std::u16string_view path);
    bool ReadSections(FILE* file);
    // Parses an EXIF block: the APP1 data after its two length bytes.
    bool ProcessExif(const uint8_t* data, uint32_t length);
    // "=CCDWidth", "=ShutterSpeed", "=ShutterSpeedInverse", "=ApertureFNumber" from the map.
    void AddDerivedValues();

    void SetValue(const std::string& key, const qzValue& value);
    // Throws qz_dict_exception for a missing key.
    qzValue GetValue(const std::string& key) const;
    bool HasValue(const std::string& key) const;

    Map& GetMap() { return *map_; }
    const std::string& LastError() const { return lastError_; }
    int LargestDimension() const { return largestDim_; }

private:
    struct Block;  // the EXIF block being parsed

    void SetError(std::string_view text);
    void SetInt32(const std::string& key, int32_t v);
    void SetBlock(const std::string& key, const uint8_t* p, uint64_t count);
    void SetRational(const std::string& key, const Block& b, uint32_t format, const uint8_t* value, uint64_t bytes,
                     uint32_t index);
    void ProcessComment(const uint8_t* data, uint32_t length);
    void ProcessFrame(const uint8_t* data, uint32_t length, int marker);
    // Marks the directory visited and checks its entry count fits the block; false (error set) else.
    bool EnterDir(const Block& b, uint32_t dirOffset, bool tooDeep, uint32_t& entries);
    // A directory reached through the link after the first (thumbnail) one yields only the
    // thumbnail's position and size.
    bool ProcessExifDir(const Block& b, uint32_t dirOffset, int depth, bool thumbnail);
    bool ProcessGpsDir(const Block& b, uint32_t dirOffset);
    // Reads the 12-byte entry: its tag, format, component count and value; false with the error set.
    bool ReadEntry(const Block& b, uint32_t entryOffset, uint16_t& tag, uint16_t& format, uint32_t& count,
                   const uint8_t*& value, uint64_t& bytes);

    struct Section {
        std::unique_ptr<uint8_t[]> data;
        int marker = 0;
        uint32_t size = 0;
    };

    std::unique_ptr<Map> ownMap_;
    Map* map_;
    std::string lastError_;
    int largestDim_ = 0;
    bool motorola_ = false;
    Section sections_[kMaxSections];
    int sectionsRead_ = 0;
    bool haveComment_ = false;
    bool haveExif_ = false;
    std::set<uint32_t> visited_;  // directories parsed in the current block
};

}  // namespace libqz
