#pragma once
// The query record: one request for one named value of one item, carried along the whole road
// (caller, item, query-info server, provider, job). It states what the caller allows, receives the
// answer and collects a trace of every decision.
//
// The record holds one reference on each of its item, provider and job and gives them back in Clear,
// ResetFrom and its destructor; the owner (the asking view) is never held. One record runs one
// query: Clear or ResetFrom it before asking again. A record belongs to one thread at a time, so the
// trace is formatted straight into it, without any lock shared between threads.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "libqz/qzFormat.h"
#include "libqz/qzRefPtr.h"
#include "libqz/qzValue.h"
#include "platform/base/win_types.h"

namespace libqz {
class qzEvent;
}

namespace twk {

class TwkXItem;
class TwkXItemInfoProvider;
class TwkXJob;

// When the value is missing, the provider's job may be created and queued.
inline constexpr uint32_t TWK_QUERYINFO_FLAG_JOB = 1;
// The cache is not looked at.
inline constexpr uint32_t TWK_QUERYINFO_FLAG_NOCACHE = 2;
// A needed job runs at once on the calling thread, then the query is repeated.
inline constexpr uint32_t TWK_QUERYINFO_FLAG_IMMEDIATE = 8;

// The codes that tell the caller to show the value as pending and ask again after the item's update.
bool IsQueryInfoPending(HRESULT code);

class TwkQueryInfoArgs {
public:
    // Longest trace line kept; longer lines are cut.
    static constexpr size_t kLogLineMax = 8191;

    TwkQueryInfoArgs();
    virtual ~TwkQueryInfoArgs();
    TwkQueryInfoArgs(const TwkQueryInfoArgs&) = delete;
    TwkQueryInfoArgs& operator=(const TwkQueryInfoArgs&) = delete;

    // Holds the new item (null allowed) and gives back the one held before.
    void SetItem(TwkXItem* newItem);
    void SetProvider(TwkXItemInfoProvider* newProvider);
    void SetJob(TwkXJob* newJob);
    TwkXItem* GetItem() const { return item.get(); }
    TwkXItemInfoProvider* GetProvider() const { return provider.get(); }
    TwkXJob* GetJob() const { return job.get(); }

    // Empty name and value, flags 1, no owner; item, provider and job given back. The trace stays.
    void Clear();
    // Prepares a sub-query that inherits the asker's permissions: item, provider and job given back,
    // value empty, name, flags and owner copied. The trace is not copied.
    void ResetFrom(const TwkQueryInfoArgs& other);
    // Appends another record's trace (a sub-query's) to this one.
    void AppendLogOf(const TwkQueryInfoArgs& other);

    // Appends one formatted trace line. The line is formatted straight into a line kept from an
    // earlier ClearLog where there is one, so a record asked again and again traces without
    // allocating; a line without arguments and without '%' is its own text.
    template <typename... Args>
    void AddLog(std::u16string_view format, const Args&... args)
    {
        if (!traced_) return;
        std::u16string& line = NewLogLine();
        if constexpr (sizeof...(Args) == 0) {
            if (format.find(u'%') == std::u16string_view::npos)
                line.assign(format);
            else
                libqz::format_detail::FormatInto(line, format, nullptr, 0);
        } else {
            const libqz::format_detail::Arg list[] = {libqz::format_detail::Arg(args)...};
            libqz::format_detail::FormatInto(line, format, list, sizeof...(Args));
        }
        if (line.size() > kLogLineMax) line.resize(kLogLineMax);
    }
    // Empties the trace, keeping its lines' room for the next ones.
    void ClearLog();
    // Whether the record collects its trace (it does unless told otherwise). A record whose owner
    // never reads the trace (a job asking for thousands of values) is spared formatting it.
    void SetTraced(bool on) { traced_ = on; }
    bool IsTraced() const { return traced_; }
    // Writes the trace to the program log as a staircase (2, 4, 6 ... blanks).
    void OutputLog() const;

    std::u16string name;
    libqz::qzValue value;
    uint32_t flags = TWK_QUERYINFO_FLAG_JOB;
    void* owner = nullptr;  // the asking view; not held
    std::vector<std::u16string> log;

private:
    // An empty line appended to the trace.
    std::u16string& NewLogLine();

    // Lines taken out of the trace by ClearLog, empty, kept for their room.
    std::vector<std::u16string> spareLines_;
    bool traced_ = true;

    libqz::qzRefPtr<TwkXItem> item;
    libqz::qzRefPtr<TwkXItemInfoProvider> provider;
    libqz::qzRefPtr<TwkXJob> job;
};

class TwkQueryInfo : public TwkQueryInfoArgs {
public:
    // Round length and default overall limit of QueryInfoWait.
    static constexpr DWORD kWaitRound = 100;
    static constexpr DWORD kWaitLimit = 300000;

    static constexpr struct ConstructAndQueryTag {
    } ConstructAndQuery{};
    static constexpr struct ConstructAndPeekTag {
    } ConstructAndPeek{};

    TwkQueryInfo() = default;
    // Constructs and at once asks the item (flags 1).
    TwkQueryInfo(ConstructAndQueryTag, TwkXItem* queryItem, const std::u16string& queryName);
    // Constructs and at once peeks (flags 0: no job is made for the value).
    TwkQueryInfo(ConstructAndPeekTag, TwkXItem* queryItem, const std::u16string& queryName);

    // Holds the item, sets the name, asks the item with the flags already set; result >= 0.
    // A null item logs "error:TwkQueryInfo.QueryInfo" and answers E_INVALIDARG.
    bool QueryInfo(const std::u16string& queryName, TwkXItem* queryItem);
    // As QueryInfo with the flags set first; a null item gives E_INVALIDARG without a message.
    bool QueryInfoWithFlags(const std::u16string& queryName, uint32_t queryFlags, TwkXItem* queryItem);
    bool QueryInfoImmediate(const std::u16string& queryName, TwkXItem* queryItem)
    {
        return QueryInfoWithFlags(queryName, TWK_QUERYINFO_FLAG_IMMEDIATE, queryItem);
    }
    // The blocking query: asks with flags 8 in rounds of kWaitRound ms while the answer is pending.
    // True with the value; false on a failure that is not pending, with TWK_QUERYINFO_CANCELLED once
    // the cancel event is set, and with TWK_JOB_WAIT_TIMEOUT (logged) after `limit` ms of pending
    // answers, so a value whose job never comes cannot hold the thread for ever.
    bool QueryInfoWait(TwkXItem* queryItem, const std::u16string& queryName, libqz::qzEvent* cancel = nullptr,
                       DWORD limit = kWaitLimit);

    // On success with a bool value: boolResult set, true. Otherwise false, boolResult unchanged.
    bool GetBoolResult();
    // On success: stringResult = the wide-string value, else empty; true. On failure false, unchanged.
    bool GetStringResult();
    bool GetString(std::u16string& out) const;
    // On success with a numeric value (kinds 1-10): the converted value, true. Otherwise false.
    bool GetUInt(uint32_t& out) const;
    bool GetInt(int32_t& out) const;
    // The answer will come later (a job is queued or running, or a value is incomplete).
    bool IsPending() const;

    HRESULT result = 0;
    bool boolResult = false;
    std::u16string stringResult;
};

}  // namespace twk
