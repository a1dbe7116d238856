/*
 * Checks the life of a job: its state goes from 0 through 1 while the work runs to 3 at the end,
 * with events raised around the work and waits that follow the state. FnJob supplies the work as a
 * lambda, so a test can look at the job from inside its own run. The tests with a second thread
 * use two gates: entered reports that the work has begun, and gate holds it there until the checks
 * on a running job are done.
 */
#include "core/tasks/TwkJobBase.h"

#include "core/base/TwkCodes.h"
#include "core/base/TwkEventLock.h"
#include "core/tasks/job_test_util.h"

#include <gtest/gtest.h>

#include <future>

namespace {

using twk::TwkJobBase;
using twk::TwkXJob;
using twk_test::FnJob;

TEST(TwkJobBase, NewJobDefaultsAndWaits)
{
    FnJob* job = FnJob::New();
    TwkXJob* face = job;
    EXPECT_EQ(face->GetState(), 0);
    EXPECT_EQ(face->GetPriority(), 100);
    EXPECT_EQ(face->GetResult(), 0);
    EXPECT_EQ(face->GetOwner(), nullptr);
    EXPECT_EQ(face->Wait(0, 0), TWK_JOB_WAIT_TIMEOUT);
    EXPECT_EQ(face->Wait(1, 0), S_OK);
    // Even an unlimited wait must return at once here, since nothing will ever run this job.
    EXPECT_EQ(face->Wait(1, INFINITE), S_OK);
    EXPECT_TRUE(face->CanResume());

    // The requester's tag is separate from the owning task.
    int requester = 0;
    face->SetTag(&requester);
    EXPECT_EQ(face->GetTag(), &requester);
    EXPECT_EQ(face->GetOwner(), nullptr);
    face->Release();
}

TEST(TwkJobBase, IdentityAndInterfaces)
{
    FnJob* job = FnJob::New();
    TwkXJob* face = job;
    EXPECT_STREQ(face->GetInterfaceId(), "0x8d39e3ea-0x63b3-0x4fef-0x880x6f-0xbc0x930x230x50x4f0x1c");
    for (const auto& id : {TwkJobBase::kId, TwkXJob::kId, twk::TwkXUnknown::kId}) {
        void* out = nullptr;
        ASSERT_EQ(face->QueryInterface(id, &out), S_OK);
        static_cast<libqz::qzXUnknown*>(out)->Release();
    }
    // A failed query must leave the out pointer as it was; the address of a local shows that it
    // was not even cleared.
    int sentinel;
    void* out = &sentinel;
    EXPECT_EQ(face->QueryInterface(libqz::qzGuid{9, 9, 9, {9}}, &out), E_NOINTERFACE);
    EXPECT_EQ(out, &sentinel);
    EXPECT_EQ(job->RefCount(), 1);
    face->Release();
}

// The expected list reads as code and state: {100, 0} is the start event, raised before the state
// changes, {0, 1} is the work itself, marked with 0, and {101, 3} is the finish event, raised once
// the state is already 3. A work result of -1 changes nothing in this order.
TEST(TwkJobBase, RunRaisesStartAndFinishAroundTheWork)
{
    for (int ret : {0, -1}) {
        SCOPED_TRACE(ret);
        std::vector<std::pair<uint32_t, int32_t>> seen;  // code, state at that moment
        FnJob* job = FnJob::New([&](FnJob& j) {
            seen.push_back({0, j.GetState()});
            return ret;
        });
        job->Connect([&](uint32_t code, void* payload) {
            EXPECT_EQ(TwkJobBase::FromPayload(payload), static_cast<TwkXJob*>(job));
            EXPECT_TRUE(twk::g_csEvent.IsHeldByCurrentThread());
            seen.push_back({code, job->GetState()});
        });
        EXPECT_EQ(job->Run(), ret);
        const std::vector<std::pair<uint32_t, int32_t>> want = {{100, 0}, {0, 1}, {101, 3}};
        EXPECT_EQ(seen, want);
        EXPECT_EQ(job->GetState(), 3);
        EXPECT_EQ(job->GetResult(), 0);  // Run leaves the result to the work
        EXPECT_EQ(job->Wait(0, 0), S_OK);
        job->Release();
    }
}

// The first run leaves the job done, so the second must take that back when it starts, or a waiter
// would return while the work is still going on.
TEST(TwkJobBase, AWaiterDuringASecondRunWaitsForItsEnd)
{
    twk_test::Gate gate, entered;
    bool second = false;
    FnJob* job = FnJob::New([&](FnJob&) {
        if (second) {
            entered.Open();
            gate.Pass();
        }
        return 0;
    });
    // second is still false, so this run passes without touching the gates; otherwise it would
    // block the test's own thread.
    job->Run();
    ASSERT_EQ(job->Wait(0, 0), S_OK);
    second = true;
    auto run = std::async(std::launch::async, [&] { return job->Run(); });
    // Only after this is the second run surely inside the work, so that state 1 and the timeout
    // below do not depend on timing.
    ASSERT_TRUE(entered.Pass());
    EXPECT_EQ(job->GetState(), 1);
    EXPECT_EQ(job->Wait(0, 20), TWK_JOB_WAIT_TIMEOUT);
    auto waiter = std::async(std::launch::async, [&] { return job->Wait(0, 5000); });
    gate.Open();
    EXPECT_EQ(waiter.get(), S_OK);
    EXPECT_EQ(job->GetState(), 3);
    // Run must have returned before the Release below gives up the test's reference.
    run.get();
    job->Release();
}

TEST(TwkJobBase, AFirstWaitDuringARunStillWaitsForItsEnd)
{
    // The done event is made by the first wait; made while the job runs, it must start unset.
    twk_test::Gate gate, entered;
    FnJob* job = FnJob::New([&](FnJob&) {
        entered.Open();
        gate.Pass();
        return 0;
    });
    auto run = std::async(std::launch::async, [&] { return job->Run(); });
    ASSERT_TRUE(entered.Pass());
    EXPECT_EQ(job->Wait(0, 20), TWK_JOB_WAIT_TIMEOUT);
    auto waiter = std::async(std::launch::async, [&] { return job->Wait(0, 5000); });
    gate.Open();
    EXPECT_EQ(waiter.get(), S_OK);
    run.get();
    // Parked again after its run: no longer done.
    job->SetState(twk::kJobStateSuspended);
    EXPECT_EQ(job->Wait(0, 0), TWK_JOB_WAIT_TIMEOUT);
    job->Release();
}

TEST(TwkJobBase, ReceiverFaceReraisesOnlyStartAndFinish)
{
    FnJob* job = FnJob::New();
    twk_test::CodeLog log;
    job->Connect([&](uint32_t code, void*) { log.Add(code); });
    // Of the four codes only 100 and 101 come out again, in the order sent; 405 and 300 are
    // dropped.
    for (uint32_t code : {100u, 405u, 101u, 300u}) job->SendEvent(code, nullptr);
    EXPECT_EQ(log.Codes(), (std::vector<uint32_t>{100, 101}));
    job->Cancel();  // the base does nothing
    EXPECT_EQ(job->GetState(), 0);
    job->Release();
}

}  // namespace
