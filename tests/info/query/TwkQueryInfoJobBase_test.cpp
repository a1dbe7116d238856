/*
 * Drives the query-info job base with a job whose work is a callable, on an item whose answers the
 * test sets. The earlier tests call DoJob by hand and read the outcome from the return value, the
 * job's result, the events raised and the item's property of the job's name: 0 while a job is
 * under way, 1 when done, absent when nobody is on it. The last test puts such jobs behind
 * providers, an installed server and a task manager, so a job parks and resumes there without the
 * test calling it.
 */
#include "info/query/TwkQueryInfoJobBase.h"

#include "info/provider/TwkItemInfoProviderBase.h"
#include "libqz/qzRefPtr.h"
#include "core/base/TwkCodes.h"
#include "core/items/TwkQueryInfo.h"
#include "core/tasks/TwkTaskManager.h"
#include "core/tasks/job_test_util.h"
#include "core/items/test_item.h"
#include "core/items/test_query_info.h"
#include "core/sys/TwkUtil_Item.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using twk::TwkQueryInfo;
using twk_test::TestItem;

// A job whose work is a callable; it computes "File.Test" unless told otherwise.
class TestJob : public libqz::qzObjectRoot<TestJob, twk::TwkQueryInfoJobBase> {
public:
    static constexpr libqz::qzGuid kId{0x7D3A5C10, 0x4B2E, 0x4F61, {0x9E, 0x8B, 0x05, 0x2C, 0xD4, 0x71, 0x3A, 0x66}};
    using Work = std::function<void(TestJob&)>;

    TestJob(std::u16string name, Work work) : name_(std::move(name)), work_(std::move(work)) {}
    // The item may be null, which gives a job with nothing to work on. The job holds its own
    // reference to the item until SetItem replaces it.
    static TestJob* Make(twk::TwkXItem* item, std::u16string name, Work work)
    {
        TestJob* job = QZ_NEW(TestJob, std::move(name), std::move(work));
        job->SetItem(item);
        return job;
    }

    std::u16string GetName() override { return name_; }
    using TwkQueryInfoJobBase::QueryNested;
    using TwkQueryInfoJobBase::SetResult;
    using TwkQueryInfoJobBase::StoreValue;
    // Counts runs of OnMain, so a resumed job shows 2. It is atomic because the same class also
    // runs on the task manager's threads.
    std::atomic<int> mains{0};

protected:
    void OnMain() override
    {
        // Counted before the callable is looked at, so a run with null work counts too; the cancel
        // case relies on this.
        ++mains;
        if (work_) work_(*this);
    }

private:
    std::u16string name_;
    Work work_;
};

// Records the query-info events of an item with their payloads.
struct ItemEvents {
    // The handler keeps a bare `this` and is not disconnected, so the recorder has to live as long
    // as the item may raise events.
    explicit ItemEvents(TestItem* item)
    {
        item->Connect([this](uint32_t code, void* payload) {
            auto* n = static_cast<twk::TwkQueryInfoNotification*>(payload);
            // The four vectors grow under one lock, so the same index in each describes the same
            // event.
            std::lock_guard lock(m);
            codes.push_back(code);
            names.push_back(n->name);
            jobs.push_back(n->job);
            ids.push_back(n->itemId);
        });
    }
    std::vector<uint32_t> Codes()
    {
        std::lock_guard lock(m);
        return codes;
    }
    std::mutex m;
    std::vector<uint32_t> codes;
    std::vector<std::u16string> names;
    std::vector<twk::TwkXQueryInfoJob*> jobs;
    std::vector<uint32_t> ids;
};

