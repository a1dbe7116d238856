/*
 * Compiles Ruby-syntax expressions with Oniguruma and finds, reads and replaces their matches in
 * UTF-16 text. A Pattern owns the compiled regex and lends it to its Matchers; Find moves next_
 * along the subject and fills the match registers, which the group accessors, Expand and Replace
 * then read. The free function Replace runs the whole chain and stores its result only if no
 * search failed. Compile, Free, ClearRegion and Find each take g_lock, which is not recursive, so
 * none of them may be called while it is held.
 */
#include "regex/Onig.h"

#include <bit>
#include <mutex>
#include <string>

#include <oniguruma.h>

namespace libtwk_onig {

// Byte offsets from Oniguruma become UTF-16 positions by halving, which holds for char16_t text stored
// little-endian only.
static_assert(std::endian::native == std::endian::little, "UTF-16LE patterns need little-endian char16_t");

// Compile passes the option bits to onig_new unchanged, so each constant must equal its Oniguruma
// counterpart.
static_assert(kOptionIgnoreCase == ONIG_OPTION_IGNORECASE && kOptionExtend == ONIG_OPTION_EXTEND &&
              kOptionMultiLine == ONIG_OPTION_MULTILINE && kOptionSingleLine == ONIG_OPTION_SINGLELINE &&
              kOptionDontCaptureGroup == ONIG_OPTION_DONT_CAPTURE_GROUP && kOptionCaptureGroup == ONIG_OPTION_CAPTURE_GROUP);

namespace {

std::mutex g_lock;  // serialises every compile, free, search and region call
bool g_loaded = false;

// The caller must hold g_lock. Compile calls this under its own lock, where Load would deadlock.
bool LoadLocked()
{
    if (!g_loaded) {
        OnigEncoding encodings[] = {ONIG_ENCODING_UTF16_LE};
        // A failed start leaves g_loaded false, so the next call tries again.
        g_loaded = onig_initialize(encodings, 1) == ONIG_NORMAL;
    }
    return g_loaded;
}

const OnigUChar* Bytes(const char16_t* p) { return reinterpret_cast<const OnigUChar*>(p); }
OnigRegex Regex(void* p) { return static_cast<OnigRegex>(p); }
OnigRegion* Region(void* p) { return static_cast<OnigRegion*>(p); }

// What an empty subject points at when the caller gave no text.
constexpr char16_t kEmptySubject[] = u"";

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

// Defined in OnigExpand.cpp.
std::u16string ExpandTemplate(const Matcher& m, std::u16string_view templ, uint32_t flags);

bool Load()
{
    std::lock_guard<std::mutex> lock(g_lock);
    return LoadLocked();
}

void Unload()
{
    std::lock_guard<std::mutex> lock(g_lock);
    // Clearing the flag lets a later Load or Compile start the library again.
    if (g_loaded) onig_end();
    g_loaded = false;
}

Pattern::Pattern(std::u16string_view text, uint32_t options)
{
    // An empty view may carry no pointer; it still names the empty pattern.
    const char16_t* begin = text.data() ? text.data() : u"";
    Compile(begin, begin + text.size(), options);
}

Pattern::~Pattern() { Free(); }

bool Pattern::Compile(const char16_t* begin, const char16_t* end, uint32_t options)
{
    // Must come before the lock below, because Free takes the same mutex. It also means that a
    // failed compile does not bring the previous expression back.
    Free();
    // Equal pointers are accepted: they name the empty pattern.
    if (!begin || end < begin) return false;
    OnigRegex regex = nullptr;
    OnigErrorInfo error;
    int result;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        if (!LoadLocked()) return false;
        result = onig_new(&regex, Bytes(begin), Bytes(end), options, ONIG_ENCODING_UTF16_LE, ONIG_SYNTAX_RUBY, &error);
        if (result != ONIG_NORMAL && regex) {
            onig_free(regex);
            regex = nullptr;
        }
    }
    if (result != ONIG_NORMAL) return false;
    // regex_ and text_ are set only after success, so a non-null regex_ is the sole sign of a
    // compiled pattern.
    regex_ = regex;
    text_.assign(begin, end);
    return true;
}

void Pattern::Free()
{
    if (!regex_) return;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        onig_free(Regex(regex_));
    }
    regex_ = nullptr;
    text_.clear();
}

