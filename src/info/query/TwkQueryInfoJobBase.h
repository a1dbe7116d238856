#pragma once
// The common base of the query-info jobs: the background jobs that compute one family of values of
// one item (a thumbnail, EXIF values, a digest, an icon index, a local copy, tags, a codec text).
//
// DoJob tells the item the job began (200), runs the job's OnMain, marks the job's information name
// done on the item (property GetName = 1, also after a failure, so the value is not asked again) and
// tells the item it finished (201). A job that finds a value it needs still pending parks itself:
// it records the awaited name, ends with TWK_E_JOB_DEPENDS, marks nothing and raises no 201; the
// task manager keeps it parked until CanResume sees the awaited value settled or its job missing,
// and then OnMain runs again from the start. A cancelled job marks nothing either, and its state is
// cleared so that a later query makes a new job.
//
// OnMain's protocol: without an item DoJob answers TWK_JOB_NO_ITEM and OnMain is not run; values it
// needs are asked with QueryNested (flags 1, the job's requester as owner); it stores its values
// with StoreValue; a failure it cannot work around sets E_FAIL.
//
// Concrete jobs are qzObjectRoot<Job, TwkQueryInfoJobBase>. The item is set once, before the job is
// queued; Cancel may come from any thread while the job runs.

#include <atomic>
#include <string>

#include "libqz/qzRefPtr.h"
#include "libqz/qzValue.h"
#include "core/base/TwkCodes.h"
#include "core/tasks/TwkXQueryInfoJob.h"

namespace twk {

class TwkQueryInfo;

class TwkQueryInfoJobBase : public TwkXQueryInfoJob {
public:
    static constexpr libqz::qzGuid kId{0x437833CE, 0x3120, 0x4E17, {0xA0, 0x28, 0xBA, 0x43, 0x88, 0x22, 0x92, 0x6C}};

    TwkQueryInfoJobBase();
    ~TwkQueryInfoJobBase() override;

    const char* GetInterfaceId() override { return libqz::qzGuidText<kId>(); }
    HRESULT QueryInterface(const libqz::qzGuid& id, void** out) override;

    // Sets the cancelled flag and clears the item's state property of GetName.
    void Cancel() override;
    // True without item or awaited name; otherwise peeks the awaited name and stays parked while it
    // answers "job running" or "incomplete". "Job needed" resumes: OnMain's own query then makes
    // that job, which nothing else would.
    bool CanResume() override;
    int DoJob() override;

    uint32_t GetItemId() override;
    // Holds the new item (null allowed), gives back the old one, and answers OnSetItem.
    HRESULT SetItem(TwkXItem* item) override;
    TwkXItem* GetItem() const { return item_.get(); }

    // When cleared, DoJob raises neither 200 nor 201.
    void SetEventFlag(bool raise) { eventFlag_ = raise; }
    bool IsCancelled() const { return cancelled_.load(); }
    const std::u16string& GetAwaitedKey() const { return awaitedKey_; }

protected:
    // The job's work; the base does nothing.
    virtual void OnMain() {}
    // After SetItem; the base accepts.
    virtual HRESULT OnSetItem() { return S_OK; }
    // 405 (queued) makes the item raise 202 with this job; other codes are ignored.
    void OnEvent(uint32_t code, void* payload) override;

    // Asks the item for `name` with flags 1 and the job's requester as owner. A pending answer
    // records `name` as awaited and sets TWK_E_JOB_DEPENDS: OnMain then returns at once.
    HRESULT QueryNested(TwkQueryInfo& query, const std::u16string& name);
    // QueryNested of a text value: its code; text is set only on success with a text.
    HRESULT QueryNestedText(const std::u16string& name, std::u16string& text);
    // Set once Cancel came; for calls that watch a flag themselves.
    const std::atomic<bool>* CancelFlag() const { return &cancelled_; }
    // Whether DoJob raises 200 and 201 (SetEventFlag).
    bool RaisesEvents() const { return eventFlag_; }
    // True once a query parked the job: OnMain then returns at once.
    bool IsParked() { return GetResult() == TWK_E_JOB_DEPENDS; }
    // Stores a value on the item; `markDone` sets its property to 1, `cacheable` marks it for the
    // cache (name + ".Cacheable" = 0).
    void StoreValue(const std::u16string& name, const libqz::qzValue& value, bool markDone, bool cacheable);

private:
    libqz::qzRefPtr<TwkXItem> item_;
    std::atomic<bool> cancelled_{false};
    bool eventFlag_ = true;
    std::u16string awaitedKey_;  // written by OnMain, read by CanResume while parked, never at once
};

}  // namespace twk
