#pragma once
// The common base of the providers that need jobs: read the value from the item (GetInfo), test the
// job state on the item (CheckProp) and run a dependency sub-query (CheckInfo).
//
// The usual answer of a provider with a job: refuse a record without an item; CheckProp with the
// family's state name, and on 0 or more answer with GetInfo, on "job running" pass that on;
// otherwise CheckInfo what the job needs (a local file, an item-id list...), whose pending answers
// all become TWK_E_QUERYINFO_INCOMPLETE so the asking provider's own job is not made yet; then
// answer TWK_E_QUERYINFO_JOB and let the query-info server make the job.

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "libqz/qzObject.h"
#include "core/items/TwkXItemInfoProvider.h"

namespace twk {

class TwkItemInfoProviderBase : public TwkXItemInfoProvider {
public:
    static constexpr libqz::qzGuid kId{0x545449AE, 0x549D, 0x46BC, {0xBC, 0x2A, 0x4E, 0xA7, 0x36, 0x05, 0xCA, 0x91}};
    // The prefix of the standard cache key and the information it is built from.
    static constexpr const char16_t* kStandardCacheKeyPrefix = u"0.0.1";
    static constexpr const char16_t* kStandardCacheKeyInfo = u"Date.string";

    ~TwkItemInfoProviderBase() override = default;

    // The record's name read from the item: 0 with a value, E_FAIL for an empty stored value,
    // TWK_E_NO_SUCH_INFO when the item does not hold it.
    virtual HRESULT GetInfo(TwkQueryInfoArgs& args);
    // The job state: the property stateName (when given and set to something other than -1), else
    // the property named by the record's name. 0 -> TWK_E_QUERYINFO_JOBRUNNING, above 0 -> 0,
    // absent or negative -> TWK_E_QUERYINFO_NOTFOUND.
    virtual HRESULT CheckProp(TwkQueryInfoArgs& args, const std::u16string& stateName);
    // Asks the item for another name with the record's flags and owner and appends the sub-query's
    // trace; a pending answer becomes TWK_E_QUERYINFO_INCOMPLETE, anything else passes unchanged.
    virtual HRESULT CheckInfo(TwkQueryInfoArgs& args, const std::u16string& otherName);
    // What a job needs, tried in order through CheckInfo until one succeeds: 0 then; a pending need
    // answers TWK_E_QUERYINFO_INCOMPLETE at once; a failed one moves on, and the last one's failure
    // is the answer.
    HRESULT CheckNeeds(TwkQueryInfoArgs& args, std::initializer_list<const char16_t*> needs);
    // The whole answer of a provider that takes exactly its own name and has a job: without an item
    // "<className>.QueryInfo: [BadArguments]" and E_INVALIDARG; another name "[NotFound]" and
    // `otherName`; then CheckProp with GetName (0 or more: GetInfo; a running job passed on), then
    // CheckNeeds, whose failure is the answer; else "[Job]" and TWK_E_QUERYINFO_JOB.
    HRESULT QueryExactWithJob(TwkQueryInfoArgs& args, std::u16string_view className, HRESULT otherName,
                              std::initializer_list<const char16_t*> needs);

    // A new Job (count 1) holding the item, or null.
    template <class Job, class... Args>
    static TwkXJob* MakeItemJob(TwkXItem* item, Args&&... args)
    {
        auto* job = QZ_NEW(Job, std::forward<Args>(args)...);
        if (job) job->SetItem(item);
        return job;
    }

    // "0.0.1." + the item's "Date.string" (from the item, else peeked); empty when there is none.
    static std::u16string MakeStandardCacheKey(TwkXItem* item);

    QZ_INTERFACE_QUERY(TwkItemInfoProviderBase, TwkXItemInfoProvider)
};

}  // namespace twk
