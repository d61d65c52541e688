#include "records/localCache.h"

#include "records/CacheArchiveNames.h"
#include "records/RecordArchive.h"

#include "foundation/FileIO.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/LocalDate.h"
#include "foundation/Log.h"
#include "foundation/StandardPaths.h"

#include <system_error>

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

// A readable archive at `path`; nothing for an empty path (no token yet), a missing,
// empty or undecodable file.
std::optional<platform::KeyedUnarchiver> openArchive(const localCache::ArchiveReader& reader, const std::string& path) {
    if (path.empty()) return std::nullopt;
    const auto bytes = reader(path);
    if (!bytes) return std::nullopt;
    return platform::KeyedUnarchiver::open(*bytes);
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

// The root record of a readable archive, or nothing.
template <class T>
std::optional<T> copyLoad(const localCache::ArchiveReader& reader, const std::string& path, const char* rootKey) {
    auto coder = openArchive(reader, path);
    if (!coder) return std::nullopt;
    return decodeRecord<T>(*coder, rootKey);
}

// Calls fill with the archived root record (null when the archive holds none) and answers
// true; false when nothing readable is cached.
template <class T, class Fill>
bool fillLoad(const localCache::ArchiveReader& reader, const std::string& path, const char* rootKey, Fill&& fill) {
    auto coder = openArchive(reader, path);
    if (!coder) return false;
    const std::optional<T> archived = decodeRecord<T>(*coder, rootKey);
    fill(archived ? &*archived : nullptr);
    return true;
}

template <class T>
std::vector<T> deepcopies(const std::vector<T>& items) {
    std::vector<T> copies;
    copies.reserve(items.size() + 1);
    for (const T& item : items) copies.push_back(item.deepcopy());
    return copies;
}

bool fillSites(const localCache::ArchiveReader& reader, const std::string& path, const char* rootKey,
               TradeSiteInfo& sites) {
    return fillLoad<TradeSiteInfo>(reader, path, rootKey, [&](const TradeSiteInfo* archived) {
        sites.bfindbest = archived != nullptr && archived->bfindbest;
        sites.nlastindex = archived != nullptr ? archived->nlastindex : 0;
        sites.releaseSiteinfos();
        if (archived != nullptr && !archived->tradesites.empty()) sites.tradesites = deepcopies(archived->tradesites);
    });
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

// Makes `folder` and any missing folder above it; the ones made here are private to the
// user, folders that already exist keep their modes. Failures are ignored.
void makePrivateFolders(const fs::path& folder) {
    std::error_code error;
    if (folder.empty() || fs::is_directory(folder, error)) return;
    makePrivateFolders(folder.parent_path());
    if (fs::create_directory(folder, error))
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
}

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
    moveOnce(hqdata / kHqParamFile, cache->m_localhqparamcachefile);
    moveOnce(hqdata / kHttpProxyFile, cache->m_httpproxyinfoparamcachefile);
    return cache;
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

void localCache::SaveLoginInfo(const LoginInfo* info) const { saveRecord(m_logincachefile, kLoginRoot, info); }

std::optional<LoginInfo> localCache::loadLoginInfo() const {
    auto info = copyLoad<LoginInfo>(m_readArchive, m_logincachefile, kLoginRoot);
    if (!info) {
        logUnusable(m_logincachefile, "remembered login");
        return std::nullopt;
    }
    return info->deepcopy();
}

std::error_code localCache::loginInfoReadError() const {
    std::error_code error;
    if (m_logincachefile.empty() || fs::symlink_status(m_logincachefile, error).type() == fs::file_type::not_found)
        return {};
    platform::FileIO::readFile(m_logincachefile, platform::FileIO::kDefaultMaxBytes, error);
    return error;
}

void localCache::SaveMultiloginInfo(const MultizhLogininfo* info) const {
    saveRecord(m_multilogincachefile, kMultiloginRoot, info);
}

bool localCache::loadMultiloginInfo(MultizhLogininfo& info) const {
    const bool loaded = fillLoad<MultizhLogininfo>(m_readArchive, m_multilogincachefile, kMultiloginRoot,
                                                   [&](const MultizhLogininfo* archived) {
                                                       info.releasezhinfos();
                                                       if (archived != nullptr && !archived->zhinfos.empty())
                                                           info.zhinfos = deepcopies(archived->zhinfos);
                                                   });
    if (!loaded) logUnusable(m_multilogincachefile, "remembered logins");
    return loaded;
}

void localCache::SaveScInfo(ScInfo* info) const { saveDayRecord(m_scinfocachefile, kScInfoRoot, info, *m_clock); }

bool localCache::loadScInfo(ScInfo& info) const {
    auto archived = copyLoad<ScInfo>(m_readArchive, m_scinfocachefile, kScInfoRoot);
    if (!archived || !isSameDay(archived->savedate)) return false;
    info.releasescinfos();
    if (!archived->m_scinfos.empty()) {
        info.m_scinfos = deepcopies(archived->m_scinfos);
        info.m_bHasSCStruc = true;
    }
    return true;
}

bool localCache::SaveLocalJySite(const TradeSiteInfo* sites) const {
    return saveRecord(m_localjysitecachefile, kJySiteRoot, sites);
}

bool localCache::loadLocalJySite(TradeSiteInfo& sites) const {
    return fillSites(m_readArchive, m_localjysitecachefile, kJySiteRoot, sites);
}

bool localCache::SaveLocalXYJySite(const TradeSiteInfo* sites) const {
    return saveRecord(m_localxyjysitecachefile, kXyJySiteRoot, sites);
}

bool localCache::loadLocalXYJySite(TradeSiteInfo& sites) const {
    return fillSites(m_readArchive, m_localxyjysitecachefile, kXyJySiteRoot, sites);
}

bool localCache::SaveLocalHqSite(const TradeSiteInfo* sites) const {
    return saveRecord(m_localhqsitecachefile, kHqSiteRoot, sites);
}

bool localCache::loadLocalHqSite(TradeSiteInfo& sites) const {
    return fillSites(m_readArchive, m_localhqsitecachefile, kHqSiteRoot, sites);
}

bool localCache::SaveHqParamInfo(const HqParamInfo* params) const {
    return saveRecord(m_localhqparamcachefile, kHqParamRoot, params);
}

std::optional<HqParamInfo> localCache::loadHqParamInfo() const {
    auto params = copyLoad<HqParamInfo>(m_readArchive, m_localhqparamcachefile, kHqParamRoot);
    return params ? std::optional(params->deepcopy()) : std::nullopt;
}

void localCache::SaveDataLltjInfo(DataLitj* counters) const {
    if (counters == nullptr) return;
    counters->savedate = m_clock->now();
    writeArchive(m_locallltjcachefile, kLltjRoot, *counters);
}

std::optional<DataLitj> localCache::loadDataLltjInfo() const {
    auto counters = copyLoad<DataLitj>(m_readArchive, m_locallltjcachefile, kLltjRoot);
    return counters ? std::optional(counters->deepcopy(*m_clock)) : std::nullopt;
}

void localCache::SaveZxLinkInfo(const ZxLinkInfo* links) const {
    saveRecord(m_localzxlinkcachefile, kZxLinkRoot, links);
}

bool localCache::loadZxLinkInfo(ZxLinkInfo& links) const {
    return fillLoad<ZxLinkInfo>(m_readArchive, m_localzxlinkcachefile, kZxLinkRoot, [&](const ZxLinkInfo* archived) {
        links.releaselinks();
        links.mainlink.reset();
        if (archived == nullptr) return;
        if (archived->mainlink) links.mainlink = archived->mainlink->deepcopy();
        if (archived->linkItems && !archived->linkItems->empty()) links.linkItems = deepcopies(*archived->linkItems);
    });
}

void localCache::SaveGpdml(GpdmlInfo* lists) const { saveDayRecord(m_gpdmlcachefile, kGpdmlRoot, lists, *m_clock); }

bool localCache::loadGpdml(GpdmlInfo&) const { return false; }

void localCache::SaveVersionParam(const VersionParam* params) const {
    saveRecord(m_versionparamcachefile, kVersionRoot, params);
}

bool localCache::loadVersionParam(VersionParam& params) const {
    return fillLoad<VersionParam>(m_readArchive, m_versionparamcachefile, kVersionRoot,
                                  [&](const VersionParam* archived) {
                                      if (archived == nullptr) return;
                                      params.versionID = archived->versionID;
                                      params.hostUpdate = archived->hostUpdate;
                                      params.riskUpdate = archived->riskUpdate;
                                      params.serviceUpdate = archived->serviceUpdate;
                                      params.zxUpdate = archived->zxUpdate;
                                      params.blzdone = archived->blzdone;
                                      params.blzdtwo = archived->blzdtwo;
                                  });
}

void localCache::SaveStyleParam(const StyleParams* params) const {
    saveRecord(m_styleparamcachefile, kStyleRoot, params);
}

std::optional<StyleParams> localCache::loadStyleParam() const {
    auto params = copyLoad<StyleParams>(m_readArchive, m_styleparamcachefile, kStyleRoot);
    return params ? std::optional(params->deepcopy()) : std::nullopt;
}

void localCache::SaveGridCellInfo(const gridCellInfoForCache* columns) const {
    saveRecord(m_gridcellparamcachefile, kGridCellRoot, columns);
}

bool localCache::loadGridcCellInfo(gridCellInfoForCache& columns) const {
    return fillLoad<gridCellInfoForCache>(
        m_readArchive, m_gridcellparamcachefile, kGridCellRoot, [&](const gridCellInfoForCache* archived) {
            columns.releaseSiteinfos();
            if (archived != nullptr && archived->gridCellInfoArray && !archived->gridCellInfoArray->empty())
                columns.gridCellInfoArray = deepcopies(*archived->gridCellInfoArray);
        });
}

bool localCache::SaveHttpProxyInfo(const HttpProxyInfo* proxy) const {
    return saveRecord(m_httpproxyinfoparamcachefile, kHttpProxyRoot, proxy);
}

std::optional<HttpProxyInfo> localCache::loadHttpProxyInfo() const {
    auto proxy = copyLoad<HttpProxyInfo>(m_readArchive, m_httpproxyinfoparamcachefile, kHttpProxyRoot);
    return proxy ? std::optional(proxy->deepcopy()) : std::nullopt;
}

// --- per-account archives ----------------------------------------------------------------

void localCache::SaveGddm(GdInfo* holders) const { saveDayRecord(m_gddmcachefile, kGddmRoot, holders, *m_clock); }

bool localCache::loadGddm(GdInfo& holders) const {
    auto archived = copyLoad<GdInfo>(m_readArchive, m_gddmcachefile, kGddmRoot);
    if (!archived || !isSameDay(archived->savedate)) return false;
    holders.releasegdmxs();
    if (!archived->gddms.empty()) holders.gddms = deepcopies(archived->gddms);
    return true;
}

void localCache::SaveYhxx(YhxxInfo* banks) const { saveDayRecord(m_yhxxcachefile, kYhxxRoot, banks, *m_clock); }

bool localCache::loadYhxx(YhxxInfo& banks) const {
    auto archived = copyLoad<YhxxInfo>(m_readArchive, m_yhxxcachefile, kYhxxRoot);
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
    auto archived = copyLoad<JjInfo>(m_readArchive, m_jjxxcachefile, kJjxxRoot);
    if (!archived || !isSameDay(archived->savedate)) return false;
    fillFunds(funds, *archived);
    return true;
}

void localCache::SaveLcxx(JjInfo* products) const { saveDayRecord(m_lcxxcachefile, kLcxxRoot, products, *m_clock); }

bool localCache::loadLcxx(JjInfo& products) const {
    auto archived = copyLoad<JjInfo>(m_readArchive, m_lcxxcachefile, kLcxxRoot);
    if (!archived || !isSameDay(archived->savedate)) return false;
    fillFunds(products, *archived);
    return true;
}

void localCache::SaveJyParamInfo(const JyParamInfo* params) const {
    saveRecord(m_localjyparamcachefile, kJyParamRoot, params);
}

std::optional<JyParamInfo> localCache::loadJyParamInfo() const {
    auto params = copyLoad<JyParamInfo>(m_readArchive, m_localjyparamcachefile, kJyParamRoot);
    return params ? std::optional(params->deepcopy()) : std::nullopt;
}

bool localCache::DeleteLoginInfo() const { return removeArchive(m_logincachefile); }

bool localCache::DeleteMultiloginInfo() const { return removeArchive(m_multilogincachefile); }

}  // namespace etrade
