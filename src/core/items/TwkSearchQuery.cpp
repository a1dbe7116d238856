#include "core/items/TwkSearchQuery.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>

#include "libqz/qzFormat.h"
#include "libqz/qzString.h"
#include "libqz/qzValue.h"
#include "platform/text/utf.h"
#include "platform/text/wildcard.h"
#include "platform/time/filetime.h"
#include "regex/Onig.h"
#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/items/TwkQueryInfo.h"
#include "core/base/TwkUtil_DateTime.h"

namespace twk {

namespace {

constexpr TwkSearchQueryOperatorRow kOperatorTable[kSearchQueryOperatorRows] = {
    {u"=", u"等価"},
    {u"!=", u"非等価"},
    {u"<=", u"以下"},
    {u"<", u"より小さい"},
    {u">=", u"以上"},
    {u">", u"より大きい"},
    {u"EQ", u"文字列等価"},
    {u"NEQ", u"文字列非等価"},
    {u"IEQ", u"文字列等価（小文字大文字を無視）"},
    {u"INEQ", u"文字列非等価（小文字大文字を無視）"},
    {u"FIND", u"文字列検索"},
    {u"IFIND", u"文字列検索（小文字大文字を無視）"},
    {u"LIKE", u"文字列ワイルドカード"},
    {u"ILIKE", u"文字列ワイルドカード（小文字大文字を無視）"},
    {u"REGEXP", u"文字列正規表現"},
    {u"IREGEXP", u"文字列正規表現（小文字大文字を無視）"},
    {u"(", u"グループ開始"},
    {u")", u"グループ終了"},
    {u"OR", u"論理和"},
};

// Words that a run starting with '<', '>' or an upper-case E, F, I, L, O, R may grow into.
constexpr std::array<std::u16string_view, 12> kScanKeywords = {
    u"<=", u">=", u"FIND", u"IFIND", u"LIKE", u"ILIKE", u"REGEXP", u"IREGEXP", u"EQ", u"IEQ", u"INEQ", u"OR"};

bool IsScanPrefix(std::u16string_view run)
{
    for (auto keyword : kScanKeywords)
        if (keyword.substr(0, run.size()) == run && keyword.size() >= run.size()) return true;
    return false;
}

std::vector<std::u16string> ScanWords(std::u16string_view text)
{
    std::vector<std::u16string> words;
    std::u16string current;
    auto close = [&] {
        if (!current.empty()) words.push_back(std::move(current));
        current.clear();
    };
    size_t i = 0;
    while (i < text.size()) {
        const char16_t c = text[i];
        if (c == u' ' || c == u'(' || c == u')' || c == u'=') {
            close();
            words.emplace_back(1, c);
            ++i;
        } else if (c == u'!') {
            if (i + 1 < text.size() && text[i + 1] == u'=') {
                close();
                words.emplace_back(u"!=");
                i += 2;
            } else {
                current += c;
                ++i;
            }
        } else if (c == u'"') {
            close();
            current += c;
            ++i;
            bool closed = false;
            while (i < text.size()) {
                const char16_t q = text[i++];
                if (q == u'\\') {
                    if (i < text.size()) current += text[i++];
                } else {
                    current += q;
                    if (q == u'"') {
                        closed = true;
                        break;
                    }
                }
            }
            // An unterminated quoted word stays the current word and is closed at the end.
            if (closed) close();
        } else if (c == u'<' || c == u'>' ||
                   (current.empty() && (c == u'E' || c == u'F' || c == u'I' || c == u'L' || c == u'O' || c == u'R'))) {
            close();
            size_t end = i + 1;
            while (end < text.size() && IsScanPrefix(text.substr(i, end + 1 - i))) ++end;
            words.emplace_back(text.substr(i, end - i));
            i = end;  // the character that broke the run is read again as ordinary input
        } else {
            current += c;
            ++i;
        }
    }
    close();
    return words;
}

int OperatorCode(std::u16string_view word)
{
    for (int code = 0; code < kSqOperatorCount; ++code)
        if (word == kOperatorTable[code].word) return code;
    return -1;
}

bool AllOf(std::u16string_view w, bool (*allowed)(char16_t, size_t))
{
    for (size_t i = 0; i < w.size(); ++i)
        if (!allowed(w[i], i)) return false;
    return true;
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

int HexDigit(char16_t c)
{
    if (IsDigit(c)) return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// Numbers in a query word are ASCII; from_chars reads them without the user's locale.
std::string Narrow(std::u16string_view w) { return std::string(w.begin(), w.end()); }

// Case folding of the comparisons: A-Z only, as in the C locale.
bool EqualNoCase(std::u16string_view a, std::u16string_view b) { return libqz::qzToLower(a) == libqz::qzToLower(b); }

std::atomic<TwkSearchQueryClock> g_clock{nullptr};

FILETIME Now()
{
    if (auto clock = g_clock.load()) return clock();
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    const uint64_t ticks = (static_cast<uint64_t>(ts.tv_sec) + platform::kFileTimeToUnixSeconds) * platform::kTicksPerSecond +
                           static_cast<uint64_t>(ts.tv_nsec) / 100;
    return platform::TicksToFileTime(ticks);
}

// Reads an optional sign and decimal digits from the start of text, as the C library's atoi does;
// no digits read as 0.
int ReadDecimal(std::u16string_view text)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    int64_t n = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        n = n * 10 + (text[i] - u'0');
        if (n > std::numeric_limits<int32_t>::max()) n = std::numeric_limits<int32_t>::max();
    }
    return static_cast<int>(negative ? -n : n);
}

}  // namespace

const TwkSearchQueryOperatorRow* SearchQueryOperatorTable() { return kOperatorTable; }

void SetSearchQueryClock(TwkSearchQueryClock clock) { g_clock.store(clock); }

// ---- values

TwkSearchQueryValue TwkSearchQueryValue::FromWord(std::u16string_view word)
{
    TwkSearchQueryValue v;
    v.word.assign(word);
    if (word.empty()) return v;
    if (word.front() == u'"') {
        v.kind = kText;
        v.text = libqz::qzUnquoteW(word);
        return v;
    }
    if (AllOf(word, [](char16_t c, size_t i) { return IsDigit(c) || (c == u'-' && i == 0); })) {
        // A lone "-" reads as 0, like the C library's conversion. Words beyond 32 bits keep their
        // value as 64-bit numbers, so sizes above 2 GB compare as written.
        const std::string s = Narrow(word);
        int64_t i64 = 0;
        const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), i64);
        if (s == "-" || (ec == std::errc() && ptr == s.data() + s.size())) {
            if (i64 >= std::numeric_limits<int32_t>::min() && i64 <= std::numeric_limits<int32_t>::max()) {
                v.kind = kInt32;
                v.number.i64 = i64;
            } else {
                v.kind = kInt64;
                v.number.i64 = i64;
            }
            return v;
        }
        uint64_t u64 = 0;
        const auto [uptr, uec] = std::from_chars(s.data(), s.data() + s.size(), u64);
        if (uec == std::errc() && uptr == s.data() + s.size()) {
            v.kind = kUInt64;
            v.number.u64 = u64;
            return v;
        }
        // Below the smallest 64-bit integer: read as a real by the next rule.
    }
    if (word.size() > 2 && word[0] == u'0' && (word[1] == u'x' || word[1] == u'X') &&
        AllOf(word.substr(2), [](char16_t c, size_t) { return HexDigit(c) >= 0; })) {
        // From the last digit backwards, each shifted 4 bits further; the shift wraps at 32 bits,
        // so a ninth digit adds into the low bits again.
        uint32_t n = 0;
        const std::u16string_view digits = word.substr(2);
        for (size_t k = 0; k < digits.size(); ++k)
            n += static_cast<uint32_t>(HexDigit(digits[digits.size() - 1 - k])) << ((4 * k) % 32);
        v.kind = kUInt32;
        v.number.u64 = n;
        return v;
    }
    if (AllOf(word, [](char16_t c, size_t i) { return IsDigit(c) || c == u'.' || (c == u'-' && i == 0); })) {
        // Stops at the second '.', like the C library's conversion; nothing readable is 0.
        const std::string s = Narrow(word);
        double d = 0;
        const char* begin = s.data();
        const char* end = s.data() + s.size();
        if (std::from_chars(begin, end, d).ec != std::errc()) d = 0;
        v.kind = kReal;
        v.number.real = d;
        return v;
    }
    v.kind = kText;
    v.text.assign(word);
    return v;
}

