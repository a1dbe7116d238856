#pragma once
// Our code against a plain reference in the same run: the two run in turns, round after round, so a
// busy machine weighs on both alike; every round both must give the same result; the medians are
// printed with the speed ratio ours/reference (reference time / our time: above 1, ours is faster),
// and the same for the processor time spent, with the load average the runs met.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace bench {

using Clock = std::chrono::steady_clock;

// The one-minute load average, for the report (a shared machine's figures mean little without it).
inline std::string LoadAverage()
{
    double load[1] = {0};
    if (::getloadavg(load, 1) != 1) return "?";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", load[0]);
    return text;
}

inline double Median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Outcome {
    double oursMs = 0;
    double referenceMs = 0;
    // The process's processor time (all threads, user and system) over the same runs: on a machine
    // shared with other work it moves far less than the elapsed time.
    double oursCpuMs = 0;
    double referenceCpuMs = 0;
    double Speed() const { return oursMs > 0 ? referenceMs / oursMs : 0; }
};

// This process's and its waited-for children's (a reference may run a tool such as cp).
inline double ProcessCpuMs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    rusage children{};
    ::getrusage(RUSAGE_CHILDREN, &children);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6 + ms(children.ru_utime) + ms(children.ru_stime);
}

inline void Report(const std::string& what, const std::string& reference, const Outcome& o, int rounds)
{
    std::printf("%-46s ours %10.3f ms   reference %10.3f ms   speed ours/reference %6.2fx   (median of %d; reference: %s)\n",
                what.c_str(), o.oursMs, o.referenceMs, o.Speed(), rounds, reference.c_str());
    if (o.oursCpuMs > 0 && o.referenceCpuMs > 0)
        std::printf("%-46s processor time: ours %10.3f ms   reference %10.3f ms   ratio %6.2fx   (load average %s)\n", "",
                    o.oursCpuMs, o.referenceCpuMs, o.referenceCpuMs / o.oursCpuMs, LoadAverage().c_str());
    std::fflush(stdout);
}

// Time within a run that is not the run's own work (reading out its result for the check): a
// Pause held over it takes that time off the run's wall-clock and processor time.
struct PausedTime {
    double ms = 0;
    double cpuMs = 0;
};
inline PausedTime& Paused()
{
    static PausedTime paused;
    return paused;
}
class Pause {
public:
    Pause() : cpuStart_(ProcessCpuMs()), start_(Clock::now()) {}
    Pause(const Pause&) = delete;
    Pause& operator=(const Pause&) = delete;
    ~Pause()
    {
        Paused().ms += std::chrono::duration<double, std::milli>(Clock::now() - start_).count();
        Paused().cpuMs += ProcessCpuMs() - cpuStart_;
    }

private:
    double cpuStart_;
    Clock::time_point start_;
};

// Runs `ours` and `reference` alternately (who goes first changes every round), `rounds` times
// each after one untimed warm-up round. After each run, `resultAfter` (untimed) says what the run
// produced; the two runs of a round must agree, else the program ends with an error: a faster
// wrong answer proves nothing. `prepare`, when given, runs untimed before every run.
template <class R>
Outcome CompareRuns(const std::string& what, const std::string& referenceName, int rounds, const std::function<void()>& ours,
                    const std::function<void()>& reference, const std::function<R()>& resultAfter,
                    const std::function<void()>& prepare = nullptr)
{
    std::vector<double> oursMs, referenceMs, oursCpuMs, referenceCpuMs;
    for (int round = -1; round < rounds; ++round) {
        std::vector<R> results;
        for (int side = 0; side < 2; ++side) {
            const bool oursTurn = (side + (round < 0 ? 0 : round)) % 2 == 0;
            if (prepare) prepare();
            Paused() = {};
            const double cpuStart = ProcessCpuMs();
            const auto start = Clock::now();
            (oursTurn ? ours : reference)();
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count() - Paused().ms;
            const double cpuMs = ProcessCpuMs() - cpuStart - Paused().cpuMs;
            results.push_back(resultAfter());
            if (round >= 0) {
                (oursTurn ? oursMs : referenceMs).push_back(ms);
                (oursTurn ? oursCpuMs : referenceCpuMs).push_back(cpuMs);
            }
        }
        if (!(results[0] == results[1])) {
            std::fprintf(stderr, "%s: ours and the reference (%s) gave different results\n", what.c_str(),
                         referenceName.c_str());
            std::exit(2);
        }
    }
    Outcome o{Median(oursMs), Median(referenceMs), Median(oursCpuMs), Median(referenceCpuMs)};
    Report(what, referenceName, o, rounds);
    return o;
}

// The same for runs that return their result.
template <class R>
Outcome Compare(const std::string& what, const std::string& referenceName, int rounds, const std::function<R()>& ours,
                const std::function<R()>& reference, const std::function<void()>& prepare = nullptr)
{
    R last{};
    return CompareRuns<R>(
        what, referenceName, rounds, [&] { last = ours(); }, [&] { last = reference(); }, [&] { return std::move(last); },
        prepare);
}

}  // namespace bench