std::unique_ptr<Matcher> Pattern::CreateMatcher() const { return CreateMatcher(nullptr, nullptr); }

std::unique_ptr<Matcher> Pattern::CreateMatcher(std::u16string_view text) const
{
    return CreateMatcher(text.data(), text.data() + text.size());
}

std::unique_ptr<Matcher> Pattern::CreateMatcher(const char16_t* begin, const char16_t* end) const
{
    if (!regex_) return nullptr;
    // A bad range becomes two equal, non-null pointers, so Find can compare and subtract them
    // without a null check.
    if (!begin || !end || end < begin) begin = end = kEmptySubject;
    return std::unique_ptr<Matcher>(new Matcher(regex_, begin, end));
}

Matcher::Matcher(void* regex, const char16_t* begin, const char16_t* end)
    : regex_(regex), begin_(begin), end_(end), search_start_(begin), next_(begin), region_(onig_region_new())
{
}

Matcher::~Matcher()
{
    if (!region_) return;
    std::lock_guard<std::mutex> lock(g_lock);
    // The 1 frees the region structure itself along with its position arrays.
    onig_region_free(Region(region_), 1);
}

void Matcher::ClearRegion()
{
    if (matched_ && region_) {
        std::lock_guard<std::mutex> lock(g_lock);
        onig_region_clear(Region(region_));
    }
    matched_ = false;
}

void Matcher::Reset(const char16_t* begin, const char16_t* end)
{
    if (!begin || !end || end < begin) begin = end = kEmptySubject;
    // Rewinding search_start_ and next_ together with the subject keeps them from pointing into
    // the previous text.
    begin_ = search_start_ = next_ = begin;
    end_ = end;
    searched_ = false;
    error_ = 0;
    ClearRegion();
}

bool Matcher::Find()
{
    // Cleared even when no search follows, so Failed must be read before Find is called again:
    // after a failed search, the next call returns false with error 0.
    error_ = 0;
    // A search starts at the subject end only when the subject is empty, and then once.
    if (!region_ || next_ > end_ || (next_ == end_ && (begin_ != end_ || searched_))) return false;
    searched_ = true;
    search_start_ = next_;
    ClearRegion();
    int result;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        // The retry limits travel in a parameter block made for this one search. If it cannot be
        // allocated, the memory error takes the same path as an error from the search.
        OnigMatchParam* param = onig_new_match_param();
        if (!param) {
            result = ONIGERR_MEMORY;
        } else {
            onig_initialize_match_param(param);
            onig_set_retry_limit_in_match_of_match_param(param, kRetryLimitInMatch);
            onig_set_retry_limit_in_search_of_match_param(param, kRetryLimitInSearch);
            // The subject start and the search start are passed separately, so lookbehind and
            // anchors still see the text before next_.
            result = onig_search_with_param(Regex(regex_), Bytes(begin_), Bytes(end_), Bytes(next_), Bytes(end_), Region(region_),
                                            ONIG_OPTION_NONE, param);
            onig_free_match_param(param);
        }
    }
    // No match, an error or a search that ran out of retries all end the matches; only "no match"
    // is an answer.
    if (result < 0) {
        if (result != ONIG_MISMATCH) error_ = result;
        // With next_ at the end, further calls return false until Reset; for an empty subject
        // searched_ does the same.
        next_ = end_;
        return false;
    }
    matched_ = true;
    // Register offsets are relative to begin_, not to next_, and count bytes: an end of 6 is unit
    // 3.
    const char16_t* match_end = begin_ + Region(region_)->end[0] / 2;
    // For "x*" over "ab", the first match is empty at 0 and moves next_ to 1. The second is empty
    // at 1 and moves it to 2, the subject end, so the third call returns false without searching.
    if (match_end == end_) {
        next_ = end_;
    } else if (match_end == search_start_) {
        // Step over an empty match by one character, never into the middle of a surrogate pair.
        next_ = match_end + 1;
        if (next_ < end_ && IsHighSurrogate(*match_end) && IsLowSurrogate(*next_)) ++next_;
    } else {
        next_ = match_end;
    }
    return true;
}

