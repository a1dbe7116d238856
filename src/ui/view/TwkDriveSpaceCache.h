#pragma once
// Size and free bytes of drives for the details view's capacity bars, asked on worker threads so
// that painting never waits for a file system (a hung network mount would freeze the window).
//
// A path is asked once; its answer is kept and asked again in the background after the refresh
// period, the old answer serving meanwhile. An answer that does not come within the time-out counts
// as failed (the cell shows the plain size text); at most one question per path is in flight, so
// a hung mount holds one thread, not one per paint.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace twk {

class TwkDriveSpaceCache {
public:
    // Total and free bytes of the file system holding the path; may block.
    using Query = std::function<bool(const std::u16string& path, uint64_t& total, uint64_t& free)>;
    enum class State { Pending,
                       Known,
                       Failed };

    // The program's cache over the system's figures (QStorageInfo).
    static TwkDriveSpaceCache& Instance();
    static bool SystemQuery(const std::u16string& path, uint64_t& total, uint64_t& free);

    explicit TwkDriveSpaceCache(Query query, std::chrono::milliseconds timeout = std::chrono::seconds(5),
                                std::chrono::milliseconds refresh = std::chrono::seconds(10));
    ~TwkDriveSpaceCache();
    TwkDriveSpaceCache(const TwkDriveSpaceCache&) = delete;
    TwkDriveSpaceCache& operator=(const TwkDriveSpaceCache&) = delete;

    // Never blocks. Known with the figures, Pending while the first answer is awaited, Failed when
    // the path could not be asked or did not answer in time.
    State Lookup(const std::u16string& path, uint64_t& total, uint64_t& free);

private:
    struct Shared;
    void Ask(const std::u16string& path);

    std::shared_ptr<Shared> shared_;  // also held by the workers, which may outlive the cache
    Query query_;
    std::chrono::milliseconds timeout_;
    std::chrono::milliseconds refresh_;
};

}  // namespace twk
