#include "records/localCache.h"

#include "records/CacheArchiveNames.h"
#include "records/RecordArchive.h"

#include "foundation/FileIO.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/LocalDate.h"
#include "foundation/Log.h"
#include "foundation/StandardPaths.h"

#include <system_error>
#include <utility>

namespace etrade {
namespace fs = std::filesystem;
using namespace cachearchive;

namespace {

// Leaves room for the longest archive name within a file name's 255 bytes.
constexpr std::size_t kMaxTokenLength = 200;

bool isPlainFolderName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
        name.find('\0') == std::string::npos;
}

std::optional<platform::Bytes> readArchiveFile(const std::string& path) {
    return platform::FileIO::readFile(path, platform::FileIO::kDefaultMaxBytes);
}

template <class T>
bool writeArchive(const std::string& path, const char* rootKey, const T& record) {
    if (path.empty()) return true;  // nothing is cached for this login: not a failure
    auto bytes = archiveRecord(rootKey, record);
    if (!bytes) {
        platform::Log::warning("cache not saved: ", rootKey, " could not be archived");
        return false;
    }
    // A failed write leaves the previous archive as it was; callers that keep what the user
    // chose tell the user, the rest leave a line in the log.
    std::error_code error;
    if (!platform::FileIO::writeAtomicallyWithMode(path, *bytes, 0600, error)) {
        platform::Log::warning("cache not saved: ", path, ": ", error.message());
        return false;
    }
    return true;
}

template <class T>
bool saveRecord(const std::string& path, const char* rootKey, const T* record) {
    return record == nullptr || writeArchive(path, rootKey, *record);
}

// The archive carries the date of its save; the caller's record does not keep it.
template <class T>
void saveDayRecord(const std::string& path, const char* rootKey, T* record, const platform::SystemClock& clock) {
    if (record == nullptr) return;
    record->savedate = clock.now();
    writeArchive(path, rootKey, *record);
    record->savedate.reset();
}

// Why an archive that exists gave nothing, for the log: a remembered value that vanished can
// be traced. A missing file is the usual first start and says nothing.
void logUnusable(const std::string& path, const char* what) {
    std::error_code error;
    if (path.empty() || fs::symlink_status(path, error).type() == fs::file_type::not_found) return;
    const auto bytes = platform::FileIO::readFile(path, platform::FileIO::kDefaultMaxBytes, error);
    if (!bytes)
        platform::Log::warning(what, " not read: ", path, ": ", error.message());
    else if (bytes->empty())
        platform::Log::warning(what, " not read: ", path, " is empty");
    else
        platform::Log::warning(what, " not read: ", path, " holds no readable record");
}

template <class T>
std::vector<T> deepcopies(const std::vector<T>& items) {
    std::vector<T> copies;
    copies.reserve(items.size() + 1);
    for (const T& item : items) copies.push_back(item.deepcopy());
    return copies;
}

bool fillSites(const std::optional<TradeSiteInfo>& archived, TradeSiteInfo& sites) {
    if (!archived) return false;
    sites.bfindbest = archived->bfindbest;
    sites.nlastindex = archived->nlastindex;
    sites.releaseSiteinfos();
    if (!archived->tradesites.empty()) sites.tradesites = deepcopies(archived->tradesites);
    return true;
}

bool removeArchive(const std::string& path) {
    if (path.empty()) return false;
    std::error_code error;
    const auto status = fs::symlink_status(path, error);
    if (status.type() == fs::file_type::not_found) return true;
    if (error) return false;
    return fs::remove(path, error) && !error;
}

std::string pathIn(const fs::path& folder, const std::string& name) { return (folder / name).string(); }

// An archive of the old place moves to the new one, unless the new one already holds it.
void moveOnce(const fs::path& from, const fs::path& to) {
    std::error_code error;
    if (fs::exists(to, error) || !fs::is_regular_file(from, error)) return;
    fs::rename(from, to, error);
    if (!error) return;
    // Another file system: copy, then drop the old one only when the copy is complete.
    if (fs::copy_file(from, to, error)) {
        fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, error);
        fs::remove(from, error);
    }
}

}  // namespace

