#pragma once

#include "records/DataLitj.h"
#include "records/GdInfo.h"
#include "records/GpdmlInfo.h"
#include "records/HqParamInfo.h"
#include "records/HttpProxyInfo.h"
#include "records/JjInfo.h"
#include "records/JyParamInfo.h"
#include "records/MainWindowFrame.h"
#include "records/LoginInfo.h"
#include "records/ScInfo.h"
#include "records/StyleParams.h"
#include "records/TradeSiteInfo.h"
#include "records/VersionParam.h"
#include "records/YhxxInfo.h"
#include "records/ZxLinkInfo.h"
#include "records/gridCellInfoForCache.h"

#include "foundation/Bytes.h"
#include "foundation/Clock.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <string_view>
#include <utility>
#include <vector>

namespace etrade {

// The archive cache: settings, site lists and the day's account data kept between runs,
// one keyed archive with one root key per file.
//
// Broker-wide archives lie under the application-support folder in
//   vemo_macosx/Library/Caches/duvidid/<short name>/udata/{wtdata,hqdata,zxdata}
// and per-account archives under the documents folder in
//   Library/Caches/duvidid/<short name>/udata/wtdata/<token><name>.arch
// which a token's first use creates. The quote settings, the HTTP proxy and the main
// window's place are configuration and lie under the configuration folder in
// vemo_macosx/<short name>/; an archive of the first two left in the old place is moved there
// once.
//
// Archives hold account numbers: files are written 0600 and the folders the cache makes
// are 0700.
//
// Every operation reads or writes one whole file; nothing is held in memory. Saves replace
// their file atomically; those of what the user sets (the settings sheet, the remembered
// logins, the column layout) answer false when the file could not be written, the rest
// report nothing. A missing file reads as "nothing cached", and so does a cache of server
// data that cannot be read (logged). A file of the user's own choices that is there but
// cannot be read (no permission, not a file) is logged, and is theirs still: it reads as nothing for this run, so
// that its defaults are used, is answered once by takeSetAside with the reason (the
// remembered login's by loginInfoReadError instead), and is never written over in this
// run: its saves answer false (readErrorOf tells why). One that reads but does not decode
// (an empty one included) is damaged: a file of the user's own choices (remembered logins, site choices, quote, trade,
// appearance, column-layout and proxy settings) is set aside as "<name>.corrupt" (see
// FileIO::setAside) for takeSetAside to tell, and reads as nothing, so that its defaults
// are used; a cache of server data (market rules, traffic counters, information links,
// update flags and the day's account data) is logged and fetched again, and the main
// window's place is logged and the window takes its default place. Shareholder, bank,
// fund and wealth-product data and the market rules are valid on the local calendar day of
// their save only.
class localCache {
public:
    // Creates the folder tree (failures ignored) and sets the broker-wide paths. A short
    // name that is empty or not a plain folder name is replaced by kDefaultShortName.
    static std::unique_ptr<localCache>
    initLoginInfo(const std::string& shortName,
                  std::shared_ptr<platform::SystemClock> clock = platform::RealSystemClock::instance());

    // Sets the per-account paths from the account token (broker id and fund account). The
    // token comes from a server's answer: one that is empty, too long or holds anything but
    // ASCII letters, digits, '-' and '_' is refused, which leaves the per-account paths
    // empty (nothing cached for that login). Answers whether the token was taken.
    bool initWithtoken(const std::string& token);
    static bool isSafeToken(std::string_view token);

    // Reads the bytes of one archive file; nothing when it is missing or unreadable.
    using ArchiveReader = std::function<std::optional<platform::Bytes>(const std::string& path)>;
    // Where loads read their archives from: the file system unless a test or a fuzzer
    // hands them over from memory (an empty reader goes back to the file system).
    void setArchiveReader(ArchiveReader reader);

    // Why the file of the user's choices at `path` is left alone for this run: it was there
    // but could not be read at its load, so its saves answer false. No error for any other
    // file, whatever became of its saves.
    std::error_code readErrorOf(const std::string& path) const;

