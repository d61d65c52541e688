/*
 * Sets up a cache with fixed surroundings and maps an archive number to its path and its load.
 * CacheHome must exist first, since PathOf and Load work on the cache it owns. A caller can get a
 * file's place from PathOf and then run Load with the same number, so the two switches have to
 * agree. The time zone and the log sink are set for the whole process, not for one CacheHome.
 */
#pragma once
// The archive cache as the cache targets and their seeds use it: one cache in a temporary
// home with the fixed clock of HarnessParams.h, each archive's path, its load and its save.
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "testsupport/TempHome.h"
#include "records/localCache.h"
#include "foundation/Log.h"
#include "support/HarnessParams.h"

namespace cacheloads {

using harness::CacheArchive;

// The member order matters: the temporary home is made before the constructor body runs and is
// destroyed after the cache.
struct CacheHome {
    platform::test::TempHome home;
    std::unique_ptr<etrade::localCache> cache;

    // The time zone is set before the cache is created, so local times do not depend on the
    // machine's own setting.
    CacheHome() {
        ::setenv("TZ", harness::kCacheTimeZone, 1);
        ::tzset();
        // A fixed clock keeps validity by day the same on each run, whatever the real date.
        auto clock = std::make_shared<platform::FixedSystemClock>(
            std::chrono::system_clock::from_time_t(static_cast<std::time_t>(harness::kCacheClockSeconds)));
        // Nearly every input is a damaged archive, which the loads log: a line a run would
        // cost more than the load.
        platform::Log::setSink([](platform::LogLevel, std::string_view) {});
        cache = etrade::localCache::initLoginInfo(harness::kCacheShortName, clock);
        // The account folder is created here, so an archive can be written to its path directly.
        std::filesystem::create_directories(etrade::localCache::accountFolder(harness::kCacheShortName));
        cache->initWithtoken(harness::kCacheToken);
    }
};

// Gives the cache's own path for the archive, so callers need not build file names themselves.
inline const std::string& PathOf(const etrade::localCache& c, CacheArchive a) {
    using namespace harness;
    switch (a) {
    case kLogin: return c.logincachefile();
    case kMultilogin: return c.multilogincachefile();
    case kScInfo: return c.scinfocachefile();
    case kJySite: return c.localjysitecachefile();
    case kXyJySite: return c.localxyjysitecachefile();
    case kHqSite: return c.localhqsitecachefile();
    case kHqParam: return c.localhqparamcachefile();
    case kLltj: return c.locallltjcachefile();
    case kZxLink: return c.localzxlinkcachefile();
    case kGpdml: return c.gpdmlcachefile();
    case kVersion: return c.versionparamcachefile();
    case kStyle: return c.styleparamcachefile();
    case kGridCell: return c.gridcellparamcachefile();
    case kHttpProxy: return c.httpproxyinfoparamcachefile();
    case kGddm: return c.gddmcachefile();
    case kYhxx: return c.yhxxcachefile();
    case kJjxx: return c.jjxxcachefile();
    case kLcxx: return c.lcxxcachefile();
    // Takes kJyParam and also any number outside the enum's archives, so a path is returned for
    // every value. Load has the same fallback; a new archive needs a case in both.
    default: return c.localjyparamcachefile();
    }
}

// Runs the archive's load into fresh records.
inline void Load(const etrade::localCache& c, CacheArchive a) {
    using namespace harness;
    // Some loads return their record and others fill one passed in. Each of the latter gets a new
    // record, so nothing carries over from an earlier input. Results are dropped, as only the
    // loading itself matters here.
    switch (a) {
    case kLogin: (void)c.loadLoginInfo(); break;
    case kMultilogin: {
        etrade::MultizhLogininfo v;
        (void)c.loadMultiloginInfo(v);
        break;
    }
    case kScInfo: {
        etrade::ScInfo v;
        (void)c.loadScInfo(v);
        break;
    }
    case kJySite: {
        etrade::TradeSiteInfo v;
        (void)c.loadLocalJySite(v);
        break;
    }
    case kXyJySite: {
        etrade::TradeSiteInfo v;
        (void)c.loadLocalXYJySite(v);
        break;
    }
    case kHqSite: {
        etrade::TradeSiteInfo v;
        (void)c.loadLocalHqSite(v);
        break;
    }
    case kHqParam: (void)c.loadHqParamInfo(); break;
    case kLltj: (void)c.loadDataLltjInfo(); break;
    case kZxLink: {
        etrade::ZxLinkInfo v;
        (void)c.loadZxLinkInfo(v);
        break;
    }
    case kGpdml: {
        etrade::GpdmlInfo v;
        (void)c.loadGpdml(v);
        break;
    }
    case kVersion: {
        etrade::VersionParam v;
        (void)c.loadVersionParam(v);
        break;
    }
    case kStyle: (void)c.loadStyleParam(); break;
    case kGridCell: {
        etrade::gridCellInfoForCache v;
        (void)c.loadGridcCellInfo(v);
        break;
    }
    case kHttpProxy: (void)c.loadHttpProxyInfo(); break;
    case kGddm: {
        etrade::GdInfo v;
        (void)c.loadGddm(v);
        break;
    }
    case kYhxx: {
        etrade::YhxxInfo v;
        (void)c.loadYhxx(v);
        break;
    }
    case kJjxx: {
        etrade::JjInfo v;
        (void)c.loadJjxx(v);
        break;
    }
    case kLcxx: {
        etrade::JjInfo v;
        (void)c.loadLcxx(v);
        break;
    }
    default: (void)c.loadJyParamInfo(); break;
    }
}

}  // namespace cacheloads
