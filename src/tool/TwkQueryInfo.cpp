/*
 * Carries one named question to an item and keeps the answer for the caller. QueryInfo stores the
 * name and the item, passes this object to the item, and keeps the returned code; the getters then
 * read the value and refuse when that code is negative. Item and job are counted references, held
 * until replaced, cleared or destroyed.
 */
#include "tool/TwkQueryInfo.h"

#include "tool/TwkAppLink.h"
#include "tool/TwkCodes.h"
#include "tool/TwkJobBase.h"
#include "tool/TwkXItem.h"

namespace twk {

TwkQueryInfoArgs::~TwkQueryInfoArgs()
{
    SetJob(nullptr);
    SetItem(nullptr);
}

void TwkQueryInfoArgs::SetItem(TwkXItem* newItem)
{
    // The new reference is taken before the old one is dropped, so setting the same item again
    // cannot release it in between.
    if (newItem) newItem->AddRef();
    if (item) item->Release();
    item = newItem;
}

void TwkQueryInfoArgs::SetJob(TwkXJob* newJob)
{
    if (newJob) newJob->AddRef();
    if (job) job->Release();
    job = newJob;
}

void TwkQueryInfoArgs::Clear()
{
    name.clear();
    value.Reset();
    flags = TWK_QUERYINFO_FLAG_JOB;
    owner = nullptr;
    SetJob(nullptr);
    SetItem(nullptr);
}

void TwkQueryInfoArgs::AppendLog(std::u16string line)
{
    if (line.size() > kLogLineMax) line.resize(kLogLineMax);
    log.push_back(std::move(line));
}

void TwkQueryInfoArgs::OutputLog() const
{
    LogMsg(u"debug:<TwkQueryInfoArgs.OutputLog name[%s]>", name);
    std::u16string indent = u"  ";
    for (const auto& line : log) {
        LogMsg(u"debug:%s%s", indent, line);
        // Lines step inward: the first is indented by two spaces, the second by four, the third by
        // six.
        indent += u"  ";
    }
    LogMsg(u"debug:</TwkQueryInfoArgs.OutputLog>");
}

bool TwkQueryInfo::QueryInfo(const std::u16string& queryName, TwkXItem* queryItem)
{
    if (!queryItem) {
        LogMsg(u"error:TwkQueryInfo.QueryInfo");
        return false;
    }
    SetItem(queryItem);
    name = queryName;
    result = queryItem->QueryInfo(*this);
    return result >= 0;
}

bool TwkQueryInfo::QueryInfoWithFlags(const std::u16string& queryName, uint32_t queryFlags, TwkXItem* queryItem)
{
    if (!queryItem) return false;
    // These flags stay in the object after the call, until Clear or another call replaces them.
    flags = queryFlags;
    return QueryInfo(queryName, queryItem);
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
    // A successful answer of another kind still returns true, with empty text.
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
    // Relies on the order of the kind constants: a kind placed between these two counts as a
    // number.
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

bool TwkQueryInfo::IsPending() const
{
    return result == TWK_E_QUERYINFO_JOB || result == TWK_E_QUERYINFO_JOBRUNNING ||
           result == TWK_E_QUERYINFO_INCOMPLETE;
}

}  // namespace twk