    // Broker-wide archives.
    bool SaveLoginInfo(const LoginInfo* info) const;
    // Nothing when the file is missing, empty, unreadable or undecodable; any but the first
    // is logged.
    std::optional<LoginInfo> loadLoginInfo() const;
    // Why the remembered login's file exists but cannot be read (no permission, not a
    // file); no error when it is missing or readable. After a load that could not read it,
    // the reason that load met: the file is left alone for the run.
    std::error_code loginInfoReadError() const;
    bool SaveMultiloginInfo(const MultizhLogininfo* info) const;
    bool loadMultiloginInfo(MultizhLogininfo& info) const;
    void SaveScInfo(ScInfo* info) const;
    bool loadScInfo(ScInfo& info) const;
    bool SaveLocalJySite(const TradeSiteInfo* sites) const;
    bool loadLocalJySite(TradeSiteInfo& sites) const;
    bool SaveLocalXYJySite(const TradeSiteInfo* sites) const;
    bool loadLocalXYJySite(TradeSiteInfo& sites) const;
    bool SaveLocalHqSite(const TradeSiteInfo* sites) const;
    bool loadLocalHqSite(TradeSiteInfo& sites) const;
    bool SaveHqParamInfo(const HqParamInfo* params) const;
    std::optional<HqParamInfo> loadHqParamInfo() const;
    // Stamps the counters' save date, which they keep.
    void SaveDataLltjInfo(DataLitj* counters) const;
    std::optional<DataLitj> loadDataLltjInfo() const;
    void SaveZxLinkInfo(const ZxLinkInfo* links) const;
    bool loadZxLinkInfo(ZxLinkInfo& links) const;
    void SaveGpdml(GpdmlInfo* lists) const;
    // Always false: the code lists are fetched from the quote server at every start-up,
    // while the day's lists are still written by SaveGpdml.
    bool loadGpdml(GpdmlInfo& lists) const;
    void SaveVersionParam(const VersionParam* params) const;
    bool loadVersionParam(VersionParam& params) const;
    void SaveStyleParam(const StyleParams* params) const;
    std::optional<StyleParams> loadStyleParam() const;
    bool SaveGridCellInfo(const gridCellInfoForCache* columns) const;
    bool loadGridcCellInfo(gridCellInfoForCache& columns) const;
    // The proxy password is never written (see HttpProxyInfo).
    bool SaveHttpProxyInfo(const HttpProxyInfo* proxy) const;
    std::optional<HttpProxyInfo> loadHttpProxyInfo() const;
    // The main window's place, kept with the configuration; one that cannot be read or does
    // not decode is logged and the window takes its default place.
    bool SaveMainWindowFrame(const MainWindowFrame& frame) const;
    std::optional<MainWindowFrame> loadMainWindowFrame() const;

    // Per-account archives; nothing is cached before initWithtoken.
    void SaveGddm(GdInfo* holders) const;
    bool loadGddm(GdInfo& holders) const;
    void SaveYhxx(YhxxInfo* banks) const;
    bool loadYhxx(YhxxInfo& banks) const;
    void SaveJjxx(JjInfo* funds) const;
    bool loadJjxx(JjInfo& funds) const;
    void SaveLcxx(JjInfo* products) const;
    bool loadLcxx(JjInfo& products) const;
    void SaveJyParamInfo(const JyParamInfo* params) const;
    std::optional<JyParamInfo> loadJyParamInfo() const;

    // A damaged file of the user's choices: where it now lies, or where it stays when it
    // could not be moved (the defaults are saved over it then); or one that cannot be read,
    // left where it is, with the reason.
    struct DamagedFile {
        DamagedFile(std::string where, bool movedAside, std::string why = {})
            : path(std::move(where)), setAside(movedAside), unreadable(std::move(why)) {}
        std::string path;
        bool setAside = true;
        std::string unreadable;  // why it cannot be read; empty for one that does not decode
        bool operator==(const DamagedFile&) const = default;
    };
    // The damaged and unreadable files the loads have met since the last call, each
    // answered once.
    std::vector<DamagedFile> takeSetAside();

    // Remove the remembered login (accounts); true when no file is left at the path.
    bool DeleteLoginInfo() const;
    bool DeleteMultiloginInfo() const;

    // Whether a day archive saved at `savedate` is valid now: same local calendar day.
    bool isSameDay(const std::optional<platform::SystemClock::time_point>& savedate) const;