void localCache::damaged(const std::string& path, Kept kept, const char* what) const {
    if (kept == Kept::Cache) {
        platform::Log::warning(what, " not read: ", path, " does not decode; it is fetched and saved again");
        return;
    }
    // What the user chose is not written over: the file goes aside for them to see, and the
    // defaults hold until they choose again.
    std::error_code error;
    if (const auto aside = platform::FileIO::setAside(path, error)) {
        platform::Log::warning(what, " ", path, " does not decode; kept as ", aside->string(), ", defaults used");
        m_setAside.push_back({aside->string(), true});
        return;
    }
    platform::Log::warning(what, " ", path, " does not decode and cannot be set aside: ", error.message(),
                           "; defaults used");
    m_setAside.push_back({path, false});
}

void localCache::unread(const std::string& path, Kept kept, const char* what) const {
    if (m_unreadable.count(path)) return;
    std::error_code error;
    if (fs::symlink_status(path, error).type() == fs::file_type::not_found) return;
    // Read again for the reason: a reader from memory may have nothing for a file that reads.
    if (platform::FileIO::readFile(path, platform::FileIO::kDefaultMaxBytes, error) || !error ||
        error == std::errc::no_such_file_or_directory)
        return;
    if (kept == Kept::Cache) {
        // Written over at its next save; said, so that what it held coming back lost is explained.
        platform::Log::warning(what, " not read: ", path, ": ", error.message(),
                               "; defaults used until it is saved again");
        return;
    }
    // What the user chose is in there still: their defaults hold for this run, and nothing of
    // this run is saved over it, so that it is whole once they can read it again.
    platform::Log::warning(what, " not read: ", path, ": ", error.message(), "; defaults used, the file left as it is");
    m_unreadable.emplace(path, error);
    // The login window tells of the remembered login itself (loginInfoReadError).
    if (path != m_logincachefile) m_setAside.push_back({path, false, error.message()});
}

template <class T>
bool localCache::saveChoice(const std::string& path, const char* rootKey, const T* record) const {
    if (record != nullptr && m_unreadable.count(path)) {
        platform::Log::warning("not saved: ", path, " could not be read and is left as it is");
        return false;
    }
    return saveRecord(path, rootKey, record);
}

template <class T>
std::optional<T> localCache::loadRecord(const std::string& path, const char* rootKey, Kept kept,
                                        const char* what) const {
    if (path.empty()) return std::nullopt;
    const auto bytes = m_readArchive(path);
    if (!bytes) {
        unread(path, kept, what);
        return std::nullopt;
    }
    if (const auto coder = platform::KeyedUnarchiver::open(*bytes)) {
        if (auto record = decodeRecord<T>(*coder, rootKey)) return record;
    }
    damaged(path, kept, what);
    return std::nullopt;
}

std::vector<localCache::DamagedFile> localCache::takeSetAside() { return std::exchange(m_setAside, {}); }

fs::path localCache::baseFolder() { return platform::StandardPaths::applicationSupport() / kBaseFolder; }

fs::path localCache::brokerFolder(const std::string& shortName) { return baseFolder() / kCachesFolder / shortName; }

fs::path localCache::accountFolder(const std::string& shortName) {
    return platform::StandardPaths::documents() / kCachesFolder / shortName / "udata" / "wtdata";
}

fs::path localCache::configFolder(const std::string& shortName) {
    return platform::StandardPaths::configuration() / kBaseFolder / shortName;
}

localCache::localCache(std::string shortName, std::shared_ptr<platform::SystemClock> clock)
    : m_clock(clock ? std::move(clock) : platform::RealSystemClock::instance()), m_readArchive(readArchiveFile),
      m_shortName(std::move(shortName)) {}

void localCache::setArchiveReader(ArchiveReader reader) {
    m_readArchive = reader ? std::move(reader) : ArchiveReader(readArchiveFile);
}

