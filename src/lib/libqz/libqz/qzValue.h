#pragma once
// The tagged value: a handle to a counted body holding one value of one of fourteen kinds.
//
// Invariants:
// - A handle always points at a body: a body of its own kind, or the one shared empty body (kind 0),
//   which is never freed and whose count is never touched.
// - A setter never writes into a body that other handles share: it first gives the handle a fresh
//   body, so copies taken before keep the old value. When a fresh body (or its storage) cannot be
//   allocated the value is left empty.
// - The body count is atomic: handles sharing one body may be copied and released on different
//   threads (one handle object itself still belongs to one thread at a time).
// - Strings and blobs are owned copies; strings keep a terminating zero; a blob made from no source
//   is zero-filled.
// - Compare is a consistent three-way order: Compare(a, b) == -Compare(b, a) for every pair.

#include <cstdint>
#include <string_view>

namespace libqz {

class qzValue {
public:
    enum Kind : int32_t {
        kEmpty = 0,
        kInt8 = 1,
        kUInt8 = 2,
        kInt16 = 3,
        kUInt16 = 4,
        kInt32 = 5,
        kUInt32 = 6,
        kFloat = 7,
        kInt64 = 8,
        kUInt64 = 9,
        kDouble = 10,
        kString = 11,
        kWideString = 12,
        kBool = 13,
        kBlob = 14,
    };

    qzValue() noexcept;
    qzValue(const qzValue& other) noexcept;
    qzValue(qzValue&& other) noexcept;
    qzValue& operator=(const qzValue& other) noexcept;
    qzValue& operator=(qzValue&& other) noexcept;
    ~qzValue();

    // Drops this handle's reference; the handle is empty afterwards.
    void Release() noexcept;
    // Drops the current value; the handle is empty afterwards.
    void Reset() noexcept;
    // Shares the other handle's body.
    void Assign(const qzValue& other) noexcept;

    void SetInt8(int8_t v);
    void SetUInt8(uint8_t v);
    void SetInt16(int16_t v);
    void SetUInt16(uint16_t v);
    void SetInt32(int32_t v);
    void SetUInt32(uint32_t v);
    void SetFloat(float v);
    void SetInt64(int64_t v);
    void SetUInt64(uint64_t v);
    void SetDouble(double v);
    // A null text leaves the value empty; "" gives an empty string (kind 11, size 0).
    void SetString(const char* text);
    void SetString(std::string_view text);
    void SetWideString(const char16_t* text);
    void SetWideString(std::u16string_view text);
    void SetBool(bool v);
    // A copy of `count` bytes; zero-filled when `bytes` is null.
    void SetBlob(const void* bytes, uint32_t count);

    int32_t GetKind() const noexcept;
    // Byte length: the width of a number, the length of a text without its terminator (wide: units
    // times 2), the byte count of a blob.
    uint32_t GetSize() const noexcept;
    bool IsEmpty() const noexcept { return GetKind() == kEmpty; }
    // Null unless the value has that kind.
    const char* GetString() const noexcept;
    const char16_t* GetWideString() const noexcept;
    const uint8_t* GetBlob() const noexcept;
    std::string_view StringView() const noexcept;
    std::u16string_view WideStringView() const noexcept;

    // Conversions; kinds 0, 11, 12, 14 give 0, 0.0 or false.
    int32_t ToInt32() const noexcept;
    uint32_t ToUInt32() const noexcept;
    uint64_t ToUInt64() const noexcept;
    float ToFloat() const noexcept;
    double ToDouble() const noexcept;
    bool ToBool() const noexcept;

    // Numeric kinds are compatible with each other; kinds 11-14 only with themselves; kind 0 and
    // unknown kinds with nothing.
    static bool IsCompatible(int32_t kind, const qzValue& value) noexcept;
    // -1, 0 or 1 as a is below, equal to or above b. Numbers compare by true value (a negative
    // signed value is below every unsigned one; NaN compares equal); strings by code unit; booleans
    // false first; blobs bytewise over the shorter length, the shorter first. Empty values compare
    // equal to everything; other incompatible pairs order numbers before texts, texts by kind.
    static int Compare(const qzValue& a, const qzValue& b) noexcept;

    int32_t BodyRefCount() const noexcept;  // for tests: sharing of bodies

    struct Body;

private:
    Body* Fresh(int32_t kind, uint32_t size);
    // Installs a body owning a zeroed copy of `bytes` bytes from src in storage of storageBytes.
    void SetOwned(int32_t kind, const void* src, size_t bytes, size_t storageBytes);
    Body* body_;
};

}  // namespace libqz