TEST(TwkQueryInfoJobBase, ParksOnAPendingValueAndResumesWhenItArrives)
{
    libqz::qzRefPtr<TestItem> item(TestItem::Make(11));
    item->Answer(u"File.Dep", TWK_E_QUERYINFO_JOBRUNNING);
    ItemEvents events(item.get());
    libqz::qzRefPtr<TestJob> job(TestJob::Make(item.get(), u"File.Test", [](TestJob& j) {
        TwkQueryInfo dep;
        // Returning without a value is how the work gives up its turn; the whole callable runs
        // again from its top after the resume.
        if (twk::IsQueryInfoPending(j.QueryNested(dep, u"File.Dep"))) return;
        j.StoreValue(u"File.Test", dep.value, false, true);
    }));
    item->SetProperty(u"File.Test", 0);  // as the job's creator does

    // -1 tells the caller that the job is not finished. The property stays 0, so the name still
    // counts as being worked on while the job is parked.
    EXPECT_EQ(job->DoJob(), -1);
    EXPECT_EQ(job->GetResult(), TWK_E_JOB_DEPENDS);
    EXPECT_EQ(job->GetAwaitedKey(), u"File.Dep");
    EXPECT_EQ(twk::util::GetPropertyInt(item.get(), u"File.Test"), 0);
    EXPECT_EQ(events.Codes(), std::vector<uint32_t>{twk::cEventItemQueryInfoBegin});
    EXPECT_FALSE(job->CanResume());

    item->Answer(u"File.Dep", S_OK, twk_test::IntValue(6));
    // CanResume asks the item for the awaited key again. Once the answer is no longer pending it
    // lets the job go and forgets the key, which the next line checks.
    EXPECT_TRUE(job->CanResume());
    EXPECT_TRUE(job->GetAwaitedKey().empty());
    EXPECT_EQ(job->DoJob(), 0);
    EXPECT_EQ(job->GetResult(), S_OK);  // not the parking code of the first round
    EXPECT_EQ(twk::util::GetPropertyInt(item.get(), u"File.Test"), 1);
    EXPECT_EQ(twk::util::GetPropertyInt(item.get(), u"File.Test.Cacheable"), 0);
    // Each round raises 200, but 201 comes only with the round that finishes: parked run 200,
    // second run 200 and 201.
    EXPECT_EQ(events.Codes(), (std::vector<uint32_t>{200, 200, 201}));
    EXPECT_EQ(events.names.back(), u"File.Test");
    EXPECT_EQ(events.ids.back(), 11u);
    EXPECT_EQ(job->mains.load(), 2);
}

TEST(TwkQueryInfoJobBase, ResumesOnJobNeededButStaysParkedWhileRunningOrIncomplete)
{
    struct Case {
        HRESULT peek;
        bool resume;
    };
    // Only "running" and "incomplete" keep the job waiting. A plain failure ends the wait as well,
    // since the work has to see it, and "job needed" must end it because the resumed query is what
    // gets that job made.
    const Case cases[] = {
        {TWK_E_QUERYINFO_JOBRUNNING, false},
        {TWK_E_QUERYINFO_INCOMPLETE, false},
        {TWK_E_QUERYINFO_JOB, true},
        {S_OK, true},
        {E_FAIL, true},
        {TWK_E_QUERYINFO_NOTFOUND, true},
    };
    for (const Case& c : cases) {
        libqz::qzRefPtr<TestItem> item(TestItem::Make());
        item->Answer(u"File.Dep", TWK_E_QUERYINFO_INCOMPLETE);
        libqz::qzRefPtr<TestJob> job(TestJob::Make(item.get(), u"File.Test", [](TestJob& j) {
            TwkQueryInfo dep;
            // The answer is ignored on purpose: the nested query itself parks the job, whatever
            // the work does afterwards.
            j.QueryNested(dep, u"File.Dep");
        }));
        ASSERT_EQ(job->DoJob(), -1);
        item->Answer(u"File.Dep", c.peek);
        EXPECT_EQ(job->CanResume(), c.resume) << std::hex << c.peek;
        // The peek neither makes a job nor reads the cache.
        EXPECT_EQ(item->FlagsSeen().back(), twk::TWK_QUERYINFO_FLAG_NOCACHE);
    }
    // A job that awaits no key may run at any time, even without an item.
    libqz::qzRefPtr<TestJob> idle(TestJob::Make(nullptr, u"File.Test", nullptr));
    EXPECT_TRUE(idle->CanResume());
}