std::unique_ptr<localCache> localCache::initLoginInfo(const std::string& shortName,
                                                      std::shared_ptr<platform::SystemClock> clock) {
    // The short name comes from the broker configuration and becomes a folder name.
    const std::string name = isPlainFolderName(shortName) ? shortName : kDefaultShortName;
    std::unique_ptr<localCache> cache(new localCache(name, std::move(clock)));
    platform::Log::notice(baseFolder().string());
    cache->createFolders();

    const fs::path udata = brokerFolder(name) / "udata";
    const fs::path wtdata = udata / "wtdata";
    const fs::path hqdata = udata / "hqdata";
    const fs::path zxdata = udata / "zxdata";
    cache->m_logincachefile = pathIn(wtdata, kLoginFile);
    cache->m_multilogincachefile = pathIn(wtdata, kMultiloginFile);
    cache->m_scinfocachefile = pathIn(wtdata, kScInfoFile);
    cache->m_localjysitecachefile = pathIn(wtdata, kJySiteFile);
    cache->m_localxyjysitecachefile = pathIn(wtdata, kXyJySiteFile);
    cache->m_localhqsitecachefile = pathIn(hqdata, kHqSiteFile);
    cache->m_localhqparamcachefile = pathIn(configFolder(name), kHqParamFile);
    cache->m_locallltjcachefile = pathIn(hqdata, kLltjFile);
    cache->m_localzxlinkcachefile = pathIn(zxdata, kZxLinkFile);
    cache->m_gpdmlcachefile = pathIn(hqdata, kGpdmlFile);
    cache->m_versionparamcachefile = pathIn(hqdata, kVersionFile);
    cache->m_styleparamcachefile = pathIn(hqdata, kStyleFile);
    cache->m_gridcellparamcachefile = pathIn(hqdata, kGridCellFile);
    cache->m_httpproxyinfoparamcachefile = pathIn(configFolder(name), kHttpProxyFile);
    cache->m_mainwindowcachefile = pathIn(configFolder(name), kMainWindowFile);
    moveOnce(hqdata / kHqParamFile, cache->m_localhqparamcachefile);
    moveOnce(hqdata / kHttpProxyFile, cache->m_httpproxyinfoparamcachefile);
    return cache;
}

void localCache::makePrivateFolders(const fs::path& folder) {
    std::error_code error;
    if (folder.empty() || fs::is_directory(folder, error)) return;
    makePrivateFolders(folder.parent_path());
    if (fs::create_directory(folder, error))
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
}

void localCache::createFolders() const {
    const fs::path base = baseFolder();
    const fs::path broker = brokerFolder(m_shortName);
    for (const fs::path& folder : {base, base / kCachesFolder, broker, broker / "udata", broker / "udata/wtdata",
                                   broker / "udata/hqdata", broker / "udata/zxdata", broker / "udata/wtcache",
                                   broker / "udata/hqcache", broker / "udata/zxcache", configFolder(m_shortName)})
        makePrivateFolders(folder);
}

