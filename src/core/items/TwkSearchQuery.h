#pragma once
// The search-query language: the one text form of conditions on items (a view's filter text, saved
// filters, smart tags). A query is a run of comparisons `name operator value` that must all hold,
// "OR" separates alternatives (AND binds tighter), parentheses group:
//
//     $.File.Size > 1000 $.File.Name ILIKE "*.jpg;*.png" OR ( $.File.Tag FIND work )
//
// Parse turns the text into a tree of groups and comparisons; the tree is read-only afterwards and
// may be evaluated for many items on several threads at once, each evaluation with its own context.
// Evaluation never starts background work: a value that is still being computed makes it answer a
// pending code with the key it waits for, and the caller asks for that key and evaluates again.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/win_types.h"

class QMenu;

namespace libtwk_onig {
class Pattern;
}

namespace twk {

class TwkXItem;

// Operator codes as stored in a comparison.
enum TwkSearchQueryOperator : int32_t {
    kSqOpEqual = 0,           // =
    kSqOpNotEqual = 1,        // !=
    kSqOpLessOrEqual = 2,     // <=
    kSqOpLess = 3,            // <
    kSqOpGreaterOrEqual = 4,  // >=
    kSqOpGreater = 5,         // >
    kSqOpTextEqual = 6,       // EQ
    kSqOpTextNotEqual = 7,    // NEQ
    kSqOpTextIEqual = 8,      // IEQ
    kSqOpTextINotEqual = 9,   // INEQ
    kSqOpFind = 10,           // FIND
    kSqOpIFind = 11,          // IFIND
    kSqOpLike = 12,           // LIKE
    kSqOpILike = 13,          // ILIKE
    kSqOpRegexp = 14,         // REGEXP
    kSqOpIRegexp = 15,        // IREGEXP
    kSqOperatorCount = 16,
};

// One row of the operator table: the word of the query text and the operator menu's description.
// The 16 operators in code order, then "(", ")" and "OR".
struct TwkSearchQueryOperatorRow {
    const char16_t* word;
    const char16_t* description;
};
inline constexpr size_t kSearchQueryOperatorRows = 19;
const TwkSearchQueryOperatorRow* SearchQueryOperatorTable();

// The typed value of one word of a query. The word is kept exactly as written (quotes included).
class TwkSearchQueryValue {
public:
    enum Kind : int32_t { kNone = 0,
                          kText = 1,
                          kReal = 2,
                          kInt32 = 3,
                          kInt64 = 4,
                          kUInt32 = 5,
                          kUInt64 = 6 };

    TwkSearchQueryValue() = default;
    // The typed value of a word as the parser reads it.
    static TwkSearchQueryValue FromWord(std::u16string_view word);

    Kind kind = kNone;
    std::u16string word;  // as written
    std::u16string text;  // kind 1: the text (unquoted)
    union {
        double real;
        int64_t i64;
        uint64_t u64;
    } number{};

    // The conversions comparisons use.
    std::u16string AsText() const;
    int64_t AsInt64() const;
    double AsDouble() const;
    int32_t AsInt32() const;
};

// What one evaluation works on. The item is not held; pendingKey receives the key of a value that
// is still being computed.
struct TwkSearchQueryContext {
    TwkXItem* item = nullptr;
    std::u16string pendingKey;
};

// The clock of the date words ("now", "today.day -7"): the current time as a UTC file time. Tests
// set a fixed one; null restores the system clock.
using TwkSearchQueryClock = FILETIME (*)();
void SetSearchQueryClock(TwkSearchQueryClock clock);

class ITwkSearchQueryExpression {
public:
    virtual ~ITwkSearchQueryExpression() = default;
    // 0 holds, 1 does not hold, a pending code (context.pendingKey set), or E_FAIL.
    virtual HRESULT Eval(TwkSearchQueryContext& context) const = 0;
    virtual std::u16string ToString() const = 0;
    // A cast by class name ("TwkSearchQueryExpression", "TwkSearchQueryExpressionGroup").
    virtual bool QueryClass(std::string_view className, ITwkSearchQueryExpression** out) = 0;
};

using TwkSearchQueryNode = std::shared_ptr<ITwkSearchQueryExpression>;

class TwkSearchQueryExpressionGroup : public ITwkSearchQueryExpression {
public:
    enum Mode : int32_t { kAnd = 0,
                          kOr = 1 };

    // The deepest nesting of parentheses a query text may hold: evaluation and printing walk the
    // tree by recursion.
    static constexpr int kMaxNesting = 256;

    explicit TwkSearchQueryExpressionGroup(int32_t groupMode = kAnd) : mode(groupMode) {}
    // Frees the tree level by level, not by recursion, however deep it is.
    ~TwkSearchQueryExpressionGroup() override;
    TwkSearchQueryExpressionGroup(const TwkSearchQueryExpressionGroup&) = default;
    TwkSearchQueryExpressionGroup(TwkSearchQueryExpressionGroup&&) = default;
    TwkSearchQueryExpressionGroup& operator=(const TwkSearchQueryExpressionGroup&) = default;
    TwkSearchQueryExpressionGroup& operator=(TwkSearchQueryExpressionGroup&&) = default;

    // Parses a query text into this group: true and the parsed mode and children, or false and the
    // group unchanged. A null text fails, and so does a text nested deeper than kMaxNesting.
    bool Parse(const char16_t* text);
    bool Parse(std::u16string_view text);

    HRESULT Eval(TwkSearchQueryContext& context) const override;
    std::u16string ToString() const override;
    bool QueryClass(std::string_view className, ITwkSearchQueryExpression** out) override;

    // True when some OR group of the tree holds an empty alternative, which matches every item: the
    // editors warn about it (an unquoted value starting with "OR", a leading or trailing "OR").
    bool HasEmptyAlternative() const;

    int32_t mode;
    std::vector<TwkSearchQueryNode> children;
};

class TwkSearchQueryExpression : public ITwkSearchQueryExpression {
public:
    TwkSearchQueryExpression();
    ~TwkSearchQueryExpression() override;

    HRESULT Eval(TwkSearchQueryContext& context) const override;
    std::u16string ToString() const override;
    bool QueryClass(std::string_view className, ITwkSearchQueryExpression** out) override;

    TwkSearchQueryValue name;
    TwkSearchQueryValue value;
    int32_t op = kSqOpEqual;

private:
    struct Prepared;
    // What is read from the query value once per node, not once per item: the compiled pattern of
    // REGEXP/IREGEXP and the reading of a date text. Made on first use, shared by every thread.
    const Prepared& Prepare() const;
    HRESULT CompareText(std::u16string_view itemText) const;
    HRESULT CompareDate(const FILETIME& itemTime) const;

    mutable std::once_flag prepareOnce_;
    mutable std::unique_ptr<Prepared> prepared_;
};

// A parsed query as its users hold it: the root AND group.
class TwkSearchQuery : public TwkSearchQueryExpressionGroup {
public:
    // A popup menu of the 19 operator rows, labels "%s\t%s" (word, description), command ids 1-19.
    // The caller shows it and destroys it. (Defined with the widget code.)
    static QMenu* CreateOperatorMenu();
};

}  // namespace twk
