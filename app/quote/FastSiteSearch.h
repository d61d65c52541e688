#pragma once
// One kind of fastest-site search (quote or trade). Every site of the list gets a probe
// thread that connects to it and, for quote sites, sends one host-data request and times
// the answer; a collector thread waits a bounded time and picks the fastest site.
//
// A quote site's request time counts only when a whole answer head for the probe's request
// came back; a site that closes or sends something else never wins. With two or more sites
// the collector also waits (within its window) while no finished site qualifies, so a site
// that fails at once cannot end the search before a live one has answered.
//
// The probes and the collector work on copies of the sites, owned by their run; the result
// (the probed copies and the chosen index) is handed to the main loop, where `Done` runs.
// So no thread ever touches a list the main thread owns, and a list dropped while a search
// runs is simply not updated. Each run has its own probe counter, so probes left over from
// an earlier run never count for a later one.

#include "records/Bytes.h"
#include "records/TradeSite.h"

#include "foundation/LivenessToken.h"
#include "foundation/MainLoop.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace etrade {

struct FastSiteSearchTimings {
    std::chrono::milliseconds connectWait{10000};  // a probe's connect
    std::chrono::milliseconds writeWait{10000};  // socket writable for the request
    std::chrono::milliseconds readWait{10000};  // socket readable for the answer
    std::chrono::milliseconds collectWindow{4000};  // the collector's first wake-up after this ends it
    std::chrono::milliseconds backstop{6000};  // wakes the collector at the latest
};

class FastSiteSearch {
public:
    enum class Kind { Quote, Trade };

    static constexpr double kBestTimeStart = 10000.0;
    // Request times that never win: the request could not be written whole, or what came
    // back was not a whole answer head for it (the site closed, sent something else).
    static constexpr double kNotWritten = 9999999999.0;
    static constexpr double kNoAnswer = 9999999999.0;
    static constexpr std::size_t kReadLimit = 10240;

    // Runs on the main loop with the probed copies of the sites and the chosen index.
    using Done = std::function<void(std::int32_t bestIndex, std::vector<TradeSite> sites)>;

    FastSiteSearch(platform::MainLoop& loop, Kind kind);
    // Wakes every probe and collector still running, waits for them, and drops any result
    // not yet delivered.
    ~FastSiteSearch();
    FastSiteSearch(const FastSiteSearch&) = delete;
    FastSiteSearch& operator=(const FastSiteSearch&) = delete;

    void setTimings(const FastSiteSearchTimings& timings) { timings_ = timings; }
    const FastSiteSearchTimings& timings() const { return timings_; }

    // Starts a search over copies of `sites` (quote probes send `probeBody`). False, and
    // nothing done, while a search of this kind is running.
    bool start(std::vector<TradeSite> sites, std::int32_t currentIndex, Bytes probeBody, Done done);
    // True from start() until just before its Done runs.
    bool running() const { return running_; }

    // Picks the fastest qualifying site; `current` when none qualifies. Of equal times the
    // earlier site wins.
    static std::int32_t chooseBest(Kind kind, const std::vector<TradeSite>& sites, std::int32_t current);
    static bool qualifies(Kind kind, const TradeSite& site);

private:
    struct Run;
    static void probe(std::shared_ptr<Run> run, std::size_t index);
    static void collect(std::shared_ptr<Run> run);
    void reap();

    platform::MainLoop& loop_;
    Kind kind_;
    FastSiteSearchTimings timings_;
    bool running_ = false;
    std::vector<std::shared_ptr<Run>> runs_;
    // Results posted to the loop watch this, so none is applied after destruction.
    platform::LivenessToken alive_;
};

}  // namespace etrade