bool localCache::isSafeToken(std::string_view token) {
    if (token.empty() || token.size() > kMaxTokenLength) return false;
    for (char c : token) {
        const bool plain =
            (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '_';
        if (!plain) return false;
    }
    return true;
}

bool localCache::initWithtoken(const std::string& token) {
    m_gddmcachefile.clear();
    m_yhxxcachefile.clear();
    m_jjxxcachefile.clear();
    m_lcxxcachefile.clear();
    m_localjyparamcachefile.clear();
    if (!isSafeToken(token)) {
        platform::Log::warning("account cache disabled for this login: unusable account token");
        return false;
    }
    const fs::path folder = accountFolder(m_shortName);
    makePrivateFolders(folder);
    m_gddmcachefile = pathIn(folder, token + kGddmFile);
    m_yhxxcachefile = pathIn(folder, token + kYhxxFile);
    m_jjxxcachefile = pathIn(folder, token + kJjxxFile);
    m_lcxxcachefile = pathIn(folder, token + kLcxxFile);
    m_localjyparamcachefile = pathIn(folder, token + kJyParamFile);
    return true;
}

bool localCache::isSameDay(const std::optional<platform::SystemClock::time_point>& savedate) const {
    if (!savedate) return false;
    const std::string saved = platform::LocalDate::formatDate(*savedate);
    return !saved.empty() && saved == platform::LocalDate::formatDate(m_clock->now());
}

// --- broker-wide archives ---------------------------------------------------------------

std::error_code localCache::readErrorOf(const std::string& path) const {
    const auto kept = m_unreadable.find(path);
    return kept != m_unreadable.end() ? kept->second : std::error_code{};
}

bool localCache::SaveLoginInfo(const LoginInfo* info) const { return saveChoice(m_logincachefile, kLoginRoot, info); }

std::optional<LoginInfo> localCache::loadLoginInfo() const {
    auto info = loadRecord<LoginInfo>(m_logincachefile, kLoginRoot, Kept::Choice, "remembered login");
    if (!info) {
        if (!m_unreadable.count(m_logincachefile)) logUnusable(m_logincachefile, "remembered login");
        return std::nullopt;
    }
    return info->deepcopy();
}

std::error_code localCache::loginInfoReadError() const {
    // A load that could not read it knows why already.
    if (const auto kept = m_unreadable.find(m_logincachefile); kept != m_unreadable.end()) return kept->second;
    std::error_code error;
    if (m_logincachefile.empty() || fs::symlink_status(m_logincachefile, error).type() == fs::file_type::not_found)
        return {};
    platform::FileIO::readFile(m_logincachefile, platform::FileIO::kDefaultMaxBytes, error);
    return error;
}

bool localCache::SaveMultiloginInfo(const MultizhLogininfo* info) const {
    return saveChoice(m_multilogincachefile, kMultiloginRoot, info);
}

bool localCache::loadMultiloginInfo(MultizhLogininfo& info) const {
    const auto archived =
        loadRecord<MultizhLogininfo>(m_multilogincachefile, kMultiloginRoot, Kept::Choice, "remembered logins");
    if (!archived) {
        if (!m_unreadable.count(m_multilogincachefile)) logUnusable(m_multilogincachefile, "remembered logins");
        return false;
    }
    info.releasezhinfos();
    if (!archived->zhinfos.empty()) info.zhinfos = deepcopies(archived->zhinfos);
    return true;
}

void localCache::SaveScInfo(ScInfo* info) const { saveDayRecord(m_scinfocachefile, kScInfoRoot, info, *m_clock); }

bool localCache::loadScInfo(ScInfo& info) const {
    auto archived = loadRecord<ScInfo>(m_scinfocachefile, kScInfoRoot, Kept::Cache, "market rules");
    if (!archived || !isSameDay(archived->savedate)) return false;
    info.releasescinfos();
    if (!archived->m_scinfos.empty()) {
        info.m_scinfos = deepcopies(archived->m_scinfos);
        info.m_bHasSCStruc = true;
    }
    return true;
}

bool localCache::SaveLocalJySite(const TradeSiteInfo* sites) const {
    return saveChoice(m_localjysitecachefile, kJySiteRoot, sites);
}

bool localCache::loadLocalJySite(TradeSiteInfo& sites) const {
    return fillSites(loadRecord<TradeSiteInfo>(m_localjysitecachefile, kJySiteRoot, Kept::Choice, "trade sites"),
                     sites);
}

bool localCache::SaveLocalXYJySite(const TradeSiteInfo* sites) const {
    return saveChoice(m_localxyjysitecachefile, kXyJySiteRoot, sites);
}

bool localCache::loadLocalXYJySite(TradeSiteInfo& sites) const {
    return fillSites(
        loadRecord<TradeSiteInfo>(m_localxyjysitecachefile, kXyJySiteRoot, Kept::Choice, "credit trade sites"), sites);
}

bool localCache::SaveLocalHqSite(const TradeSiteInfo* sites) const {
    return saveChoice(m_localhqsitecachefile, kHqSiteRoot, sites);
}

bool localCache::loadLocalHqSite(TradeSiteInfo& sites) const {
    return fillSites(loadRecord<TradeSiteInfo>(m_localhqsitecachefile, kHqSiteRoot, Kept::Choice, "quote sites"),
                     sites);
}

bool localCache::SaveHqParamInfo(const HqParamInfo* params) const {
    return saveChoice(m_localhqparamcachefile, kHqParamRoot, params);
}

std::optional<HqParamInfo> localCache::loadHqParamInfo() const {
    auto params = loadRecord<HqParamInfo>(m_localhqparamcachefile, kHqParamRoot, Kept::Choice, "quote settings");
    return params ? std::optional(params->deepcopy()) : std::nullopt;
}

void localCache::SaveDataLltjInfo(DataLitj* counters) const {
    if (counters == nullptr) return;
    counters->savedate = m_clock->now();
    writeArchive(m_locallltjcachefile, kLltjRoot, *counters);
}

std::optional<DataLitj> localCache::loadDataLltjInfo() const {
    auto counters = loadRecord<DataLitj>(m_locallltjcachefile, kLltjRoot, Kept::Cache, "traffic counters");
    return counters ? std::optional(counters->deepcopy(*m_clock)) : std::nullopt;
}

void localCache::SaveZxLinkInfo(const ZxLinkInfo* links) const {
    saveRecord(m_localzxlinkcachefile, kZxLinkRoot, links);
}

bool localCache::loadZxLinkInfo(ZxLinkInfo& links) const {
    const auto archived = loadRecord<ZxLinkInfo>(m_localzxlinkcachefile, kZxLinkRoot, Kept::Cache, "information links");
    if (!archived) return false;
    links.releaselinks();
    links.mainlink.reset();
    if (archived->mainlink) links.mainlink = archived->mainlink->deepcopy();
    if (archived->linkItems && !archived->linkItems->empty()) links.linkItems = deepcopies(*archived->linkItems);
    return true;
}

void localCache::SaveGpdml(GpdmlInfo* lists) const { saveDayRecord(m_gpdmlcachefile, kGpdmlRoot, lists, *m_clock); }

bool localCache::loadGpdml(GpdmlInfo&) const { return false; }

void localCache::SaveVersionParam(const VersionParam* params) const {
    saveRecord(m_versionparamcachefile, kVersionRoot, params);
}

bool localCache::loadVersionParam(VersionParam& params) const {
    const auto archived = loadRecord<VersionParam>(m_versionparamcachefile, kVersionRoot, Kept::Cache, "update flags");
    if (!archived) return false;
    params = *archived;
    return true;
}

void localCache::SaveStyleParam(const StyleParams* params) const {
    saveChoice(m_styleparamcachefile, kStyleRoot, params);
}

std::optional<StyleParams> localCache::loadStyleParam() const {
    auto params = loadRecord<StyleParams>(m_styleparamcachefile, kStyleRoot, Kept::Choice, "appearance");
    return params ? std::optional(params->deepcopy()) : std::nullopt;
}

bool localCache::SaveGridCellInfo(const gridCellInfoForCache* columns) const {
    return saveChoice(m_gridcellparamcachefile, kGridCellRoot, columns);
}

bool localCache::loadGridcCellInfo(gridCellInfoForCache& columns) const {
    const auto archived =
        loadRecord<gridCellInfoForCache>(m_gridcellparamcachefile, kGridCellRoot, Kept::Choice, "column layout");
    if (!archived) return false;
    columns.releaseSiteinfos();
    if (archived->gridCellInfoArray && !archived->gridCellInfoArray->empty())
        columns.gridCellInfoArray = deepcopies(*archived->gridCellInfoArray);
    return true;
}

bool localCache::SaveHttpProxyInfo(const HttpProxyInfo* proxy) const {
    return saveChoice(m_httpproxyinfoparamcachefile, kHttpProxyRoot, proxy);
}

std::optional<HttpProxyInfo> localCache::loadHttpProxyInfo() const {
    auto proxy =
        loadRecord<HttpProxyInfo>(m_httpproxyinfoparamcachefile, kHttpProxyRoot, Kept::Choice, "proxy settings");
    return proxy ? std::optional(proxy->deepcopy()) : std::nullopt;
}

bool localCache::SaveMainWindowFrame(const MainWindowFrame& frame) const {
    return writeArchive(m_mainwindowcachefile, kMainWindowRoot, frame);
}

std::optional<MainWindowFrame> localCache::loadMainWindowFrame() const {
    // Only a place on screen: not worth a notice when damaged, the default place does.
    return loadRecord<MainWindowFrame>(m_mainwindowcachefile, kMainWindowRoot, Kept::Cache, "main window place");
}

// --- per-account archives ----------------------------------------------------------------

void localCache::SaveGddm(GdInfo* holders) const { saveDayRecord(m_gddmcachefile, kGddmRoot, holders, *m_clock); }

bool localCache::loadGddm(GdInfo& holders) const {
    auto archived = loadRecord<GdInfo>(m_gddmcachefile, kGddmRoot, Kept::Cache, "holder accounts");
    if (!archived || !isSameDay(archived->savedate)) return false;
    holders.releasegdmxs();
    if (!archived->gddms.empty()) holders.gddms = deepcopies(archived->gddms);
    return true;
}

void localCache::SaveYhxx(YhxxInfo* banks) const { saveDayRecord(m_yhxxcachefile, kYhxxRoot, banks, *m_clock); }

bool localCache::loadYhxx(YhxxInfo& banks) const {
    auto archived = loadRecord<YhxxInfo>(m_yhxxcachefile, kYhxxRoot, Kept::Cache, "bank accounts");
    if (!archived || !isSameDay(archived->savedate)) return false;
    banks.releaseyhmxs();
    if (!archived->yhmxs.empty()) banks.yhmxs = deepcopies(archived->yhmxs);
    return true;
}

namespace {

// Rebuilds the lists, dictionaries and counts of a fund record from an archived one.
void fillFunds(JjInfo& funds, const JjInfo& archived) {
    funds.releasejjinfos();
    if (!archived.jjgsinfo.empty()) funds.jjgsinfo = deepcopies(archived.jjgsinfo);
    funds.jjzhinfo.reserve(archived.jjzhinfo.size() + 1);
    for (const JjZhInfo& account : archived.jjzhinfo) funds.addAccount(account.deepcopy());
    funds.jjdminfo.reserve(archived.jjdminfo.size() + 1);
    for (const JjdmInfo& product : archived.jjdminfo) funds.addProduct(product.deepcopy());
}

}  // namespace

void localCache::SaveJjxx(JjInfo* funds) const { saveDayRecord(m_jjxxcachefile, kJjxxRoot, funds, *m_clock); }

bool localCache::loadJjxx(JjInfo& funds) const {
    auto archived = loadRecord<JjInfo>(m_jjxxcachefile, kJjxxRoot, Kept::Cache, "fund accounts");
    if (!archived || !isSameDay(archived->savedate)) return false;
    fillFunds(funds, *archived);
    return true;
}

void localCache::SaveLcxx(JjInfo* products) const { saveDayRecord(m_lcxxcachefile, kLcxxRoot, products, *m_clock); }

bool localCache::loadLcxx(JjInfo& products) const {
    auto archived = loadRecord<JjInfo>(m_lcxxcachefile, kLcxxRoot, Kept::Cache, "wealth products");
    if (!archived || !isSameDay(archived->savedate)) return false;
    fillFunds(products, *archived);
    return true;
}

void localCache::SaveJyParamInfo(const JyParamInfo* params) const {
    saveChoice(m_localjyparamcachefile, kJyParamRoot, params);
}

std::optional<JyParamInfo> localCache::loadJyParamInfo() const {
    auto params = loadRecord<JyParamInfo>(m_localjyparamcachefile, kJyParamRoot, Kept::Choice, "trade settings");
    return params ? std::optional(params->deepcopy()) : std::nullopt;
}

bool localCache::DeleteLoginInfo() const { return removeArchive(m_logincachefile); }

bool localCache::DeleteMultiloginInfo() const { return removeArchive(m_multilogincachefile); }

}  // namespace etrade