    const std::string& gddmcachefile() const { return m_gddmcachefile; }
    const std::string& yhxxcachefile() const { return m_yhxxcachefile; }
    const std::string& jjxxcachefile() const { return m_jjxxcachefile; }
    const std::string& lcxxcachefile() const { return m_lcxxcachefile; }
    const std::string& logincachefile() const { return m_logincachefile; }
    const std::string& scinfocachefile() const { return m_scinfocachefile; }
    const std::string& multilogincachefile() const { return m_multilogincachefile; }
    const std::string& localjysitecachefile() const { return m_localjysitecachefile; }
    const std::string& localxyjysitecachefile() const { return m_localxyjysitecachefile; }
    const std::string& localhqsitecachefile() const { return m_localhqsitecachefile; }
    const std::string& localhqparamcachefile() const { return m_localhqparamcachefile; }
    const std::string& locallltjcachefile() const { return m_locallltjcachefile; }
    const std::string& localzxlinkcachefile() const { return m_localzxlinkcachefile; }
    const std::string& localjyparamcachefile() const { return m_localjyparamcachefile; }
    const std::string& m_qsjc() const { return m_shortName; }
    const std::string& gpdmlcachefile() const { return m_gpdmlcachefile; }
    const std::string& versionparamcachefile() const { return m_versionparamcachefile; }
    const std::string& styleparamcachefile() const { return m_styleparamcachefile; }
    const std::string& gridcellparamcachefile() const { return m_gridcellparamcachefile; }
    const std::string& httpproxyinfoparamcachefile() const { return m_httpproxyinfoparamcachefile; }
    const std::string& mainwindowcachefile() const { return m_mainwindowcachefile; }

    // Folders, relative to the user's application-support and documents folders.
    static constexpr const char* kBaseFolder = "vemo_macosx";
    static constexpr const char* kCachesFolder = "Library/Caches/duvidid";
    static constexpr const char* kDefaultShortName = "QOR";
    // The base folder (application support + vemo_macosx) and the per-account folder.
    static std::filesystem::path baseFolder();
    static std::filesystem::path brokerFolder(const std::string& shortName);
    static std::filesystem::path accountFolder(const std::string& shortName);
    static std::filesystem::path configFolder(const std::string& shortName);
    // Makes `folder` and any missing folder above it; the ones made here are private to the
    // user, folders that already exist keep their modes. Failures are ignored.
    static void makePrivateFolders(const std::filesystem::path& folder);

private:
    // What a file that does not decode is: the user's choices, or a cache of server data.
    enum class Kept { Choice, Cache };

    localCache(std::string shortName, std::shared_ptr<platform::SystemClock> clock);
    void createFolders() const;
    // The root record of the archive at `path`; nothing when there is no path, the file is
    // missing or unreadable, or it is damaged (then dealt with as `kept` says).
    template <class T>
    std::optional<T> loadRecord(const std::string& path, const char* rootKey, Kept kept, const char* what) const;
    void damaged(const std::string& path, Kept kept, const char* what) const;
    // A file that gave no bytes: logged when it is there but cannot be read, and kept from the
    // saves of this run when it is one of the user's choices.
    void unread(const std::string& path, Kept kept, const char* what) const;
    // Saves a record of the user's choices unless its file could not be read at its load.
    template <class T>
    bool saveChoice(const std::string& path, const char* rootKey, const T* record) const;

    std::shared_ptr<platform::SystemClock> m_clock;
    ArchiveReader m_readArchive;
    std::string m_shortName;
    std::string m_gddmcachefile;
    std::string m_yhxxcachefile;
    std::string m_jjxxcachefile;
    std::string m_lcxxcachefile;
    std::string m_logincachefile;
    std::string m_scinfocachefile;
    std::string m_multilogincachefile;
    std::string m_localjysitecachefile;
    std::string m_localxyjysitecachefile;
    std::string m_localhqsitecachefile;
    std::string m_localhqparamcachefile;
    std::string m_locallltjcachefile;
    std::string m_localzxlinkcachefile;
    std::string m_localjyparamcachefile;
    std::string m_gpdmlcachefile;
    std::string m_versionparamcachefile;
    std::string m_styleparamcachefile;
    std::string m_gridcellparamcachefile;
    std::string m_httpproxyinfoparamcachefile;
    std::string m_mainwindowcachefile;
    // Loads are const to their callers; what they set aside waits here to be told.
    mutable std::vector<DamagedFile> m_setAside;
    // The files of the user's choices that were there but could not be read, with why: left
    // as they are.
    mutable std::map<std::string, std::error_code> m_unreadable;
};

}  // namespace etrade