TEST(TwkQueryInfoJobBase, CancelFailureAndMissingItem)
{
    // Cancelled before it ran: OnMain still runs, but nothing is marked and no 201 is raised.
    {
        libqz::qzRefPtr<TestItem> item(TestItem::Make());
        ItemEvents events(item.get());
        libqz::qzRefPtr<TestJob> job(TestJob::Make(item.get(), u"File.Test", nullptr));
        item->SetProperty(u"File.Test", 0);
        job->Cancel();
        EXPECT_FALSE(item->HasProperty(u"File.Test"));  // a later query makes a new job
        EXPECT_EQ(job->DoJob(), -1);
        EXPECT_EQ(job->mains.load(), 1);
        EXPECT_FALSE(item->HasProperty(u"File.Test"));
        EXPECT_EQ(events.Codes(), std::vector<uint32_t>{200});
    }
    // A failed job is marked done and finishes, so the value is not asked again.
    {
        libqz::qzRefPtr<TestItem> item(TestItem::Make());
        ItemEvents events(item.get());
        libqz::qzRefPtr<TestJob> job(TestJob::Make(item.get(), u"File.Test", [](TestJob& j) { j.SetResult(E_FAIL); }));
        // The return value says whether the job is over, not whether it succeeded: 0 here goes
        // together with a result of E_FAIL.
        EXPECT_EQ(job->DoJob(), 0);
        EXPECT_EQ(job->GetResult(), E_FAIL);
        EXPECT_EQ(twk::util::GetPropertyInt(item.get(), u"File.Test"), 1);
        EXPECT_EQ(events.Codes(), (std::vector<uint32_t>{200, 201}));
    }
    // Without an item: TWK_JOB_NO_ITEM, no work, no events.
    {
        libqz::qzRefPtr<TestJob> job(TestJob::Make(nullptr, u"File.Test", nullptr));
        EXPECT_EQ(job->DoJob(), 0);
        EXPECT_EQ(job->GetResult(), TWK_JOB_NO_ITEM);
        EXPECT_EQ(job->mains.load(), 0);
        EXPECT_EQ(job->GetItemId(), 0u);
        job->GetJobBase()->SendEvent(twk::cEventTaskNewJob, nullptr);  // nothing to tell
    }
}

TEST(TwkQueryInfoJobBase, QueuingTellsTheItemAndIdentitiesAnswerInOrder)
{
    libqz::qzRefPtr<TestItem> item(TestItem::Make(21));
    ItemEvents events(item.get());
    libqz::qzRefPtr<TestJob> job(TestJob::Make(item.get(), u"File.Test", nullptr));
    twk::TwkTaskManager tasks;
    // Started with 0, against 2 in the last test, so nothing takes the job from the queue and the
    // new-job event stands alone.
    tasks.Start(0);
    tasks.PushJobToQueue(job.get(), 0);
    ASSERT_EQ(events.Codes(), std::vector<uint32_t>{twk::cEventItemQueryInfoNewJob});
    EXPECT_EQ(events.jobs[0], static_cast<twk::TwkXQueryInfoJob*>(job.get()));
    EXPECT_EQ(events.ids[0], 21u);
    tasks.Term();

    for (const libqz::qzGuid& id : {TestJob::kId, twk::TwkQueryInfoJobBase::kId, twk::TwkXQueryInfoJob::kId,
                                    twk::TwkXJob::kId, twk::TwkXUnknown::kId}) {
        void* out = nullptr;
        // A successful QueryInterface adds a reference, so each round gives it back at once.
        ASSERT_EQ(job->QueryInterface(id, &out), S_OK);
        job->Release();
    }
    void* out = nullptr;
    // The implementation base does not answer by its identity; GetJobBase is the way to it.
    EXPECT_NE(job->QueryInterface(twk::TwkJobBase::kId, &out), S_OK);
    // One reference is the test's pointer and the other is the job's. Clearing the job's item
    // below drops the second.
    EXPECT_EQ(item->RefCount(), 2);
    job->SetItem(nullptr);
    EXPECT_EQ(item->RefCount(), 1);
}

// Providers with jobs over the real provider base, for the road through the real task manager.
class JobProvider : public libqz::qzObjectRoot<JobProvider, twk::TwkItemInfoProviderBase> {
public:
    static constexpr libqz::qzGuid kId{0x0E5B7A44, 0x6C19, 0x4D3A, {0xB7, 0x2F, 0x88, 0x10, 0x4E, 0x6A, 0x25, 0xC3}};
    JobProvider(std::u16string name, std::u16string dependency, TestJob::Work work)
        : name_(std::move(name)), dependency_(std::move(dependency)), work_(std::move(work))
    {
    }
    bool CanHandle(twk::TwkQueryInfoArgs& args) override { return args.name == name_; }
    twk::TwkXJob* CreateJob(twk::TwkXItem* item, twk::TwkQueryInfoArgs&) override
    {
        ++created;
        return TestJob::Make(item, name_, work_);
    }
    // The order matters. A finished name is answered from the item and a running one is reported
    // as such, before the dependency is looked at. Only when the dependency answers S_OK does the
    // provider ask for a job. With "File.Copy" at 0, "File.Dep" therefore passes on the copy's
    // code and no job of its own is created.
    HRESULT QueryInfo(twk::TwkQueryInfoArgs& args) override
    {
        const HRESULT state = CheckProp(args, u"");
        if (state >= 0) return GetInfo(args);
        if (state == TWK_E_QUERYINFO_JOBRUNNING) return state;
        if (!dependency_.empty()) {
            const HRESULT dep = CheckInfo(args, dependency_);
            if (dep != S_OK) return dep;
        }
        return TWK_E_QUERYINFO_JOB;
    }
    std::u16string GetName() override { return name_; }
    std::u16string GetCacheKey(twk::TwkXItem*, twk::TwkQueryInfoArgs&) override { return {}; }
    std::atomic<int> created{0};

private:
    std::u16string name_;
    std::u16string dependency_;
    TestJob::Work work_;
};

