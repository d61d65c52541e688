#include "records/QsConfig.h"

#include "records/ConfigValue.h"
#include "records/XmlDocument.h"
#include "records/localCache.h"

#include "foundation/FileIO.h"
#include "foundation/LocalDate.h"
#include "foundation/ResourceLocator.h"
#include "foundation/StandardPaths.h"

#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

namespace etrade {
namespace {

// Matches of a path; a failed evaluation counts as no match.
std::vector<XmlNode> all(const XmlNode& node, const std::string& path) {
    auto nodes = node.xpath(path);
    return nodes ? std::move(*nodes) : std::vector<XmlNode>{};
}

std::string text(const XmlNode& node, const char* name) { return node.GetAttributeStringValue(name); }

// One record read by `read` from each node matching `path`; nothing when none match, so the
// field keeps what it had.
template <typename Read>
auto readItems(const XmlNode& node, const std::string& path, Read read)
    -> std::optional<std::vector<decltype(read(node))>> {
    auto items = all(node, path);
    if (items.empty()) return std::nullopt;
    std::vector<decltype(read(node))> list;
    list.reserve(items.size());
    for (const XmlNode& one : items) list.push_back(read(one));
    return list;
}

TradeSite readSite(const XmlNode& item, bool withVersion) {
    TradeSite site;
    site.sname = text(item, "Name");
    site.ip = text(item, "Address");
    if (withVersion) site.tradever = item.GetAttrbuteBoolValue("TradVer");
    site.yybids = text(item, "yybids");
    site.keypin = text(item, "KeyPin");
    site.nport = item.GetAttrbuteIntValue("Port");
    site.weight = item.GetAttrbuteIntValue("Weight");
    site.hosttype = item.GetAttrbuteIntValue("HostType");
    return site;
}

void readSites(const XmlNode& item, JyConfig& config) {
    if (XmlNode site = item.first("./Site"); !site.isNull()) {
        config.bfindbestSite = site.GetAttrbuteBoolValue("bfindbest");
    }
    auto items = all(item, "./Site/ITEM");
    if (!items.empty()) {
        std::vector<TradeSite> trade;
        std::vector<TradeSite> credit;
        for (const XmlNode& node : items) {
            auto site = readSite(node, true);
            (site.hosttype != 0 ? credit : trade).push_back(std::move(site));
        }
        config.tradesite = std::move(trade);
        config.xytradesite = std::move(credit);
    }

    if (XmlNode vip = item.first("./VipSite"); !vip.isNull()) {
        config.bfindbestVipSite = vip.GetAttrbuteBoolValue("bfindbest");
    }
    auto withVersion = [](const XmlNode& node) { return readSite(node, true); };
    if (auto list = readItems(item, "./VipSite/ITEM", withVersion)) {
        config.viptradesite = std::move(*list);
    }

    if (XmlNode hq = item.first("./HQSite"); !hq.isNull()) {
        config.bfindbesthqSite = hq.GetAttrbuteBoolValue("bfindbest");
    }
    auto withoutVersion = [](const XmlNode& node) { return readSite(node, false); };
    if (auto list = readItems(item, "./HQSite/ITEM", withoutVersion)) {
        config.hqsite = std::move(*list);
    }
}

void readLoginModes(const XmlNode& item, JyConfig& config) {
    auto list = readItems(item, "./LoginMode/ITEM", [](const XmlNode& node) {
        LoginMode mode;
        mode.zhlx = node.GetAttrbuteIntValue("AccountType");
        mode.hosttype = node.GetAttrbuteIntValue("HostType");
        mode.zhdesc = text(node, "Prompt");
        return mode;
    });
    if (list) config.loginmode = std::move(*list);
}

void readBranches(const XmlNode& item, JyConfig& config) {
    auto list = readItems(item, "./Branch/ITEM", [](const XmlNode& node) {
        Yybs branch;
        branch.autofill = node.GetAttrbuteIntValue("AutoFill");
        branch.noprefix = node.GetAttrbuteIntValue("NoPrefix");
        branch.hosttype = node.GetAttrbuteIntValue("HostType");
        branch.yybid = text(node, "ID");
        branch.yybname = text(node, "Name");
        branch.yybprefix = text(node, "Prefix");
        return branch;
    });
    if (list) config.yybs = std::move(*list);
}

void readSecurityModes(const XmlNode& item, JyConfig& config) {
    std::vector<SecureMode> list;
    for (const XmlNode& node : all(item, "./SecurityMode/ITEM")) {
        SecureMode mode;
        mode.ntype = node.GetAttrbuteIntValue("SecurityType");
        mode.sname = text(node, "Prompt");
        list.push_back(std::move(mode));
    }
    if (list.empty()) {
        // Without configured modes the login window still offers the default one.
        SecureMode mode;
        mode.sname = "远图星加密";
        list.push_back(std::move(mode));
    }
    config.secure = std::move(list);
}

void readGridColumns(const XmlNode& item, JyConfig& config) {
    auto list = readItems(item, "./GridParams/ITEM", [](const XmlNode& node) {
        GridCellInfo cell;
        cell.cellID = node.GetAttrbuteIntValue("id");
        cell.cellName = node.GetAttributeStringValue("name");
        cell.cellWidth = node.GetAttrbuteIntValue("width");
        const std::string sortid = node.GetAttributeStringValue("sortid");
        cell.cellSortID = sortid.empty() ? -1 : LeadingInt32(sortid);
        cell.cellShowFlag = node.GetAttrbuteBoolValue("showFlag");
        cell.cellFixFlag = node.GetAttrbuteBoolValue("fixFlag");
        cell.cellMarktet = node.GetAttrbuteIntValue("marketFlag");
        return cell;
    });
    if (list) config.gridCellInfoArray = std::move(*list);
}

void readMisc(const XmlNode& item, JyConfig& config) {
    XmlNode node = item.first("./Misc/Option");
    if (node.isNull()) return;
    Misc misc;
    misc.swapcombo = node.GetAttrbuteIntValue("SwapCombo");
    misc.coloryzm = node.GetAttrbuteIntValue("ColorYzm");
    misc.zjzhmaxlen = node.GetAttrbuteIntValue("ZJZHMaxLen");
    misc.mustdigitpwd = node.GetAttrbuteIntValue("MustDigitPwd");
    misc.mustaccountlen = node.GetAttrbuteIntValue("MustAccountLen");
    misc.maxaccountlen = node.GetAttrbuteIntValue("MaxAccountLen");
    misc.aqfscombo = node.GetAttrbuteIntValue("AqfsCombo");
    misc.hascxmode = node.GetAttrbuteIntValue("HasCxMode");
    misc.nyybweight = node.GetAttrbuteIntValue("YybWeight");
    misc.vipxmb = node.GetAttrbuteIntValue("VipXMB");
    misc.bsupportlimitmode = node.GetAttrbuteBoolValue("SUPPORTLIMITMOD");
    misc.urlapplyAuthpass = text(node, "UrlApplyAuthPass");
    misc.urlmodifyAuthpass = text(node, "UrlModifyAuthPass");
    config.pmisc = std::move(misc);
}

// "100-199;300-399;": each range ends with a semicolon; a trailing range without one is
// ignored, and so is an entry without a hyphen (it names no range).
void readRanges(const std::string& prefix, YybRange& range) {
    std::size_t begin = 0;
    while (range.nRealNum < YybRange::kMaxRanges) {
        const std::size_t semi = prefix.find(';', begin);
        if (semi == std::string::npos) break;
        const std::string_view entry(prefix.data() + begin, semi - begin);
        begin = semi + 1;
        const std::size_t dash = entry.find('-');
        if (dash == std::string_view::npos) continue;
        range.SetStartRange(range.nRealNum, LeadingInt32(entry.substr(0, dash)));
        range.SetEndRange(range.nRealNum, LeadingInt32(entry.substr(dash + 1)));
        range.nRealNum = range.nRealNum + 1;
    }
}

void readBranchMap(const XmlNode& item, JyConfig& config) {
    XmlNode node = item.first("./BranchMap");
    if (node.isNull()) return;
    Vyyb map;
    map.maxaccountlen = node.GetAttrbuteIntValue("MAXACCOUNTLEN");
    map.mustaccountlen = node.GetAttrbuteIntValue("MUSTACCOUNTLEN");
    map.headlen = node.GetAttrbuteIntValue("HEADLEN");
    auto ranges = readItems(node, "./yybs/ITEM", [](const XmlNode& rangeNode) {
        YybRange range;
        range.id = rangeNode.GetAttrbuteIntValue("ID");
        readRanges(rangeNode.GetAttributeStringValue("Prefix"), range);
        return range;
    });
    if (ranges) map.yybrange = std::move(*ranges);
    config.vyybs = std::move(map);
}

void readLoginSet(const XmlNode& item, JyConfig& config) {
    XmlNode node = item.first("./LOGINSET");
    if (node.isNull()) return;
    LoginSet set;
    set.buse = node.GetAttrbuteIntValue("buse");
    set.pwdmaxlength = node.GetAttrbuteIntValue("PwdMaxLength");
    set.pwdtype = node.GetAttrbuteIntValue("pwdType");
    set.authmaxlength = node.GetAttrbuteIntValue("AuthMaxLength");
    set.authtype = node.GetAttrbuteIntValue("AuthType");
    set.maxzhlen = node.GetAttrbuteIntValue("MAXZHLEN");
    config.loginsets = set;
}

void readNetwork(const XmlNode& item, JyConfig& config) {
    XmlNode node = item.first("./Network");
    if (node.isNull()) return;
    NetWorkConfig network;
    if (XmlNode timeout = node.first("./Timeout"); !timeout.isNull()) {
        network.njobtimeout = timeout.GetAttrbuteIntValue("JobTimeout");
        network.nconnecttimeout = timeout.GetAttrbuteIntValue("ConnectTimeout");
    }
    config.network = network;
}

void readVersions(const XmlNode& item, JyConfig& config) {
    if (XmlNode node = item.first("./UpdateInfo"); !node.isNull()) {
        config.fversion = text(node, "MainVer");
        config.assversion = text(node, "AssVer");
        config.updatetag = text(node, "UpdateTag");
    }
    if (XmlNode node = item.first("./MachInfo"); !node.isNull()) {
        config.fversion_mac = text(node, "MainVer");
        config.assversion_mac = text(node, "AssVer");
    }
}

void readHqParams(const XmlNode& item, JyConfig& config) {
    XmlNode node = item.first("./HqParams");
    if (node.isNull()) return;
    HqParamInfo params;
    params.bautocheckfast = node.GetAttrbuteBoolValue("autocheckfast");
    params.bautorefreshhq = node.GetAttrbuteBoolValue("autorefreshhq");
    params.nhqrefreshspan = node.GetAttrbuteIntValue("hqrefreshspan");
    params.nfontsize = node.GetAttrbuteIntValue("fontsize");
    config.hqParams = std::move(params);
}

void readLinks(const XmlNode& item, JyConfig& config) {
    XmlNode node = item.first("./ZxLinks");
    if (node.isNull()) return;
    ZxLinkInfo info;
    ZxLinks main;
    main.zxname = text(node, "mainName");
    main.url = text(node, "mainUrl");
    info.mainlink = std::move(main);
    auto links = readItems(item, "./ZxLinks/ITEM", [](const XmlNode& linkNode) {
        ZxLinks link;
        link.zxname = text(linkNode, "name");
        link.url = text(linkNode, "url");
        return link;
    });
    if (links) info.linkItems = std::move(*links);
    config.zxLinks = std::move(info);
}

void readParams(const XmlNode& item, JyConfig& config) {
    if (XmlNode node = item.first("./JyParams"); !node.isNull()) {
        JyParamInfo params;
        params.nlockscreenspan = node.GetAttrbuteIntValue("lockscreenspan");
        config.jyParams = params;
    }
    if (XmlNode node = item.first("./VersionParams"); !node.isNull()) {
        VersionParam params;
        params.hostUpdate = node.GetAttrbuteIntValue("hostupdate");
        params.riskUpdate = node.GetAttrbuteIntValue("riskupdate");
        params.serviceUpdate = node.GetAttrbuteIntValue("serviceupdate");
        params.zxUpdate = node.GetAttrbuteIntValue("zxupdate");
        config.versionParams = params;
    }
    config.webOrigins =
        readItems(item, "./WebOrigins/ITEM", [](const XmlNode& origin) { return text(origin, "Origin"); });
    if (XmlNode node = item.first("./StyleParams"); !node.isNull()) {
        StyleParams params;
        params.colorStyle = node.GetAttrbuteIntValue("colorStyle");
        params.paomaStyle = node.GetAttrbuteIntValue("paomaStyle");
        params.lanStyle = node.GetAttrbuteIntValue("lanStyle");
        params.backStyle = node.GetAttrbuteIntValue("backStyle");
        params.blzdone = node.GetAttrbuteIntValue("fqStyle");
        config.styleParams = params;
    }
}

}  // namespace

QsConfig::QsConfig() : logcachefile(logPathIn(platform::StandardPaths::applicationSupport().string())) {
    if (auto path = platform::ResourceLocator::path("eTrade", "xml")) configPath_ = path->string();
    loadjyconfig();
}

std::string QsConfig::logPathIn(const std::string& applicationSupport) {
    // The same folders as the archive cache's, for the fixed broker code.
    return applicationSupport + "/" + localCache::kBaseFolder + "/" + localCache::kCachesFolder +
        "/PLAR/udata/wtdata/log.txt";
}

void QsConfig::SetLog(const std::string& text) {
    const std::string entry = platform::LocalDate::formatDateTime(*clock_) + "---" + "/" + text + "\r";
    const std::filesystem::path path(logcachefile);
    std::string content;
    std::error_code error;
    if (auto old = platform::FileIO::readFile(path, platform::FileIO::kDefaultMaxBytes, error)) {
        content.assign(old->begin(), old->end());
    } else if (std::filesystem::exists(path, error) || error) {
        return;  // rewriting a log we could not read would throw its entries away
    }
    content += entry;
    platform::FileIO::writeAtomically(path, content, error);
}

QsConfig::QsConfig(std::string configPath, std::string logCachePath)
    : logcachefile(std::move(logCachePath)), configPath_(std::move(configPath)) {
    loadjyconfig();
}

JyConfig QsConfig::readItem(const XmlNode& item) {
    JyConfig config;
    config.qsmc = text(item, "QsTag");
    config.classfication = text(item, "ClassificationName");
    config.qsid = item.GetAttrbuteIntValue("QsId");
    config.qsjc = text(item, "QsJc");
    readSites(item, config);
    readLoginModes(item, config);
    readBranches(item, config);
    readSecurityModes(item, config);
    readGridColumns(item, config);
    readMisc(item, config);
    readBranchMap(item, config);
    readLoginSet(item, config);
    readNetwork(item, config);
    readVersions(item, config);
    readHqParams(item, config);
    readLinks(item, config);
    readParams(item, config);
    return config;
}

void QsConfig::loadjyconfig() {
    loadError_.clear();
    if (configPath_.empty()) {
        loadError_ = "no eTrade.xml resource";
        return;
    }
    auto doc = XmlDocument::parseFile(configPath_, &loadError_);
    if (!doc) return;
    auto items = all(doc->root(), "//Classification/ITEM");
    if (items.empty()) {
        loadError_ = "no //Classification/ITEM element";
        return;
    }
    jyconfigs.emplace();
    jyconfigs->push_back(readItem(items.front()));
}

}  // namespace etrade
