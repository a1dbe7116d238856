// The rename steps as pure functions of their fields and the name: the extension rule, every step
// kind over its edge cases in one table, the numbering counter across calls, and negative fields
// that must never reach into the extension.

#include "ui/job/TwkRenameAlgo.h"

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "libqz/qzRefPtr.h"
#include "platform/text/utf.h"

namespace {

using libqz::qzAdopt;
using libqz::qzRefPtr;
using twk::TwkXRenameAlgo;

// Builds rename steps through small factories, applies them to names and compares the resulting
// strings, without a dialog or a file. Callers hold a step by the interface TwkXRenameAlgo; the
// concrete classes are named in the factories and where the ids are checked. Most checks use a
// fresh step for one name, while the counter test keeps one step over several names, because the
// running number lives in the step object. Names are UTF-16 inside the steps and are turned into
// UTF-8 where a failure has to be readable.
std::string N(const std::u16string& s) { return platform::Utf16ToUtf8(s); }

// Fields are filled in before the first Apply. qzAdopt takes over the reference the new object
// comes with, so the step goes away with the last qzRefPtr and no test releases it by hand.
qzRefPtr<TwkXRenameAlgo> Replace(std::u16string find, std::u16string replacement, bool ignoreCase, bool regex)
{
    auto step = qzAdopt(QZ_NEW(twk::TwkRenameReplace));
    step->find = std::move(find);
    step->replacement = std::move(replacement);
    step->ignoreCase = ignoreCase;
    step->regex = regex;
    return step;
}

// The meaning of `number` depends on `kind`. For kinds 0 and 1 it is the first value of the
// counter, with `step` added after each name; for kind 2 it is the place where `text` goes, and
// negative values count back from the end of the base name. Insert(2, u"X", -2) turns "abcdef.txt"
// into "abcdXef.txt".
qzRefPtr<TwkXRenameAlgo> Insert(int32_t kind, std::u16string text, int32_t number, int32_t step = 0, int32_t digits = 1)
{
    auto s = qzAdopt(QZ_NEW(twk::TwkRenameInsert));
    s->kind = kind;
    s->text = std::move(text);
    s->number = number;
    s->step = step;
    s->digits = digits;
    return s;
}

qzRefPtr<TwkXRenameAlgo> Convert83() { return qzAdopt(QZ_NEW(twk::TwkRenameConvert83)); }

qzRefPtr<TwkXRenameAlgo> Format(std::u16string format)
{
    auto step = qzAdopt(QZ_NEW(twk::TwkRenameConvertFormat));
    step->format = std::move(format);
    return step;
}

// Kinds 0 and 1 take `count` characters from the head or the tail of the base name, and kind 2
// takes them from `position`. Kinds 3 to 9 look for a pattern and work with both left at 0, so a
// zero count stops the first three kinds but not those.
qzRefPtr<TwkXRenameAlgo> Remove(int32_t kind, int32_t position = 0, int32_t count = 0)
{
    auto step = qzAdopt(QZ_NEW(twk::TwkRenameRemove));
    step->kind = kind;
    step->position = position;
    step->count = count;
    return step;
}

// Apply edits its argument in place, so the name comes in by value and the caller's string stays
// as it was. The step itself may change: a second call on the same numbering step gives the next
// number.
std::u16string Applied(TwkXRenameAlgo* step, std::u16string name)
{
    step->Apply(name);
    return name;
}

TEST(TwkRenameAlgo, ExtensionRule)
{
    struct Case {
        std::u16string name;
        // Index of the dot that opens the extension, or the length of the name when there is none:
        // "README" gives 6, "archive.tar.gz" gives 11 because the last dot decides.
        size_t pos;
    };
    const Case cases[] = {
        {u"my file. old", 12},  // a blank after the last dot: no extension
        {u".profile", 0},       // its only dot first: all extension
        {u"archive.tar.gz", 11},
        {u"README", 6},
        {u"a.", 1},
        {u"a b.txt", 3},  // a blank before the dot does not matter
        {u"x.y z.txt", 5},
        {u"a\\b.c", 3},  // a backslash is an ordinary character
        {u"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(twk::RenameExtensionPos(c.name), c.pos) << N(c.name);
}

TEST(TwkRenameAlgo, EdgeCaseTable)
{
    using Make = std::function<qzRefPtr<TwkXRenameAlgo>()>;
    // `make` is a function rather than a finished step, so a row builds its own step when its turn
    // comes and no counter runs on from one row to the next.
    struct Case {
        const char* what;
        Make make;
        std::u16string in;
        std::u16string out;
    };
    // 300 characters are already more than the 255 bytes a file name may have. Doubled to 600 they
    // must come back whole: the step does not limit the length.
    const std::u16string longBase(300, u'n');
    // Rows worth tracing: 8.3 cuts the base to 8 characters and the extension to a dot and 3, so
    // "archive.tar" + ".gz" becomes "archive." + ".gz". Kind 2 removal at position 6 of the
    // six-character base "abcdef" takes the first two characters, not none. Kinds 4 and 5 drop the
    // first numbered group and leave the second. Plain replacement also reaches the extension,
    // "memo.mov" to "meX.Xv", while a regex replaces its first match.
    const std::vector<Case> cases = {
        {"replace plain", [] { return Replace(u"a", u"b", false, false); }, u"aaa.txt", u"bbb.txt"},
        {"replace plain into the extension", [] { return Replace(u"mo", u"X", false, false); }, u"memo.mov", u"meX.Xv"},
        {"replace inserted text not scanned again", [] { return Replace(u"a", u"aa", false, false); }, u"aXa", u"aaXaa"},
        {"replace case-insensitive", [] { return Replace(u"b", u"x", true, false); }, u"ABCabc", u"AxCaxc"},
        {"replace case-insensitive leaves full-width", [] { return Replace(u"ａ", u"x", true, false); }, u"Ａａ", u"Ａx"},
        {"replace empty find plain", [] { return Replace(u"", u"x", false, false); }, u"abc.txt", u"abc.txt"},
        {"replace empty find no case", [] { return Replace(u"", u"x", true, false); }, u"abc.txt", u"abc.txt"},
        {"replace on an empty name", [] { return Replace(u"a", u"x", false, false); }, u"", u""},
        {"regex first match only", [] { return Replace(u"a", u"b", false, true); }, u"aaa.txt", u"baa.txt"},
        {"regex group", [] { return Replace(u"(\\d+)", u"[$1]", false, true); }, u"file12.txt", u"file[12].txt"},
        {"regex ignore case", [] { return Replace(u"B", u"x", true, true); }, u"abc", u"axc"},
        {"regex case sensitive", [] { return Replace(u"B", u"x", false, true); }, u"abc", u"abc"},
        {"regex that does not compile", [] { return Replace(u"(", u"x", false, true); }, u"a(b", u"a(b"},
        {"regex without a match", [] { return Replace(u"z", u"x", false, true); }, u"abc", u"abc"},
        {"regex case escape", [] { return Replace(u"(abc)", u"\\U$1", false, true); }, u"abc.txt", u"ABC.txt"},
        {"insert kind 0", [] { return Insert(0, u"img", 1, 1, 3); }, u"a.jpg", u"img001.jpg"},
        {"insert kind 0 number wider than digits", [] { return Insert(0, u"img", 1000, 1, 3); }, u"a.jpg", u"img1000.jpg"},
        {"insert kind 0 negative", [] { return Insert(0, u"img", -5, 1, 3); }, u"a.jpg", u"img-005.jpg"},
        {"insert kind 0 zero with no digits", [] { return Insert(0, u"img", 0, 1, 0); }, u"a.jpg", u"img.jpg"},
        {"insert kind 0 drops the base name", [] { return Insert(0, u"", 7, 0, 1); }, u"my file. old", u"7"},
        {"insert kind 1", [] { return Insert(1, u"img", 1, 1, 3); }, u"a.jpg", u"001img.jpg"},
        {"insert kind 2 at 2", [] { return Insert(2, u"X", 2); }, u"abcdef.txt", u"abXcdef.txt"},
        {"insert kind 2 at the end", [] { return Insert(2, u"X", 6); }, u"abcdef.txt", u"abcdefX.txt"},
        {"insert kind 2 past the end", [] { return Insert(2, u"X", 100); }, u"abcdef.txt", u"abcdefX.txt"},
        {"insert kind 2 from the end", [] { return Insert(2, u"X", -2); }, u"abcdef.txt", u"abcdXef.txt"},
        {"insert kind 2 far from the end", [] { return Insert(2, u"X", -100); }, u"abcdef.txt", u"Xabcdef.txt"},
        {"insert kind 2 all extension", [] { return Insert(2, u"X", 3); }, u".profile", u"X.profile"},
        {"8.3 long", [] { return Convert83(); }, u"LongFileName.html", u"LongFile.htm"},
        {"8.3 no extension", [] { return Convert83(); }, u"README", u"README"},
        {"8.3 two dots", [] { return Convert83(); }, u"archive.tar.gz", u"archive..gz"},
        {"8.3 all extension", [] { return Convert83(); }, u".profile", u".pro"},
        {"8.3 blank after the dot", [] { return Convert83(); }, u"my file. old", u"my file."},
        {"format base and extension", [] { return Format(u"$X_old$E"); }, u"a.txt", u"a_old.txt"},
        {"format without an extension", [] { return Format(u"$X_old$E"); }, u"a", u"a_old"},
        {"format whole name", [] { return Format(u"[$F]"); }, u"a.txt", u"[a.txt]"},
        {"format dollar", [] { return Format(u"$$"); }, u"a.txt", u"$"},
        {"format lower-case letter", [] { return Format(u"$f"); }, u"a.txt", u"f"},
        {"format dollar at the end", [] { return Format(u"100$"); }, u"a.txt", u"100"},
        {"format is never cut", [&] { return Format(u"$X$X"); }, longBase, longBase + longBase},
        {"remove kind 0", [] { return Remove(0, 0, 3); }, u"abcdef.txt", u"def.txt"},
        {"remove kind 0 whole base", [] { return Remove(0, 0, 10); }, u"abcdef.txt", u".txt"},
        {"remove kind 0 no extension", [] { return Remove(0, 0, 10); }, u"abcdef", u""},
        {"remove kind 1", [] { return Remove(1, 0, 2); }, u"abcdef.txt", u"abcd.txt"},
        {"remove kind 1 more than the base", [] { return Remove(1, 0, 20); }, u"abcdef.txt", u".txt"},
        {"remove kind 2", [] { return Remove(2, 1, 2); }, u"abcdef.txt", u"adef.txt"},
        {"remove kind 2 to the end of the base", [] { return Remove(2, 5, 9); }, u"abcdef.txt", u"abcde.txt"},
        {"remove kind 2 start beyond the base", [] { return Remove(2, 6, 2); }, u"abcdef.txt", u"cdef.txt"},
        {"remove kind 3", [] { return Remove(3); }, u"\u3000 a b.txt \u3000", u"a b.txt"},
        {"remove kind 3 keeps a tab", [] { return Remove(3); }, u"\ta.txt ", u"\ta.txt"},
        {"remove kind 3 blanks only", [] { return Remove(3); }, u" \u3000 ", u""},
        {"remove kind 4", [] { return Remove(4); }, u"photo[12][3].jpg", u"photo[3].jpg"},
        {"remove kind 4 full-width", [] { return Remove(4); }, u"photo［１２］.jpg", u"photo.jpg"},
        {"remove kind 4 no digits", [] { return Remove(4); }, u"photo[x].jpg", u"photo[x].jpg"},
        {"remove kind 5", [] { return Remove(5); }, u"photo(12)(3).jpg", u"photo(3).jpg"},
        {"remove kind 5 mixed widths", [] { return Remove(5); }, u"photo（１2)x.jpg", u"photox.jpg"},
        {"remove kind 6", [] { return Remove(6); }, u"[abc] name [x].txt", u" name [x].txt"},
        {"remove kind 6 full-width inside", [] { return Remove(6); }, u"[a］b]c.txt", u"c.txt"},
        {"remove kind 7", [] { return Remove(7); }, u"a(b c)d.txt", u"ad.txt"},
        {"remove kind 8", [] { return Remove(8); }, u"「題」本文.txt", u"本文.txt"},
        {"remove kind 9", [] { return Remove(9); }, u"【新】本文.txt", u"本文.txt"},
        {"remove unknown kind", [] { return Remove(10, 0, 3); }, u"abc.txt", u"abc.txt"},
    };
    for (const Case& c : cases) {
        const qzRefPtr<TwkXRenameAlgo> step = c.make();
        EXPECT_EQ(N(Applied(step.get(), c.in)), N(c.out)) << c.what;
    }
}

TEST(TwkRenameAlgo, TheCounterAdvancesWithEachName)
{
    struct Case {
        // `in` and `out` run in parallel: out[i] is what the i-th call on the same step must give.
        int32_t kind, start, step, digits;
        std::vector<std::u16string> in, out;
    };
    // Padding counts digits without the sign: INT_MIN has ten digits, so 12 adds two zeros after
    // the minus. With 0 digits the value 0 prints as nothing, which is why -1, 0, 1 give "img-1",
    // "img", "img1".
    const Case cases[] = {
        {0, 1, 1, 3, {u"a.jpg", u"b.jpg", u"c"}, {u"img001.jpg", u"img002.jpg", u"img003"}},
        {0, -5, 0, 0, {u"a.jpg", u"b.jpg"}, {u"img-5.jpg", u"img-5.jpg"}},  // step 0: one number for all
        {0, -1, 1, 0, {u"a", u"b", u"c"}, {u"img-1", u"img", u"img1"}},     // 0 with no digits prints nothing
        {1, 9, -3, 2, {u"a.x", u"b.x", u"c.x", u"d.x"}, {u"09img.x", u"06img.x", u"03img.x", u"00img.x"}},
        {0, INT_MAX, 1, 1, {u"a", u"b"}, {u"img2147483647", u"img-2147483648"}},  // wraps, never fails
        {0, INT_MIN, 0, 12, {u"a"}, {u"img-002147483648"}},
        {0, 7, 1, -3, {u"a", u"b"}, {u"img7", u"img8"}},  // negative digits: as if none were given
    };
    for (const Case& c : cases) {
        // Created once per row of the table, outside the loop over the names; a new step for each
        // name would start again at `start` and hide the counting.
        const qzRefPtr<TwkXRenameAlgo> step = Insert(c.kind, u"img", c.start, c.step, c.digits);
        std::vector<std::u16string> out;
        for (const std::u16string& name : c.in) out.push_back(Applied(step.get(), name));
        EXPECT_EQ(out, c.out) << "start " << c.start << " step " << c.step << " digits " << c.digits;
    }
}

TEST(TwkRenameAlgo, NegativeFieldsNeverReachIntoTheExtension)
{
    // Six names under 3 kinds, 9 positions and 8 counts give 1296 combinations. ".profile" is all
    // extension, so nothing of it may go, whereas "my file. old" and the empty name have no
    // extension to protect.
    const std::u16string names[] = {u"abcdef.txt", u"ab.tar.gz", u".profile", u"my file. old", u"", u"x.y"};
    for (const int32_t kind : {0, 1, 2}) {
        for (const int32_t position : {INT_MIN, -100, -3, -1, 0, 1, 3, 100, INT_MAX}) {
            for (const int32_t count : {INT_MIN, -5, -1, 0, 1, 2, 50, INT_MAX}) {
                for (const std::u16string& name : names) {
                    const size_t ext = twk::RenameExtensionPos(name);
                    const std::u16string out = Applied(Remove(kind, position, count).get(), name);
                    // Must be fatal: with a result shorter than the extension, the unsigned
                    // subtraction on the next line would wrap and substr would throw instead of
                    // reporting the failing case.
                    ASSERT_GE(out.size(), name.size() - ext);
                    EXPECT_EQ(out.substr(out.size() - (name.size() - ext)), name.substr(ext))
                        << kind << " " << position << " " << count << " " << N(name);
                    // A zero or negative count removes nothing, whatever the position.
                    if (count <= 0) EXPECT_EQ(out, name);
                }
            }
        }
    }
    // Places before the start of the name are clamped to it, as the table shows for -100, so the
    // extension stays last.
    for (const int32_t position : {INT_MIN, -100, -1}) {
        const std::u16string out = Applied(Insert(2, u"X", position).get(), u"abc.txt");
        EXPECT_TRUE(out.ends_with(u".txt")) << position;
    }
}

TEST(TwkRenameAlgo, StepsAnswerTheirOwnIdThenTheInterface)
{
    // Parallel to `ids` below; the index is what ties a step to its class id, so both lists need
    // the same order.
    const qzRefPtr<TwkXRenameAlgo> steps[] = {Replace(u"", u"", false, false), Insert(0, u"", 0), Convert83(),
                                              Format(u""), Remove(0)};
    const libqz::qzGuid ids[] = {twk::TwkRenameReplace::kId, twk::TwkRenameInsert::kId, twk::TwkRenameConvert83::kId,
                                 twk::TwkRenameConvertFormat::kId, twk::TwkRenameRemove::kId};
    for (size_t i = 0; i < 5; ++i) {
        // One object must answer to its class id, to the step interface and to the root interface.
        for (const libqz::qzGuid& id : {ids[i], TwkXRenameAlgo::kId, twk::TwkXUnknown::kId}) {
            void* out = nullptr;
            ASSERT_EQ(steps[i]->QueryInterface(id, &out), S_OK) << i;
            // A successful query hands out a counted reference; without this Release the step
            // would never be freed.
            static_cast<libqz::qzXUnknown*>(out)->Release();
        }
        void* other = nullptr;
        // Asks for the id of the next class, wrapping from the last to the first: (4 + 1) % 5 = 0.
        // A step that accepted it would let a caller cast it to the wrong class.
        EXPECT_EQ(steps[i]->QueryInterface(ids[(i + 1) % 5], &other), E_NOINTERFACE) << i;
    }
}

}  // namespace