std::u16string TwkSearchQueryValue::AsText() const
{
    switch (kind) {
    case kText: return text;
    case kReal: return libqz::qzFormat(u"%lf", number.real);
    case kInt32: return libqz::qzFormat(u"%d", static_cast<int32_t>(number.i64));
    case kInt64: return libqz::qzFormat(u"%I64d", number.i64);
    case kUInt32: return libqz::qzFormat(u"%u", static_cast<uint32_t>(number.u64));
    case kUInt64: return libqz::qzFormat(u"%I64u", number.u64);
    default: return {};
    }
}

int64_t TwkSearchQueryValue::AsInt64() const
{
    switch (kind) {
    case kReal:
        if (std::isnan(number.real)) return 0;
        if (number.real >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
        if (number.real <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
        return static_cast<int64_t>(number.real);
    case kInt32:
    case kInt64: return number.i64;
    case kUInt32:
    case kUInt64: return static_cast<int64_t>(number.u64);
    default: return 0;
    }
}

double TwkSearchQueryValue::AsDouble() const
{
    switch (kind) {
    case kReal: return number.real;
    case kInt32:
    case kInt64: return static_cast<double>(number.i64);
    case kUInt32:
    case kUInt64: return static_cast<double>(number.u64);
    default: return 0;
    }
}

int32_t TwkSearchQueryValue::AsInt32() const
{
    if (kind == kReal) {
        if (std::isnan(number.real) || std::fabs(number.real) >= 2147483648.0) return 0;
        return static_cast<int32_t>(number.real);
    }
    return static_cast<int32_t>(static_cast<uint32_t>(AsInt64()));
}

// ---- parsing

namespace {

using Group = TwkSearchQueryExpressionGroup;

// Runs separated by OR separators become one OR group of the runs, so AND binds tighter than OR.
void Normalize(Group& group)
{
    bool separated = false;
    for (const auto& child : group.children) {
        ITwkSearchQueryExpression* node = nullptr;
        if (child->QueryClass("TwkSearchQueryExpressionGroup", &node) && static_cast<Group*>(node)->mode == Group::kOr)
            separated = true;
    }
    if (!separated) return;
    auto alternatives = std::make_shared<Group>(Group::kOr);
    for (auto& child : group.children) {
        ITwkSearchQueryExpression* node = nullptr;
        child->QueryClass("TwkSearchQueryExpressionGroup", &node);
        if (static_cast<Group*>(node)->mode != Group::kOr) alternatives->children.push_back(std::move(child));
    }
    group.children.clear();
    group.children.push_back(std::move(alternatives));
}

}  // namespace

TwkSearchQueryExpressionGroup::~TwkSearchQueryExpressionGroup()
{
    // Groups owned by nobody else are emptied before they go, so each is freed without children.
    std::vector<TwkSearchQueryNode> pending = std::move(children);
    while (!pending.empty()) {
        TwkSearchQueryNode node = std::move(pending.back());
        pending.pop_back();
        ITwkSearchQueryExpression* group = nullptr;
        if (node.use_count() == 1 && node->QueryClass("TwkSearchQueryExpressionGroup", &group)) {
            auto& grandchildren = static_cast<Group*>(group)->children;
            std::move(grandchildren.begin(), grandchildren.end(), std::back_inserter(pending));
            grandchildren.clear();
        }
    }
}

bool TwkSearchQueryExpressionGroup::Parse(const char16_t* text)
{
    if (!text) return false;
    return Parse(std::u16string_view(text));
}

bool TwkSearchQueryExpressionGroup::Parse(std::u16string_view text)
{
    auto root = std::make_shared<Group>(kAnd);
    auto firstRun = std::make_shared<Group>(kAnd);
    root->children.push_back(firstRun);
    // Groups and runs come in pairs: the bottom pair is the root and its current run.
    std::vector<Group*> stack{root.get(), firstRun.get()};
    auto pushRun = [&stack] {
        auto run = std::make_shared<Group>(kAnd);
        stack.back()->children.push_back(run);
        stack.push_back(run.get());
    };
    enum { kExpectName,
           kExpectOperator,
           kExpectValue } state = kExpectName;
    std::shared_ptr<TwkSearchQueryExpression> pending;

    for (const auto& word : ScanWords(text)) {
        if (word == u" ") continue;
        if (word == u"(") {
            // Each open group holds two entries of the stack, the root pair two more.
            if (stack.size() >= 2 * static_cast<size_t>(kMaxNesting) + 2) return false;
            auto group = std::make_shared<Group>(kAnd);
            stack.back()->children.push_back(group);
            stack.push_back(group.get());
            pushRun();
        } else if (word == u")") {
            if (stack.size() < 4) return false;  // no matching "("
            stack.pop_back();
            Normalize(*stack.back());
            stack.pop_back();
        } else if (word == u"OR") {
            stack.pop_back();
            stack.back()->children.push_back(std::make_shared<Group>(kOr));
            pushRun();
        } else if (const int code = OperatorCode(word); code >= 0) {
            if (state != kExpectOperator) return false;
            pending->op = code;
            state = kExpectValue;
        } else if (state == kExpectName) {
            pending = std::make_shared<TwkSearchQueryExpression>();
            pending->name = TwkSearchQueryValue::FromWord(word);
            if (pending->name.kind != TwkSearchQueryValue::kText) return false;
            state = kExpectOperator;
        } else if (state == kExpectValue) {
            pending->value = TwkSearchQueryValue::FromWord(word);
            stack.back()->children.push_back(std::move(pending));
            state = kExpectName;
        } else {
            return false;
        }
    }
    if (stack.size() != 2 || state != kExpectName) return false;
    Normalize(*root);
    mode = root->mode;
    children = std::move(root->children);
    return true;
}

std::u16string TwkSearchQueryExpressionGroup::ToString() const
{
    std::u16string text = u"{";
    for (size_t i = 0; i < children.size(); ++i) {
        if (i) text += mode == kOr ? u" | " : u" & ";
        text += children[i]->ToString();
    }
    text += u"}";
    return text;
}

bool TwkSearchQueryExpressionGroup::QueryClass(std::string_view className, ITwkSearchQueryExpression** out)
{
    if (className != "TwkSearchQueryExpressionGroup") return false;
    if (out) *out = this;
    return true;
}

bool TwkSearchQueryExpressionGroup::HasEmptyAlternative() const
{
    for (const auto& child : children) {
        ITwkSearchQueryExpression* node = nullptr;
        if (!child->QueryClass("TwkSearchQueryExpressionGroup", &node)) continue;
        const auto* group = static_cast<const Group*>(node);
        if (mode == kOr && group->children.empty()) return true;
        if (group->HasEmptyAlternative()) return true;
    }
    return false;
}

HRESULT TwkSearchQueryExpressionGroup::Eval(TwkSearchQueryContext& context) const
{
    if (mode == kAnd) {
        for (const auto& child : children) {
            const HRESULT r = child->Eval(context);
            if (r == 1 || IsQueryInfoPending(r)) return r;
        }
        return 0;
    }
    if (mode == kOr) {
        HRESULT pendingCode = 1;
        for (const auto& child : children) {
            const HRESULT r = child->Eval(context);
            if (r == 0) return 0;
            if (IsQueryInfoPending(r)) pendingCode = r;
        }
        return pendingCode;
    }
    return 0;
}

// ---- comparisons

namespace {

enum class DateField { kYear,
                       kMonth,
                       kDay,
                       kDayOfWeek,
                       kHour,
                       kMinute,
                       kSecond };

struct DateStep {
    DateField field;
    bool set;  // "=N" rather than an offset
    int n;
};

struct DateName {
    std::u16string_view name;
    DateField field;
    bool canSet;
    bool canOffset;
};

constexpr DateName kDateNames[] = {
    {u"today.year", DateField::kYear, true, true},
    {u"time.year", DateField::kYear, true, true},
    {u"today.month", DateField::kMonth, true, true},
    {u"time.month", DateField::kMonth, true, true},
    {u"today.day", DateField::kDay, true, true},
    {u"time.day", DateField::kDay, true, true},
    {u"today.dayofweek", DateField::kDayOfWeek, true, false},
    {u"time.dayofweek", DateField::kDayOfWeek, true, false},
    {u"now.hour", DateField::kHour, false, true},
    {u"time.hour", DateField::kHour, false, true},
    {u"now.minute", DateField::kMinute, false, true},
    {u"time.minute", DateField::kMinute, false, true},
    {u"now.second", DateField::kSecond, false, true},
    {u"time.second", DateField::kSecond, false, true},
};

std::vector<std::u16string_view> SplitBlanks(std::u16string_view text)
{
    std::vector<std::u16string_view> words;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t end = std::min(text.find(u' ', pos), text.size());
        if (end > pos) words.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return words;
}

// Sunday 0 to Saturday 6; -1 when the fields name no real day.
int Weekday(const SYSTEMTIME& t)
{
    FILETIME ft{};
    SYSTEMTIME filled{};
    if (!platform::SystemTimeToFileTime(t, &ft) || !platform::FileTimeToSystemTime(ft, &filled)) return -1;
    return filled.wDayOfWeek;
}

void ClearTimeOfDay(SYSTEMTIME& t) { t.wHour = t.wMinute = t.wSecond = 0; }

// Calendar arithmetic on local time: the fields as a local moment, plus seconds, back to local
// fields with milliseconds 0. False when the fields name no real moment.
bool AddLocalSeconds(SYSTEMTIME& t, int64_t seconds)
{
    FILETIME local{}, utc{}, movedLocal{};
    SYSTEMTIME moved{};
    if (!platform::SystemTimeToFileTime(t, &local) || !platform::LocalFileTimeToFileTime(local, &utc)) return false;
    const int64_t ticks = static_cast<int64_t>(platform::FileTimeToTicks(utc)) + seconds * int64_t{platform::kTicksPerSecond};
    if (ticks < 0) return false;
    if (!platform::FileTimeToLocalFileTime(platform::TicksToFileTime(static_cast<uint64_t>(ticks)), &movedLocal) ||
        !platform::FileTimeToSystemTime(movedLocal, &moved))
        return false;
    moved.wMilliseconds = 0;
    t = moved;
    return true;
}

void MoveMonths(SYSTEMTIME& t, int n)
{
    int year = t.wYear, month = t.wMonth;
    if (n >= 0) {
        while (month + n > 12) {
            n -= 13 - month;
            ++year;
            month = 1;
        }
        month += n;
    } else {
        int back = -n;
        while (month <= back) {
            back -= month;
            --year;
            month = 12;
        }
        month -= back;
    }
    t.wYear = static_cast<uint16_t>(year);
    t.wMonth = static_cast<uint16_t>(month);
}

bool ApplyStep(SYSTEMTIME& t, const DateStep& step)
{
    switch (step.field) {
    case DateField::kYear:
        if (step.set) {
            t.wYear = static_cast<uint16_t>(step.n);
        } else {
            t.wYear = static_cast<uint16_t>(t.wYear + step.n);
            ClearTimeOfDay(t);
        }
        return true;
    case DateField::kMonth:
        if (step.set) {
            t.wMonth = static_cast<uint16_t>(step.n);
            t.wDay = 1;
        } else {
            MoveMonths(t, step.n);
        }
        ClearTimeOfDay(t);
        return true;
    case DateField::kDay:
        if (step.set) {
            t.wDay = static_cast<uint16_t>(step.n);
            ClearTimeOfDay(t);
            return true;
        }
        return AddLocalSeconds(t, int64_t{step.n} * 86400);
    case DateField::kDayOfWeek: {
        const int weekday = Weekday(t);
        if (weekday < 0) return false;
        if (!AddLocalSeconds(t, -int64_t{weekday - step.n} * 86400)) return false;
        ClearTimeOfDay(t);
        return true;
    }
    case DateField::kHour: return AddLocalSeconds(t, int64_t{step.n} * 3600);
    case DateField::kMinute: return AddLocalSeconds(t, int64_t{step.n} * 60);
    case DateField::kSecond: return AddLocalSeconds(t, step.n);
    }
    return false;
}

HRESULT CompareOrdered(int order, int32_t op)
{
    bool holds = false;
    switch (op) {
    case kSqOpEqual: holds = order == 0; break;
    case kSqOpNotEqual: holds = order != 0; break;
    case kSqOpLessOrEqual: holds = order <= 0; break;
    case kSqOpLess: holds = order < 0; break;
    case kSqOpGreaterOrEqual: holds = order >= 0; break;
    case kSqOpGreater: holds = order > 0; break;
    default: break;
    }
    return holds ? 0 : 1;
}

template <typename T>
int Order(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

struct TwkSearchQueryExpression::Prepared {
    // REGEXP / IREGEXP
    std::unique_ptr<libtwk_onig::Pattern> pattern;
    // Dates: an absolute date text, or date words read once.
    bool dateValid = false;
    bool dateAbsolute = false;
    FILETIME absolute{};
    bool today = false;  // the single word "today"
    std::vector<DateStep> steps;
};

TwkSearchQueryExpression::TwkSearchQueryExpression() = default;
TwkSearchQueryExpression::~TwkSearchQueryExpression() = default;

const TwkSearchQueryExpression::Prepared& TwkSearchQueryExpression::Prepare() const
{
    std::call_once(prepareOnce_, [this] {
        auto p = std::make_unique<Prepared>();
        const std::u16string text = value.AsText();
        if (op == kSqOpRegexp || op == kSqOpIRegexp) {
            p->pattern = std::make_unique<libtwk_onig::Pattern>(
                text, op == kSqOpIRegexp ? libtwk_onig::kOptionIgnoreCase : libtwk_onig::kOptionNone);
            if (!p->pattern->IsCompiled())
                LogMsg(u"error:TwkSearchQueryExpression.Eval: bad pattern[%s]", text);
        }
        if (op <= kSqOpGreater) {
            // A date text is read once per node: its words cannot change between items, and a bad
            // word is reported once instead of once per item.
            if (util::ParseDateTime(text, &p->absolute)) {
                p->dateAbsolute = p->dateValid = true;
            } else {
                const auto words = SplitBlanks(text);
                p->dateValid = !words.empty();
                if (words.size() == 1) p->today = words[0] == u"today";
                for (size_t i = 0; p->dateValid && words.size() >= 2 && i + 1 < words.size(); i += 2) {
                    const DateName* entry = nullptr;
                    for (const auto& n : kDateNames)
                        if (n.name == words[i]) entry = &n;
                    const std::u16string_view arg = words[i + 1];
                    const bool set = arg.front() == u'=';
                    const int n = ReadDecimal(set ? arg.substr(1) : arg);
                    if (!entry || (set && !entry->canSet) || (!set && (!entry->canOffset || n == 0))) {
                        LogMsg(u"error:file[%s] line[%d]", std::u16string(u"" __FILE__), __LINE__);
                        p->dateValid = false;
                        break;
                    }
                    p->steps.push_back({entry->field, set, n});
                }
            }
        }
        prepared_ = std::move(p);
    });
    return *prepared_;
}

HRESULT TwkSearchQueryExpression::CompareText(std::u16string_view itemText) const
{
    const std::u16string query = value.AsText();
    bool holds = false;
    switch (op) {
    case kSqOpEqual:
    case kSqOpTextEqual: holds = itemText == query; break;
    case kSqOpNotEqual:
    case kSqOpTextNotEqual: holds = itemText != query; break;
    case kSqOpTextIEqual: holds = EqualNoCase(itemText, query); break;
    case kSqOpTextINotEqual: holds = !EqualNoCase(itemText, query); break;
    case kSqOpFind: holds = itemText.find(query) != std::u16string_view::npos; break;
    case kSqOpIFind: holds = libqz::qzToLower(itemText).find(libqz::qzToLower(query)) != std::u16string::npos; break;
    case kSqOpLike: holds = platform::PathMatchSpec(itemText, query); break;
    case kSqOpILike: holds = platform::PathMatchSpec(libqz::qzToLower(itemText), libqz::qzToLower(query)); break;
    case kSqOpRegexp:
    case kSqOpIRegexp: {
        const auto& pattern = Prepare().pattern;
        if (!pattern || !pattern->IsCompiled()) break;
        auto matcher = pattern->CreateMatcher(itemText);
        holds = matcher && matcher->Find();
        break;
    }
    default: break;
    }
    return holds ? 0 : 1;
}

HRESULT TwkSearchQueryExpression::CompareDate(const FILETIME& itemTime) const
{
    const Prepared& p = Prepare();
    if (!p.dateValid) return 1;
    FILETIME queryTime = p.absolute;
    if (!p.dateAbsolute) {
        FILETIME local{};
        SYSTEMTIME t{};
        if (!platform::FileTimeToLocalFileTime(Now(), &local) || !platform::FileTimeToSystemTime(local, &t)) return 1;
        if (p.today) ClearTimeOfDay(t);
        for (const auto& step : p.steps)
            if (!ApplyStep(t, step)) return 1;
        if (!util::LocalSystemTimeToFileTime(t, &queryTime)) return 1;
    }
    return CompareOrdered(Order(platform::FileTimeToTicks(itemTime), platform::FileTimeToTicks(queryTime)), op);
}

HRESULT TwkSearchQueryExpression::Eval(TwkSearchQueryContext& context) const
{
    using libqz::qzValue;
    if (name.kind != TwkSearchQueryValue::kText || value.kind == TwkSearchQueryValue::kNone) return E_FAIL;
    const std::u16string key = name.text.size() >= 2 ? name.text.substr(2) : std::u16string();

    TwkQueryInfo query;
    query.QueryInfoWithFlags(key, 0, context.item);
    if (query.IsPending()) {
        LogMsg(u"debug:TwkSearchQueryExpression.Eval: Incomplete. qname[%s]", key);
        context.pendingKey = key;
        return query.result;
    }
    const qzValue& v = query.value;
    switch (v.GetKind()) {
    case qzValue::kEmpty: return 1;
    case qzValue::kInt8:
    case qzValue::kInt16:
    case qzValue::kInt32:
    case qzValue::kInt64:
        return CompareOrdered(Order(static_cast<int64_t>(v.ToUInt64()), value.AsInt64()), op);
    case qzValue::kUInt8:
    case qzValue::kUInt16:
    case qzValue::kUInt32:
    case qzValue::kUInt64:
        return CompareOrdered(Order(v.ToUInt64(), static_cast<uint64_t>(value.AsInt64())), op);
    case qzValue::kFloat:
    case qzValue::kDouble: {
        const double a = v.ToDouble(), b = value.AsDouble();
        if (op == kSqOpEqual) return std::fabs(a - b) < DBL_EPSILON ? 0 : 1;
        if (op == kSqOpNotEqual) return std::fabs(a - b) < DBL_EPSILON ? 1 : 0;
        if (std::isnan(a) || std::isnan(b)) return 1;
        return CompareOrdered(Order(a, b), op);
    }
    case qzValue::kString: return CompareText(platform::Utf8ToUtf16(v.StringView()));
    case qzValue::kWideString: return CompareText(v.WideStringView());
    case qzValue::kBool: return CompareOrdered(Order(v.ToBool() ? 1 : 0, value.AsInt32()), op);
    case qzValue::kBlob: {
        // Only a blob that holds a whole file time can be read as one.
        if (v.GetSize() < 8 || op > kSqOpGreater) return 1;
        const uint8_t* b = v.GetBlob();
        FILETIME ft;
        ft.dwLowDateTime = static_cast<DWORD>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24);
        ft.dwHighDateTime = static_cast<DWORD>(b[4] | b[5] << 8 | b[6] << 16 | static_cast<uint32_t>(b[7]) << 24);
        return CompareDate(ft);
    }
    default: return 1;
    }
}

std::u16string TwkSearchQueryExpression::ToString() const
{
    std::u16string text = name.kind == TwkSearchQueryValue::kNone ? u"nil " : name.word + u" ";
    if (op >= 0 && op < kSqOperatorCount) {
        text += kOperatorTable[op].word;
        text += u' ';
    }
    text += value.kind == TwkSearchQueryValue::kNone ? std::u16string(u"nil") : value.word;
    return text;
}

bool TwkSearchQueryExpression::QueryClass(std::string_view className, ITwkSearchQueryExpression** out)
{
    if (className != "TwkSearchQueryExpression") return false;
    if (out) *out = this;
    return true;
}

}  // namespace twk
