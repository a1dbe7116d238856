#include "core/items/TwkQueryInfo.h"

#include <chrono>
#include <thread>

#include "libqz/qzRefPtr.h"
#include "libqz/qzSync.h"
#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/tasks/TwkJobBase.h"
#include "core/items/TwkXItem.h"
#include "core/items/TwkXItemInfoProvider.h"

namespace twk {

bool IsQueryInfoPending(HRESULT code)
{
    return code == TWK_E_QUERYINFO_JOB || code == TWK_E_QUERYINFO_JOBRUNNING || code == TWK_E_QUERYINFO_INCOMPLETE;
}

TwkQueryInfoArgs::TwkQueryInfoArgs() = default;

TwkQueryInfoArgs::~TwkQueryInfoArgs()
{
    SetJob(nullptr);
    SetProvider(nullptr);
    SetItem(nullptr);
}

void TwkQueryInfoArgs::SetItem(TwkXItem* newItem)
{
    item = libqz::qzShare(newItem);
}

void TwkQueryInfoArgs::SetProvider(TwkXItemInfoProvider* newProvider)
{
    provider = libqz::qzShare(newProvider);
}

void TwkQueryInfoArgs::SetJob(TwkXJob* newJob)
{
    job = libqz::qzShare(newJob);
}

void TwkQueryInfoArgs::Clear()
{
    name.clear();
    value.Reset();
    flags = TWK_QUERYINFO_FLAG_JOB;
    owner = nullptr;
    SetJob(nullptr);
    SetProvider(nullptr);
    SetItem(nullptr);
}

void TwkQueryInfoArgs::ResetFrom(const TwkQueryInfoArgs& other)
{
    SetJob(nullptr);
    SetProvider(nullptr);
    SetItem(nullptr);
    value.Reset();
    name = other.name;
    flags = other.flags;
    owner = other.owner;
}

void TwkQueryInfoArgs::AppendLogOf(const TwkQueryInfoArgs& other)
{
    if (!traced_) return;
    log.insert(log.end(), other.log.begin(), other.log.end());
}

std::u16string& TwkQueryInfoArgs::NewLogLine()
{
    if (spareLines_.empty()) return log.emplace_back();
    log.push_back(std::move(spareLines_.back()));
    spareLines_.pop_back();
    log.back().clear();
    return log.back();
}

void TwkQueryInfoArgs::ClearLog()
{
    // A line far longer than usual is not kept: its room would stay with the record.
    for (std::u16string& line : log)
        if (line.capacity() <= 256) spareLines_.push_back(std::move(line));
    log.clear();
}

void TwkQueryInfoArgs::OutputLog() const
{
    LogMsg(u"debug:<TwkQueryInfoArgs.OutputLog name[%s]>", name);
    std::u16string indent = u"  ";
    for (const auto& line : log) {
        LogMsg(u"debug:%s%s", indent, line);
        indent += u"  ";
    }
    LogMsg(u"debug:</TwkQueryInfoArgs.OutputLog>");
}

TwkQueryInfo::TwkQueryInfo(ConstructAndQueryTag, TwkXItem* queryItem, const std::u16string& queryName)
{
    QueryInfo(queryName, queryItem);
}

TwkQueryInfo::TwkQueryInfo(ConstructAndPeekTag, TwkXItem* queryItem, const std::u16string& queryName)
{
    flags = 0;
    QueryInfo(queryName, queryItem);
}

bool TwkQueryInfo::QueryInfo(const std::u16string& queryName, TwkXItem* queryItem)
{
    if (!queryItem) {
        LogMsg(u"error:TwkQueryInfo.QueryInfo");
        // Never left at an earlier success: a caller reading result or IsPending must see the refusal.
        result = E_INVALIDARG;
        return false;
    }
    SetItem(queryItem);
    name = queryName;
    result = queryItem->QueryInfo(*this);
    return result >= 0;
}

bool TwkQueryInfo::QueryInfoWithFlags(const std::u16string& queryName, uint32_t queryFlags, TwkXItem* queryItem)
{
    if (!queryItem) {
        result = E_INVALIDARG;
        return false;
    }
    flags = queryFlags;
    return QueryInfo(queryName, queryItem);
}

bool TwkQueryInfo::QueryInfoWait(TwkXItem* queryItem, const std::u16string& queryName, libqz::qzEvent* cancel,
                                 DWORD limit)
{
    if (!queryItem) {
        result = E_INVALIDARG;
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit);
    for (;;) {
        Clear();
        ClearLog();  // only the last round's trace is kept: a long wait must not grow it
        SetItem(queryItem);
        name = queryName;
        flags = TWK_QUERYINFO_FLAG_IMMEDIATE;
        result = queryItem->QueryInfo(*this);
        if (result >= 0) return true;
        if (!IsPending()) return false;
        if (std::chrono::steady_clock::now() >= deadline) {
            LogMsg(u"error:log:TwkQueryInfo.QueryInfoWait: [Timeout] itemId[%u] name[%s] result[%08X]",
                   queryItem->GetItemId(), queryName, static_cast<uint32_t>(result));
            result = TWK_JOB_WAIT_TIMEOUT;
            return false;
        }
        if (!cancel) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kWaitRound));
        } else if (cancel->Wait(kWaitRound) == WAIT_OBJECT_0) {
            result = TWK_QUERYINFO_CANCELLED;
            return false;
        }
    }
}

bool TwkQueryInfo::GetBoolResult()
{
    if (result < 0 || value.GetKind() != libqz::qzValue::kBool) return false;
    boolResult = value.ToBool();
    return true;
}

bool TwkQueryInfo::GetStringResult() { return GetString(stringResult); }

bool TwkQueryInfo::GetString(std::u16string& out) const
{
    if (result < 0) return false;
    if (value.GetKind() == libqz::qzValue::kWideString)
        out.assign(value.WideStringView());
    else
        out.clear();
    return true;
}

namespace {

bool IsNumeric(const libqz::qzValue& value)
{
    const int32_t kind = value.GetKind();
    return kind >= libqz::qzValue::kInt8 && kind <= libqz::qzValue::kDouble;
}

}  // namespace

bool TwkQueryInfo::GetUInt(uint32_t& out) const
{
    if (result < 0 || !IsNumeric(value)) return false;
    out = value.ToUInt32();
    return true;
}

bool TwkQueryInfo::GetInt(int32_t& out) const
{
    if (result < 0 || !IsNumeric(value)) return false;
    out = value.ToInt32();
    return true;
}

bool TwkQueryInfo::IsPending() const { return IsQueryInfoPending(result); }

}  // namespace twk