TEST(TwkQueryInfoJobBase, AJobWaitingForAValueWhoseJobWasNotMadeYetFinishes)
{
    // "File.Smart" needs "File.Dep"; "File.Dep" needs a copy ("File.Copy") that is still being made, so its
    // own job is not made when the smart job first asks. Once the copy is there, the parked smart
    // job must resume, get "File.Dep" made and finish.
    libqz::qzRefPtr<JobProvider> copy(QZ_NEW(JobProvider, u"File.Copy", u"", nullptr));
    libqz::qzRefPtr<JobProvider> dep(QZ_NEW(JobProvider, u"File.Dep", u"File.Copy",
                                            [](TestJob& j) { j.StoreValue(u"File.Dep", twk_test::IntValue(7), false, false); }));
    libqz::qzRefPtr<JobProvider> smart(QZ_NEW(JobProvider, u"File.Smart", u"", [](TestJob& j) {
        TwkQueryInfo value;
        if (twk::IsQueryInfoPending(j.QueryNested(value, u"File.Dep"))) return;
        libqz::qzValue v;
        v.SetInt32(value.value.ToInt32() * 10);
        j.StoreValue(u"File.Smart", v, false, false);
    }));
    twk_test::InstalledServer road({copy.get(), dep.get(), smart.get()});
    twk::TwkTaskManager tasks;
    tasks.Start(2);
    // The server keeps a pointer to this local manager, so it has to be cleared again before the
    // manager goes out of scope.
    road.server.SetTaskManager(&tasks);

    std::atomic<int> parked{0};
    tasks.Connect([&](uint32_t code, void*) {
        if (code == twk::cEventTaskManagerSuspendJob) ++parked;
    });

    libqz::qzRefPtr<TestItem> item(TestItem::Make());
    item->SetProperty(u"File.Copy", 0);  // its job is running
    TwkQueryInfo ask(TwkQueryInfo::ConstructAndQuery, item.get(), u"File.Smart");
    EXPECT_EQ(ask.result, TWK_E_QUERYINFO_JOB);
    // The suspend event alone is not enough: the worker may still be busy with the job, so the
    // wait also asks for a running count of 0.
    ASSERT_TRUE(twk_test::WaitFor([&] { return parked.load() == 1 && tasks.GetRunningJobCount() == 0; }));
    EXPECT_EQ(dep->created.load(), 0);
    EXPECT_FALSE(item->HasInfo(u"File.Smart"));

    // The copy arrives; the job that made it finishes on the pool.
    twk_test::FnJob* copyJob = twk_test::FnJob::New([&](twk_test::FnJob&) {
        // The value goes in before the state turns to 1; the other way round, a query in between
        // could find the name done with nothing to read.
        item->SetInfo(u"File.Copy", twk_test::WideValue(u"/tmp/copy"));
        item->SetProperty(u"File.Copy", 1);
        return 0;
    });
    tasks.PushJobToQueue(copyJob, 0);
    copyJob->Release();

    // The end of the copy job gives the manager reason to look at the parked job. That one runs
    // again, gets "File.Dep" made, waits for its 7 and stores 7 * 10 = 70.
    EXPECT_TRUE(twk_test::WaitFor([&] { return item->HasInfo(u"File.Smart"); }, std::chrono::seconds(20)));
    // A peek reads what is there and starts no further job, so the counts below stay meaningful.
    TwkQueryInfo done(TwkQueryInfo::ConstructAndPeek, item.get(), u"File.Smart");
    uint32_t n = 0;
    EXPECT_TRUE(done.GetUInt(n));
    EXPECT_EQ(n, 70u);
    EXPECT_EQ(dep->created.load(), 1);
    // Still 1: the parked job itself went on, and no second one replaced it.
    EXPECT_EQ(smart->created.load(), 1);
    // The workers are stopped while the item, the providers and the counter they use are still
    // alive.
    tasks.Term();
    road.server.SetTaskManager(nullptr);
}

}  // namespace