std::string Matcher::ErrorText() const
{
    switch (error_) {
    case 0: return {};
    case ONIGERR_RETRY_LIMIT_IN_MATCH_OVER:
    case ONIGERR_RETRY_LIMIT_IN_SEARCH_OVER: return "the search ran out of its backtracking limit";
    case ONIGERR_MEMORY: return "out of memory";
    default: return "the search failed (error " + std::to_string(error_) + ")";
    }
}

bool Matcher::IsGroupMatched(int i) const
{
    if (!matched_ || !region_) return false;
    const OnigRegion* r = Region(region_);
    // Oniguruma marks a group that took no part with a negative position, so the index check alone
    // is not enough.
    return i >= 0 && i < r->num_regs && r->beg[i] >= 0 && r->end[i] >= r->beg[i];
}

int Matcher::GroupStart(int i) const { return IsGroupMatched(i) ? Region(region_)->beg[i] / 2 : -1; }

int Matcher::GroupEnd(int i) const { return IsGroupMatched(i) ? Region(region_)->end[i] / 2 : -1; }

std::u16string Matcher::Group(int i) const
{
    if (!IsGroupMatched(i)) return {};
    return std::u16string(begin_ + GroupStart(i), begin_ + GroupEnd(i));
}

std::u16string Matcher::ReplaceAll(std::u16string_view templ, uint32_t flags) { return Replace(templ, flags, true); }

std::u16string Matcher::ReplaceFirst(std::u16string_view templ, uint32_t flags) { return Replace(templ, flags, false); }

std::u16string Matcher::Expand(std::u16string_view templ, uint32_t flags) const { return ExpandTemplate(*this, templ, flags); }

// Copies the gap before each match, then the replacement, and finally the tail after the last
// match. With "x" replacing "\d" in "a1b2", the output grows as "ax", then "axbx"; with all false
// the loop stops at "ax" and the tail makes it "axb2".
std::u16string Matcher::Replace(std::u16string_view templ, uint32_t flags, bool all)
{
    // Matching restarts at the subject start, whatever Find returned before. The matcher's
    // position is used up by this, so a caller walking matches must not mix the two.
    Reset(begin_, end_);
    std::u16string out;
    const char16_t* copied = begin_;
    while (Find()) {
        const char16_t* start = begin_ + GroupStart(0);
        out.append(copied, start);
        // With no flags the template is literal text, so its backslashes and dollar signs are
        // copied as they are.
        if (flags != 0) out += Expand(templ, flags);
        else out += templ;
        copied = begin_ + GroupEnd(0);
        if (!all) break;
    }
    if (copied < end_) out.append(copied, end_);
    return out;
}

bool Replace(std::u16string_view pattern, std::u16string& text, uint32_t flags, std::u16string_view replacement)
{
    struct Option {
        uint32_t flag;
        uint32_t option;
    };
    static constexpr Option kOptions[] = {
        {kReplaceIgnoreCase, kOptionIgnoreCase},
        {kReplaceDontCapture, kOptionDontCaptureGroup},
        {kReplaceCapture, kOptionCaptureGroup},
        {kReplaceSingleLine, kOptionSingleLine},
        {kReplaceMultiLine, kOptionMultiLine},
        {kReplaceExtended, kOptionExtend},
    };
    uint32_t options = kOptionNone;
    // The replacement flags have their own bit values, so each is translated: 0x20 becomes option
    // 1, for example.
    for (const auto& o : kOptions)
        if (flags & o.flag) options |= o.option;
    Pattern compiled(pattern, options);
    // The matcher points into its subject, so it works on a copy that stays intact when text is
    // assigned below. Both compiled and subject are declared before matcher and are therefore
    // destroyed after it.
    const std::u16string subject = text;
    auto matcher = compiled.CreateMatcher(subject);
    if (!matcher) return false;
    // Only the four template bits reach Expand. Flags 0x31 give expand 0x1, with 0x10 choosing
    // every match and 0x20 already turned into an option; flags 0x10 give 0, a literal
    // replacement.
    const uint32_t expand = flags & 0xF;
    std::u16string replaced = (flags & kReplaceAll) ? matcher->ReplaceAll(replacement, expand) : matcher->ReplaceFirst(replacement, expand);
    // Reports on the last search run, which in ReplaceAll is the one that ended the loop. Finding
    // no match is still success and leaves text with the same content.
    if (matcher->Failed()) return false;  // some matches may have been missed
    text = std::move(replaced);
    return true;
}

}  // namespace libtwk_onig
