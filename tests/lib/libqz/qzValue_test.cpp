/*
 * Pins down the behaviour of qzValue, which holds one number, text, blob or nothing in a counted
 * body. The tables run setters through Make and check conversions and ordering kind by kind. The
 * other tests check sizes, compatibility between kinds, and the sharing rule: copies point to the
 * same body and a setter gives its own value a new one. The memory tests use an allocation hook to
 * see bodies returned, to make allocations fail and to overwrite freed memory, and the last test
 * copies one body from many threads.
 */
#include "libqz/qzValue.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "counting_hook.h"

namespace libqz {
namespace {

// Takes the setter as a callback, so that one table can mix setters with different argument types.
qzValue Make(const std::function<void(qzValue&)>& set)
{
    qzValue v;
    set(v);
    return v;
}

struct ConversionCase {
    const char* name;
    std::function<void(qzValue&)> set;
    // Written as plain numbers in the table, so renumbering the kinds fails the test.
    int32_t kind;
    // Integers keep their low 32 bits: uint32 max reads as -1 and 2^63+1 as 1. Fractions are cut
    // toward zero, so -2.9 gives -2. A float or double outside the range, such as 5e9, and NaN
    // both give the smallest int32.
    int32_t toInt32;
    // Negative integers wrap, -5 becoming 0xFFFFFFFB. Floating values pass through 64 bits first,
    // so 5e9 leaves the low half of 5000000000, which is 705032704, and NaN leaves 0.
    uint32_t toUInt32;
    // Signed kinds are sign-extended and unsigned ones zero-extended: int32 -1 fills all 64 bits,
    // while uint32 max stays 4294967295.
    uint64_t toUInt64;
    // A double has 53 significant bits, so 2^63+1 comes back as 2^63.
    double toDouble;
    // Kept apart from the double because it rounds sooner: 4294967295 becomes 4294967296.
    float toFloat;
    // A floating value counts as true when its magnitude reaches the epsilon of its own type,
    // 2^-23 for float and 2^-52 for double. So 1e-8 is false as a float but true as a double.
    // Texts and blobs are not parsed: "12" gives false here and zero in the number columns.
    bool toBool;
};

TEST(ValueTest, ConversionsFollowTheRulesOfEachKind)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const ConversionCase cases[] = {
        {"empty", [](qzValue&) {}, 0, 0, 0, 0, 0.0, 0.0f, false},
        {"int8 -5", [](qzValue& v) { v.SetInt8(-5); }, 1, -5, 0xFFFFFFFBu, 0xFFFFFFFFFFFFFFFBull, -5.0, -5.0f, true},
        {"uint8 200", [](qzValue& v) { v.SetUInt8(200); }, 2, 200, 200, 200, 200.0, 200.0f, true},
        {"int16 -300", [](qzValue& v) { v.SetInt16(-300); }, 3, -300, 0xFFFFFED4u, 0xFFFFFFFFFFFFFED4ull, -300.0, -300.0f, true},
        {"uint16 65535", [](qzValue& v) { v.SetUInt16(65535); }, 4, 65535, 65535, 65535, 65535.0, 65535.0f, true},
        {"int32 -1", [](qzValue& v) { v.SetInt32(-1); }, 5, -1, 0xFFFFFFFFu, 0xFFFFFFFFFFFFFFFFull, -1.0, -1.0f, true},
        {"int32 0", [](qzValue& v) { v.SetInt32(0); }, 5, 0, 0, 0, 0.0, 0.0f, false},
        {"uint32 max", [](qzValue& v) { v.SetUInt32(4294967295u); }, 6, -1, 4294967295u, 4294967295ull, 4294967295.0, 4294967296.0f, true},
        {"uint32 2^31", [](qzValue& v) { v.SetUInt32(0x80000000u); }, 6, std::numeric_limits<int32_t>::min(), 0x80000000u, 0x80000000ull, 2147483648.0, 2147483648.0f, true},
        {"float -2.9", [](qzValue& v) { v.SetFloat(-2.9f); }, 7, -2, 0xFFFFFFFEu, 0xFFFFFFFFFFFFFFFEull, static_cast<double>(-2.9f), -2.9f, true},
        {"float 1e-8", [](qzValue& v) { v.SetFloat(1e-8f); }, 7, 0, 0, 0, static_cast<double>(1e-8f), 1e-8f, false},
        {"float 2^-23", [](qzValue& v) { v.SetFloat(0x1p-23f); }, 7, 0, 0, 0, 0x1p-23, 0x1p-23f, true},
        {"float 5e9", [](qzValue& v) { v.SetFloat(5e9f); }, 7, std::numeric_limits<int32_t>::min(), static_cast<uint32_t>(5000000000ull), 5000000000ull, 5e9, 5e9f, true},
        {"int64 -2^40", [](qzValue& v) { v.SetInt64(-(int64_t(1) << 40)); }, 8, 0, 0, static_cast<uint64_t>(-(int64_t(1) << 40)), -1099511627776.0, -1099511627776.0f, true},
        {"uint64 2^63+1", [](qzValue& v) { v.SetUInt64(0x8000000000000001ull); }, 9, 1, 1, 0x8000000000000001ull, 9223372036854775808.0, 9223372036854775808.0f, true},
        {"double 3.99", [](qzValue& v) { v.SetDouble(3.99); }, 10, 3, 3, 3, 3.99, 3.99f, true},
        {"double -7.5", [](qzValue& v) { v.SetDouble(-7.5); }, 10, -7, 0xFFFFFFF9u, 0xFFFFFFFFFFFFFFF9ull, -7.5, -7.5f, true},
        {"double 1e-8", [](qzValue& v) { v.SetDouble(1e-8); }, 10, 0, 0, 0, 1e-8, 1e-8f, true},
        {"double 2^-53", [](qzValue& v) { v.SetDouble(0x1p-53); }, 10, 0, 0, 0, 0x1p-53, 0x1p-53f, false},
        {"double 2^-52", [](qzValue& v) { v.SetDouble(-0x1p-52); }, 10, 0, 0, 0, -0x1p-52, -0x1p-52f, true},
        {"double NaN", [&](qzValue& v) { v.SetDouble(nan); }, 10, std::numeric_limits<int32_t>::min(), 0, 0x8000000000000000ull, nan, std::numeric_limits<float>::quiet_NaN(), true},
        {"bool true", [](qzValue& v) { v.SetBool(true); }, 13, 1, 1, 1, 1.0, 1.0f, true},
        {"bool false", [](qzValue& v) { v.SetBool(false); }, 13, 0, 0, 0, 0.0, 0.0f, false},
        {"string", [](qzValue& v) { v.SetString("12"); }, 11, 0, 0, 0, 0.0, 0.0f, false},
        {"wide", [](qzValue& v) { v.SetWideString(u"12"); }, 12, 0, 0, 0, 0.0, 0.0f, false},
        {"blob", [](qzValue& v) { v.SetBlob("\x01", 1); }, 14, 0, 0, 0, 0.0, 0.0f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const qzValue v = Make(c.set);
        EXPECT_EQ(v.GetKind(), c.kind);
        EXPECT_EQ(v.ToInt32(), c.toInt32);
        EXPECT_EQ(v.ToUInt32(), c.toUInt32);
        EXPECT_EQ(v.ToUInt64(), c.toUInt64);
        // NaN is unequal even to itself, so EXPECT_EQ could not confirm it.
        if (std::isnan(c.toDouble)) {
            EXPECT_TRUE(std::isnan(v.ToDouble()));
            EXPECT_TRUE(std::isnan(v.ToFloat()));
        } else {
            EXPECT_EQ(v.ToDouble(), c.toDouble);
            EXPECT_EQ(v.ToFloat(), c.toFloat);
        }
        EXPECT_EQ(v.ToBool(), c.toBool);
    }
}

TEST(ValueTest, SizesAndTextsOfEachSetter)
{
    qzValue v;
    // A null pointer makes the value empty, while "" below makes a string of size 0; the two are
    // different states.
    v.SetString(static_cast<const char*>(nullptr));
    EXPECT_EQ(v.GetKind(), qzValue::kEmpty);
    v.SetString("");
    EXPECT_EQ(v.GetKind(), qzValue::kString);
    EXPECT_EQ(v.GetSize(), 0u);
    EXPECT_STREQ(v.GetString(), "");
    v.SetString("abc");
    EXPECT_EQ(v.GetSize(), 3u);
    EXPECT_EQ(v.StringView(), "abc");
    // The getters do not convert: asking a narrow string for wide text gives null.
    EXPECT_EQ(v.GetWideString(), nullptr);
    v.SetWideString(u"日本語");
    EXPECT_EQ(v.GetKind(), qzValue::kWideString);
    // Sizes are in bytes and leave out the terminator: three code units of two bytes make 6, and
    // index 3 below holds the terminating zero.
    EXPECT_EQ(v.GetSize(), 6u);
    EXPECT_EQ(v.GetWideString()[3], u'\0');
    EXPECT_EQ(v.WideStringView(), u"日本語");
    v.SetWideString(static_cast<const char16_t*>(nullptr));
    EXPECT_TRUE(v.IsEmpty());
    v.SetBool(true);
    EXPECT_EQ(v.GetSize(), 1u);
    v.SetUInt64(1);
    EXPECT_EQ(v.GetSize(), 8u);
    v.SetFloat(1);
    EXPECT_EQ(v.GetSize(), 4u);
    // A null source with a length is allowed and makes a blob of that length.
    v.SetBlob(nullptr, 5);
    ASSERT_EQ(v.GetSize(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(v.GetBlob()[i], 0);  // zero-filled, never old heap contents
}

TEST(ValueTest, CopiesShareABodyAndSettersNeverChangeAShared)
{
    qzValue a;
    EXPECT_EQ(a.BodyRefCount(), 0);  // the shared empty body
    a.SetWideString(u"first");
    qzValue b = a;
    EXPECT_EQ(a.BodyRefCount(), 2);
    // The setter gives a new body to a alone, so b keeps "first" and is left as the sole owner of
    // the old one.
    a.SetWideString(u"second");
    EXPECT_EQ(b.WideStringView(), u"first");
    EXPECT_EQ(a.WideStringView(), u"second");
    EXPECT_EQ(b.BodyRefCount(), 1);
    // Here b holds the only reference, so assigning it to itself must not free the body before
    // taking it again.
    b.Assign(b);
    EXPECT_EQ(b.WideStringView(), u"first");
    b.Assign(a);
    EXPECT_EQ(a.BodyRefCount(), 2);
    // Release gives up only b's share; the body lives on in a with a count of 1.
    b.Release();
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_EQ(a.BodyRefCount(), 1);
    // A value set from its own text or bytes: the old body goes only after the copy.
    a.SetWideString(a.WideStringView().substr(1));
    EXPECT_EQ(a.WideStringView(), u"econd");
    // Four bytes are the first two code units of "econd", so the blob holds the bytes of u"ec".
    a.SetBlob(a.GetWideString(), 4);
    EXPECT_EQ(a.GetSize(), 4u);
    EXPECT_EQ(std::memcmp(a.GetBlob(), u"ec", 4), 0);
}

struct CompareCase {
    const char* name;
    std::function<void(qzValue&)> a;
    std::function<void(qzValue&)> b;
    // The sign for Compare(a, b). The loop also expects the negated result with the arguments
    // swapped, so a row covers both directions.
    int expected;
};

// Narrow texts and blobs compare as unsigned bytes, so 0xC3 sorts after "z"; when one is a prefix
// of the other, the shorter comes first. Wide text goes by code unit, which puts 0xFF01 after the
// surrogate 0xD83D although the character that pair encodes has the higher code point. Between
// kinds the contents do not matter: a number comes before a string, and a string before wide text.
TEST(ValueTest, CompareIsAConsistentOrderBothWays)
{
    // Numbers compare by value across kinds, so uint32 max is above int32 -1 although their bits
    // are equal. Turning both sides into doubles would not be enough, as 2^63+1 would round to
    // 2^63 and compare equal; cutting 2.5 to an integer would likewise make it equal to 2. NaN
    // against a number gives 0, as does empty against a number.
    const CompareCase cases[] = {
        {"empty/empty", [](qzValue&) {}, [](qzValue&) {}, 0},
        {"uint32 max / int32 -1", [](qzValue& v) { v.SetUInt32(4294967295u); }, [](qzValue& v) { v.SetInt32(-1); }, 1},
        {"uint64 max / int64 -1", [](qzValue& v) { v.SetUInt64(~0ull); }, [](qzValue& v) { v.SetInt64(-1); }, 1},
        {"int8 -3 / int64 -2", [](qzValue& v) { v.SetInt8(-3); }, [](qzValue& v) { v.SetInt64(-2); }, -1},
        {"uint16 7 / int32 7", [](qzValue& v) { v.SetUInt16(7); }, [](qzValue& v) { v.SetInt32(7); }, 0},
        {"int32 2 / double 2.5", [](qzValue& v) { v.SetInt32(2); }, [](qzValue& v) { v.SetDouble(2.5); }, -1},
        {"uint64 2^63+1 / double 2^63", [](qzValue& v) { v.SetUInt64(0x8000000000000001ull); }, [](qzValue& v) { v.SetDouble(0x1p63); }, 1},
        {"int32 -1 / float -0.5", [](qzValue& v) { v.SetInt32(-1); }, [](qzValue& v) { v.SetFloat(-0.5f); }, -1},
        {"double NaN / int 1", [](qzValue& v) { v.SetDouble(std::nan("")); }, [](qzValue& v) { v.SetInt32(1); }, 0},
        {"string abc / abd", [](qzValue& v) { v.SetString("abc"); }, [](qzValue& v) { v.SetString("abd"); }, -1},
        {"string ab / abc", [](qzValue& v) { v.SetString("ab"); }, [](qzValue& v) { v.SetString("abc"); }, -1},
        {"string high byte / ascii", [](qzValue& v) { v.SetString("\xC3\xA9"); }, [](qzValue& v) { v.SetString("z"); }, 1},
        {"string case", [](qzValue& v) { v.SetString("B"); }, [](qzValue& v) { v.SetString("a"); }, -1},
        {"wide by code unit", [](qzValue& v) { v.SetWideString(u"\xFF01"); }, [](qzValue& v) { v.SetWideString(u"\xD83D\xDE00"); }, 1},
        {"wide equal", [](qzValue& v) { v.SetWideString(u"x"); }, [](qzValue& v) { v.SetWideString(u"x"); }, 0},
        {"bool false / true", [](qzValue& v) { v.SetBool(false); }, [](qzValue& v) { v.SetBool(true); }, -1},
        {"blob shorter first", [](qzValue& v) { v.SetBlob("\x01\x02", 2); }, [](qzValue& v) { v.SetBlob("\x01\x02\x00", 3); }, -1},
        {"blob unsigned bytes", [](qzValue& v) { v.SetBlob("\x80", 1); }, [](qzValue& v) { v.SetBlob("\x7F\xFF", 2); }, 1},
        {"blob equal", [](qzValue& v) { v.SetBlob("ab", 2); }, [](qzValue& v) { v.SetBlob("ab", 2); }, 0},
        {"empty / number", [](qzValue&) {}, [](qzValue& v) { v.SetInt32(5); }, 0},
        {"number / string", [](qzValue& v) { v.SetInt32(5); }, [](qzValue& v) { v.SetString("5"); }, -1},
        {"string / wide", [](qzValue& v) { v.SetString("a"); }, [](qzValue& v) { v.SetWideString(u"a"); }, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const qzValue a = Make(c.a), b = Make(c.b);
        EXPECT_EQ(qzValue::Compare(a, b), c.expected);
        EXPECT_EQ(qzValue::Compare(b, a), -c.expected);
    }
}

TEST(ValueTest, CompatibilityByKind)
{
    qzValue i, s, w, e;
    i.SetInt32(1);
    s.SetString("a");
    w.SetWideString(u"a");
    // A number suits another numeric kind even where the range is narrower, as with uint8, but it
    // does not suit bool.
    EXPECT_TRUE(qzValue::IsCompatible(qzValue::kDouble, i));
    EXPECT_TRUE(qzValue::IsCompatible(qzValue::kUInt8, i));
    EXPECT_FALSE(qzValue::IsCompatible(qzValue::kBool, i));
    EXPECT_FALSE(qzValue::IsCompatible(qzValue::kWideString, s));
    EXPECT_TRUE(qzValue::IsCompatible(qzValue::kWideString, w));
    // An empty value is compatible with nothing, not even with the empty kind. An unknown kind
    // such as 99 is refused as well.
    EXPECT_FALSE(qzValue::IsCompatible(qzValue::kEmpty, e));
    EXPECT_FALSE(qzValue::IsCompatible(qzValue::kInt32, e));
    EXPECT_FALSE(qzValue::IsCompatible(99, i));
}

using ValueMemoryTest = test::HookedTest;

TEST_F(ValueMemoryTest, BodiesGoBackAndAFailedAllocationLeavesAnEmptyValue)
{
    {
        qzValue a;
        a.SetWideString(u"text");
        qzValue b = a;
        a.SetBlob("xyz", 3);
        b.SetInt32(4);
        // Shows that the bodies really came through the hook; otherwise the zero balance below
        // would prove nothing.
        EXPECT_GT(hook->allocs, 0);
    }
    EXPECT_EQ(hook->Outstanding(), 0);

    qzValue v;
    v.SetInt32(1);
    hook->failAllocations = true;
    v.SetString("lost");
    // A failed set does not keep the old number: the value ends up empty.
    EXPECT_TRUE(v.IsEmpty());
    v.SetBlob(nullptr, 10);
    EXPECT_TRUE(v.IsEmpty());
    hook->failAllocations = false;
    // The balance is zero while v is still alive, so an empty value holds no allocation of its
    // own.
    EXPECT_EQ(hook->Outstanding(), 0);

    // Set from its own sole body, whose memory is overwritten once freed: the bytes are read first.
    hook->poisonFrees = true;
    v.SetWideString(u"second");
    // The view points into the body that this call replaces. Freeing that body before copying
    // would read the overwritten bytes and not "econd".
    v.SetWideString(v.WideStringView().substr(1));
    EXPECT_EQ(v.WideStringView(), u"econd");
    v.SetBlob(v.GetWideString(), 4);
    ASSERT_EQ(v.GetSize(), 4u);
    EXPECT_EQ(std::memcmp(v.GetBlob(), u"ec", 4), 0);
    v.SetString("narrow");
    // The same rule for narrow text: skipping two characters of "narrow" leaves "rrow".
    v.SetString(v.StringView().substr(2));
    EXPECT_EQ(v.StringView(), "rrow");
}

TEST(ValueTest, SharedBodyCopiedAndReleasedOnManyThreads)
{
    qzValue shared;
    shared.SetWideString(u"shared body");
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&shared] {
            for (int i = 0; i < 20000; ++i) {
                qzValue copy(shared);
                qzValue other;
                // Starts on the shared empty body and then takes a share of the text, so each
                // round adds two references to the text body and drops them again.
                other.Assign(copy);
                // "shared body" has 11 characters. Any other length means the body went away while
                // in use, and the process stops at once.
                if (other.WideStringView().size() != 11)
                    std::abort();
            }
        });
    for (auto& t : threads)
        t.join();
    // Read only after all threads have joined. With 8 threads of 20000 rounds, a single lost count
    // would leave something other than 1.
    EXPECT_EQ(shared.BodyRefCount(), 1);
}

}  // namespace
}  // namespace libqz
