/*
 * Implements a tagged value as one pointer to a reference-counted body, so copying a value copies
 * a pointer and adds a count instead of duplicating data. Setters replace the body rather than
 * edit it: numbers and booleans go through Fresh, texts and blobs through SetOwned, and once
 * filled a body changes only in its count. Share and Drop do the counting and skip the static
 * empty body, which lets a handle's pointer be used without a null check. Getters and conversions
 * choose by the body's kind, and Compare builds on the conversions for numbers and on the stored
 * bytes for texts and blobs.
 */
#include "libqz/qzValue.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "libqz/qzObject.h"

namespace libqz {

// The kind decides which union member may be read. Kinds 11, 12 and 14 use p, the other non-empty
// kinds hold their value inline.
struct qzValue::Body {
    union {
        int8_t i8;
        uint8_t u8;
        int16_t i16;
        uint16_t u16;
        int32_t i32;
        uint32_t u32;
        float f;
        int64_t i64;
        uint64_t u64;
        double d;
        bool b;
        void* p;
    } data;
    // Counted in bytes, also for wide text, and without the terminator: u"ab" stores 4.
    uint32_t size;
    std::atomic<int32_t> refs;
    int32_t kind;
};

namespace {

// Shared by every empty handle. Its initializer is constant, so it is ready before constructors of
// other static objects run.
qzValue::Body g_empty{{.u64 = 0}, 0, {1}, qzValue::kEmpty};

bool Owns(int32_t kind)
{
    return kind == qzValue::kString || kind == qzValue::kWideString || kind == qzValue::kBlob;
}

// Gives back one reference, and the caller must not use the pointer afterwards. The
// acquire-release decrement makes everything other threads did with the body visible to the thread
// that frees it.
void Drop(qzValue::Body* b) noexcept
{
    if (b == &g_empty)
        return;
    if (b->refs.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Texts and blobs made here sit right behind their body, in the same block.
    if (Owns(b->kind) && b->data.p != b + 1)
        qzFree(b->data.p);
    b->~Body();
    qzFree(b);
}

// Relaxed order is enough because the caller reaches the body through a handle that already holds
// a reference, so the count cannot fall to zero meanwhile.
void Share(qzValue::Body* b) noexcept
{
    if (b != &g_empty)
        b->refs.fetch_add(1, std::memory_order_relaxed);
}

// Depends on the enum order: kinds 1 to 10 are the numbers. Booleans (13) lie outside and so form
// a group of their own in Compare.
bool IsNumeric(int32_t kind)
{
    return kind >= qzValue::kInt8 && kind <= qzValue::kDouble;
}
bool IsFloating(int32_t kind)
{
    return kind == qzValue::kFloat || kind == qzValue::kDouble;
}
bool IsSignedInteger(int32_t kind)
{
    return kind == qzValue::kInt8 || kind == qzValue::kInt16 || kind == qzValue::kInt32 || kind == qzValue::kInt64;
}

// Truncation toward zero; a value outside the target range (or NaN) gives the lowest value, as the
// processor's conversion does, instead of undefined behaviour.
template <class I>
I Truncate(double d)
{
    static_assert(std::numeric_limits<I>::is_signed);
    constexpr double lo = static_cast<double>(std::numeric_limits<I>::min());  // -2^(bits-1), exact
    // The upper bound is -lo, a power of two that double holds exactly, while the largest int64_t
    // is not representable. The negated test also catches NaN. For int32_t, -1.9 gives -1 and
    // 2147483648.0 gives -2147483648.
    if (!(d >= lo && d < -lo))
        return std::numeric_limits<I>::min();
    return static_cast<I>(d);
}

template <class T>
int Order(T x, T y)
{
    return x < y ? -1 : (y < x ? 1 : 0);
}

// Compares the common prefix first, then the lengths, so "ab" sorts before "abc". Both lengths are
// in bytes whatever the unit.
int CompareBytes(const void* a, size_t na, const void* b, size_t nb, size_t unit)
{
    const size_t n = std::min(na, nb);
    if (unit == 1) {
        if (int c = std::memcmp(a, b, n); c != 0)
            return c < 0 ? -1 : 1;
    } else {
        // Wide text is compared by whole units, since memcmp on a little-endian machine would look
        // at the low byte first and put 0x0100 before 0x00FF.
        const auto* x = static_cast<const char16_t*>(a);
        const auto* y = static_cast<const char16_t*>(b);
        for (size_t i = 0; i < n / 2; ++i)
            if (x[i] != y[i])
                return x[i] < y[i] ? -1 : 1;
    }
    return Order(na, nb);
}

}  // namespace

qzValue::qzValue() noexcept : body_(&g_empty) {}

qzValue::qzValue(const qzValue& other) noexcept : body_(other.body_)
{
    Share(body_);
}

qzValue::qzValue(qzValue&& other) noexcept : body_(other.body_)
{
    // The reference moves over with the pointer, so no count changes. The source must stop
    // pointing at the body, or its destructor would drop it a second time.
    other.body_ = &g_empty;
}

qzValue& qzValue::operator=(const qzValue& other) noexcept
{
    Assign(other);
    return *this;
}

qzValue& qzValue::operator=(qzValue&& other) noexcept
{
    // Without this test a self-move would drop the body and leave the value empty.
    if (this != &other) {
        Drop(body_);
        body_ = other.body_;
        other.body_ = &g_empty;
    }
    return *this;
}

qzValue::~qzValue()
{
    Drop(body_);
}

void qzValue::Release() noexcept
{
    Drop(body_);
    // Pointing back at the empty body keeps the destructor or a later setter from dropping the old
    // body again.
    body_ = &g_empty;
}

void qzValue::Reset() noexcept
{
    Release();
}

void qzValue::Assign(const qzValue& other) noexcept
{
    Body* b = other.body_;
    Share(b);  // first, so assigning a value to itself keeps the body
    Drop(body_);
    body_ = b;
}

// Replaces the current body with a new one of count 1 whose data is zero, for the caller to fill.
// The old body goes before the allocation, which is fine for the scalar setters because they take
// their argument by value. Null means the allocation failed and the handle is already empty.
qzValue::Body* qzValue::Fresh(int32_t kind, uint32_t size)
{
    Release();
    void* mem = qzAlloc(sizeof(Body));
    if (!mem)
        return nullptr;
    Body* b = ::new (mem) Body{{.u64 = 0}, size, {1}, kind};
    body_ = b;
    return b;
}

void qzValue::SetInt8(int8_t v)
{
    if (Body* b = Fresh(kInt8, 1))
        b->data.i8 = v;
}
void qzValue::SetUInt8(uint8_t v)
{
    if (Body* b = Fresh(kUInt8, 1))
        b->data.u8 = v;
}
void qzValue::SetInt16(int16_t v)
{
    if (Body* b = Fresh(kInt16, 2))
        b->data.i16 = v;
}
void qzValue::SetUInt16(uint16_t v)
{
    if (Body* b = Fresh(kUInt16, 2))
        b->data.u16 = v;
}
void qzValue::SetInt32(int32_t v)
{
    if (Body* b = Fresh(kInt32, 4))
        b->data.i32 = v;
}
void qzValue::SetUInt32(uint32_t v)
{
    if (Body* b = Fresh(kUInt32, 4))
        b->data.u32 = v;
}
void qzValue::SetFloat(float v)
{
    if (Body* b = Fresh(kFloat, 4))
        b->data.f = v;
}
void qzValue::SetInt64(int64_t v)
{
    if (Body* b = Fresh(kInt64, 8))
        b->data.i64 = v;
}
void qzValue::SetUInt64(uint64_t v)
{
    if (Body* b = Fresh(kUInt64, 8))
        b->data.u64 = v;
}
void qzValue::SetDouble(double v)
{
    if (Body* b = Fresh(kDouble, 8))
        b->data.d = v;
}
void qzValue::SetBool(bool v)
{
    if (Body* b = Fresh(kBool, 1))
        b->data.b = v;
}

void qzValue::SetString(const char* text)
{
    if (!text) {
        Reset();
        return;
    }
    SetString(std::string_view(text));
}

void qzValue::SetString(std::string_view text)
{
    // The extra byte is the terminator, which is not part of the size: "abc" has size 3 and 4
    // bytes of storage. A view with a null data pointer and no length becomes an empty string, not
    // an empty value.
    SetOwned(kString, text.data(), text.size(), text.size() + 1);
}

void qzValue::SetWideString(const char16_t* text)
{
    if (!text) {
        Reset();
        return;
    }
    SetWideString(std::u16string_view(text));
}

void qzValue::SetWideString(std::u16string_view text)
{
    // Checked before doubling because the size field has 32 bits: 2147483647 units make 4294967294
    // bytes, which still fits.
    if (text.size() > std::numeric_limits<uint32_t>::max() / 2) {
        Reset();
        return;
    }
    SetOwned(kWideString, text.data(), text.size() * 2, (text.size() + 1) * 2);
}

void qzValue::SetBlob(const void* bytes, uint32_t count)
{
    // An empty blob still gets one zeroed byte of storage, so GetBlob points at real memory even
    // for size 0.
    SetOwned(kBlob, bytes, count, std::max<size_t>(count, 1));
}

// Builds the complete new body before touching the old one, unlike Fresh. Every failure path ends
// in Reset, so the previous value is lost then too.
void qzValue::SetOwned(int32_t kind, const void* src, size_t bytes, size_t storageBytes)
{
    if (bytes > std::numeric_limits<uint32_t>::max()) {
        Reset();
        return;
    }
    // One block for the body and its bytes: a listing stores texts by the million, and one
    // allocation each instead of two is a good part of its cost.
    static_assert(sizeof(Body) % 8 == 0, "the bytes behind a body stay 8-byte aligned");
    if (storageBytes > std::numeric_limits<size_t>::max() - sizeof(Body)) {
        Reset();
        return;
    }
    void* mem = qzAlloc(sizeof(Body) + storageBytes);
    if (!mem) {
        Reset();
        return;
    }
    Body* b = ::new (mem) Body{{.u64 = 0}, static_cast<uint32_t>(bytes), {1}, kind};
    auto* storage = reinterpret_cast<uint8_t*>(b + 1);
    // Zero what the source does not cover: the terminator of a text, and no earlier heap contents in
    // a blob made from nothing.
    if (src) {
        std::memcpy(storage, src, bytes);
        std::memset(storage + bytes, 0, storageBytes - bytes);
    } else {
        std::memset(storage, 0, storageBytes);
    }
    b->data.p = storage;
    // The old body goes only now: the source may lie in it.
    Drop(body_);
    body_ = b;
}

int32_t qzValue::GetKind() const noexcept
{
    return body_->kind;
}

uint32_t qzValue::GetSize() const noexcept
{
    return body_->size;
}

// The pointer leads into the counted body, so it stays valid only while some handle still holds
// that body.
const char* qzValue::GetString() const noexcept
{
    return body_->kind == kString ? static_cast<const char*>(body_->data.p) : nullptr;
}

const char16_t* qzValue::GetWideString() const noexcept
{
    return body_->kind == kWideString ? static_cast<const char16_t*>(body_->data.p) : nullptr;
}

const uint8_t* qzValue::GetBlob() const noexcept
{
    return body_->kind == kBlob ? static_cast<const uint8_t*>(body_->data.p) : nullptr;
}

std::string_view qzValue::StringView() const noexcept
{
    const char* s = GetString();
    // Uses the stored size instead of searching for a terminator, so zeros inside the text are
    // kept.
    return s ? std::string_view(s, body_->size) : std::string_view();
}

std::u16string_view qzValue::WideStringView() const noexcept
{
    const char16_t* s = GetWideString();
    return s ? std::u16string_view(s, body_->size / 2) : std::u16string_view();
}

int32_t qzValue::ToInt32() const noexcept
{
    const auto& d = body_->data;
    switch (body_->kind) {
    case kInt8: return d.i8;
    case kUInt8: return d.u8;
    case kInt16: return d.i16;
    case kUInt16: return d.u16;
    case kInt32: return d.i32;
    // Wider or unsigned integers keep their low 32 bits: 4294967295 becomes -1, and 4294967296
    // held as 64 bits becomes 0.
    case kUInt32: return static_cast<int32_t>(d.u32);
    case kInt64: return static_cast<int32_t>(d.i64);
    case kUInt64: return static_cast<int32_t>(d.u64);
    case kFloat: return Truncate<int32_t>(d.f);
    case kDouble: return Truncate<int32_t>(d.d);
    case kBool: return d.b ? 1 : 0;
    default: return 0;
    }
}

uint32_t qzValue::ToUInt32() const noexcept
{
    switch (body_->kind) {
    // Going through int64_t covers the whole uint32_t range and wraps negatives: 3000000000.0
    // stays as it is and -1.0 gives 4294967295.
    case kFloat: return static_cast<uint32_t>(Truncate<int64_t>(body_->data.f));
    case kDouble: return static_cast<uint32_t>(Truncate<int64_t>(body_->data.d));
    // The low 32 bits survive the detour through int32_t, so a stored 4294967295 comes back
    // unchanged.
    default: return static_cast<uint32_t>(ToInt32());
    }
}

uint64_t qzValue::ToUInt64() const noexcept
{
    const auto& d = body_->data;
    // The bound is 2^64. Values from zero up to it convert directly; the rest pass through
    // int64_t, so -1.0 gives 18446744073709551615, while NaN and anything too large give 2^63.
    auto fromFloating = [](double x) -> uint64_t {
        if (x >= 0.0 && x < 18446744073709551616.0)
            return static_cast<uint64_t>(x);
        return static_cast<uint64_t>(Truncate<int64_t>(x));
    };
    switch (body_->kind) {
    // Signed kinds are sign-extended first, so casting the result back to int64_t restores the
    // original number. CompareNumbers relies on this.
    case kInt8: return static_cast<uint64_t>(static_cast<int64_t>(d.i8));
    case kUInt8: return d.u8;
    case kInt16: return static_cast<uint64_t>(static_cast<int64_t>(d.i16));
    case kUInt16: return d.u16;
    case kInt32: return static_cast<uint64_t>(static_cast<int64_t>(d.i32));
    case kUInt32: return d.u32;
    case kInt64: return static_cast<uint64_t>(d.i64);
    case kUInt64: return d.u64;
    case kFloat: return fromFloating(d.f);
    case kDouble: return fromFloating(d.d);
    case kBool: return d.b ? 1 : 0;
    default: return 0;
    }
}

double qzValue::ToDouble() const noexcept
{
    const auto& d = body_->data;
    switch (body_->kind) {
    case kInt8: return d.i8;
    case kUInt8: return d.u8;
    case kInt16: return d.i16;
    case kUInt16: return d.u16;
    case kInt32: return d.i32;
    case kUInt32: return static_cast<double>(d.u32);
    case kInt64: return static_cast<double>(d.i64);
    case kUInt64: return static_cast<double>(d.u64);
    case kFloat: return d.f;
    case kDouble: return d.d;
    case kBool: return d.b ? 1.0 : 0.0;
    default: return 0.0;
    }
}

float qzValue::ToFloat() const noexcept
{
    const auto& d = body_->data;
    switch (body_->kind) {
    case kInt64: return static_cast<float>(d.i64);
    case kUInt64: return static_cast<float>(d.u64);  // rounded once, not through double
    case kUInt32: return static_cast<float>(d.u32);
    case kInt32: return static_cast<float>(d.i32);
    default: return static_cast<float>(ToDouble());
    }
}

bool qzValue::ToBool() const noexcept
{
    const auto& d = body_->data;
    switch (body_->kind) {
    // Magnitudes below the type's machine epsilon count as false, so 1e-8f is false although it is
    // not zero. NaN is true.
    case kFloat: return std::isnan(d.f) || std::fabs(d.f) >= 0x1p-23f;
    case kDouble: return std::isnan(d.d) || std::fabs(d.d) >= 0x1p-52;
    case kBool: return d.b;
    case kInt8:
    case kUInt8:
    case kInt16:
    case kUInt16:
    case kInt32:
    case kUInt32:
    case kInt64:
    case kUInt64:
        return ToUInt64() != 0;
    default: return false;
    }
}

bool qzValue::IsCompatible(int32_t kind, const qzValue& value) noexcept
{
    const int32_t own = value.GetKind();
    if (IsNumeric(own))
        return IsNumeric(kind);
    if (own >= kString && own <= kBlob)
        return kind == own;
    return false;
}

namespace {

// Numbers first (group 0), then each other kind on its own.
int Group(int32_t kind)
{
    return IsNumeric(kind) ? 0 : kind;
}

int CompareNumbers(const qzValue& a, const qzValue& b)
{
    const int32_t ka = a.GetKind(), kb = b.GetKind();
    if (IsFloating(ka) || IsFloating(kb)) {
        // long double holds every 64-bit integer and every double exactly.
        auto exact = [](const qzValue& v, int32_t k) -> long double {
            if (IsFloating(k))
                return v.ToDouble();
            // The cast back to signed matters: an int8_t of -1 arrives from ToUInt64 as
            // 18446744073709551615.
            if (IsSignedInteger(k))
                return static_cast<long double>(static_cast<int64_t>(v.ToUInt64()));
            return static_cast<long double>(v.ToUInt64());
        };
        const long double x = exact(a, ka), y = exact(b, kb);
        if (std::isnan(x) || std::isnan(y))
            return 0;
        return Order(x, y);
    }
    // Signs are settled first because a signed and an unsigned 64-bit value share no common
    // integer type. An int8_t of -1 is thus below a uint64_t of 0, and two values that are not
    // negative compare as unsigned.
    const bool na = IsSignedInteger(ka) && static_cast<int64_t>(a.ToUInt64()) < 0;
    const bool nb = IsSignedInteger(kb) && static_cast<int64_t>(b.ToUInt64()) < 0;
    if (na != nb)
        return na ? -1 : 1;
    if (na)
        return Order(static_cast<int64_t>(a.ToUInt64()), static_cast<int64_t>(b.ToUInt64()));
    return Order(a.ToUInt64(), b.ToUInt64());
}

}  // namespace

int qzValue::Compare(const qzValue& a, const qzValue& b) noexcept
{
    const int32_t ka = a.GetKind(), kb = b.GetKind();
    if (ka < kInt8 || ka > kBlob || kb < kInt8 || kb > kBlob)
        return 0;
    // Different groups order by group number: the int32_t 5 comes before the string "5" (0 against
    // 11), and a boolean (13) before a blob (14).
    if (Group(ka) != Group(kb))
        return Order(Group(ka), Group(kb));
    // Looking at one kind is enough: with equal groups both values have the same kind or both are
    // numbers.
    switch (ka) {
    case kString: return CompareBytes(a.body_->data.p, a.GetSize(), b.body_->data.p, b.GetSize(), 1);
    case kWideString: return CompareBytes(a.body_->data.p, a.GetSize(), b.body_->data.p, b.GetSize(), 2);
    case kBlob: return CompareBytes(a.body_->data.p, a.GetSize(), b.body_->data.p, b.GetSize(), 1);
    case kBool: return Order(a.ToBool(), b.ToBool());
    default: return CompareNumbers(a, b);
    }
}

int32_t qzValue::BodyRefCount() const noexcept
{
    // Zero marks the shared empty body, whose own count stays at 1. For other bodies this is a
    // snapshot that another thread may change at once.
    return body_ == &g_empty ? 0 : body_->refs.load(std::memory_order_relaxed);
}

}  // namespace libqz
