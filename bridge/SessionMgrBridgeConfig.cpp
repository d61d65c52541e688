/*
 * Carries settings between the bridge and the core: cloud sync, network status, system
 * configuration and the Zediv cluster configuration. Most methods fetch a service or configuration
 * object from CAppCore and quietly do nothing, or return an empty result, when it is missing. Text
 * read from the core goes through fixed, zero-filled buffers and is converted to UTF-8. The
 * address queries at the end share one parsed cluster document, built from GetZedivXML on first
 * use and kept in m_taapidoc.
 */
#include "bridge/SessionMgrBridge.h"

#include "bridge/DrainDecode.h"
#include "bridge/StringEncoding.h"
#include "bridge/ValueJson.h"
#include "bridge/ZedivClusters.h"
#include "bridge/util/BridgeText.h"

#include "appcore/ILocalCfg.h"
#include "appcore/IMBClient.h"
#include "appcore/ISession.h"
#include "clib/ClibMD5.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

namespace bridge {

namespace {

constexpr char kCloudService[] = "CloudSvc";
constexpr char kTPSerSessionName[] = "TPSerSession";
constexpr int kEngineCfgRoom = 131072;
constexpr std::size_t kMd5ReadSize = 4096;

// Texts the core hands back are GB18030; a setting typed by the user may be either.
std::string CoreTextAsUtf8(const char* bytes) {
    const std::string_view text(bytes);
    // UTF-8 goes first because its byte patterns are strict, while UTF-8 text can often pass as
    // GB18030 and come out as wrong characters. Bytes that fit neither give an empty string.
    if (std::optional<std::string> utf8 = EncodedText::decode(text, StringEncoding::UTF8)) return *utf8;
    return EncodedText::decode(text, StringEncoding::GB18030).value_or(std::string());
}

}  // namespace

void SessionMgrBridge::SetOEMData(const ValueMap& oemData) {
    state_.m_OEMDataDict = oemData;
    const Value* useOld = oemData.find("OEM_KEY_USE_OLD_UPDATE_FLAG");
    // The flag is only ever raised here: a later map without the key, or with a value of 0 or
    // less, leaves m_nUseOldUpdate as it was.
    if (useOld && DrainDecode::IntegerValue(useOld) > 0) holder().m_nUseOldUpdate = 1;
}

void SessionMgrBridge::SetInterNetIp(const std::string& ip) { holder().SetInternetIp(ip); }

void SessionMgrBridge::SetZOZUseDocumentDir(bool useDocuments) {
    holder().GetAppInfo().SetUseDocumentDir(useDocuments);
}

void SessionMgrBridge::SetCloudSyncType(std::int32_t mode) {
    // The mode is stored before binding, so it is kept even when the service or client isn't there
    // yet.
    state_.m_cloudSyncType = mode;
    BindCloudService(mode);
}

void SessionMgrBridge::BindCloudService(std::int32_t mode) {
    CAppCore& core = holder().GetAppCore();
    qor::mobile::IDataService* cloud = core.GetDataService(nullptr, kCloudService);
    if (!cloud) return;
    // Modes 1 and 2 both tie the service to the TPSerSession client and switch anonymous use off;
    // only 2 turns AutoSyncPriData on. Without that client the service's options stay untouched.
    // Any other mode detaches the client and goes anonymous.
    if (mode == 1 || mode == 2) {
        qor::mobile::IMBClient* client = core.FindMBClientBySessionName(kTPSerSessionName);
        if (!client) return;
        cloud->SetOpt("SetCurClient", client);
        cloud->SetOpt("AnonyClient", 0);
        cloud->SetOpt("AutoSyncPriData", mode == 2 ? 1 : 0);
        return;
    }
    cloud->SetOpt("SetCurClient", static_cast<qor::mobile::IMBClient*>(nullptr));
    cloud->SetOpt("AnonyClient", 1);
    cloud->SetOpt("ConnectExit", 1);
}

void SessionMgrBridge::SetCloudSyncUserID(const std::string& userId) {
    if (userId.empty()) return;
    CAppCore& core = holder().GetAppCore();
    qor::mobile::IDataService* cloud = core.GetDataService(nullptr, kCloudService);
    // The client is looked up only as a condition: without a TPSerSession client the user ID is
    // not passed on.
    if (!cloud || !core.FindMBClientBySessionName(kTPSerSessionName)) return;
    cloud->SetOpt("UserID", EncodedText::gbkPrefix(userId).c_str());
}

std::string SessionMgrBridge::GetCloudLastSyncTime() {
    qor::mobile::IDataService* cloud = holder().GetAppCore().GetDataService(nullptr, kCloudService);
    if (!cloud) return "";
    std::array<char, 32> room{};
    cloud->GetOpt("LastSyncTime", room.data(), static_cast<int>(room.size()));
    // Forces a terminator even if the service filled the buffer, so at most 31 bytes of text
    // survive.
    room.back() = '\0';
    return CoreTextAsUtf8(room.data());
}

void SessionMgrBridge::InvalidZOZCacheData() {
    if (qor::mobile::IDataService* stocks = holder().GetAppCore().GetDataService(nullptr, "SelfStockDS")) {
        stocks->SetOpt("InvalidZOZCacheData");
    }
}

void SessionMgrBridge::QORSetNetworkStatus(std::int32_t netType) {
    // For netType 2 the core receives the operator code in place of the 2; other values pass
    // through unchanged. For example, netType 0 is sent as 0 with the name "Unknow", which also
    // stands in for an empty Wi-Fi name.
    std::int32_t type = netType;
    std::string name;
    if (netType == 2) {
        type = getTelecomOperators();
        name = "ReachableViaWWAN";
    } else if (netType == 1) {
        name = utilityCalls_.wifiName ? utilityCalls_.wifiName() : std::string();
    }
    if (name.empty()) name = "Unknow";
    holder().GetAppCore().SetOpt("SetNetworkStatus", static_cast<int>(type), name.c_str());
}

std::string SessionMgrBridge::GetMd5Str(const std::string& path) {
    // Opening at the end lets tellg give the size, hence the seek back to 0 before reading.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) return "";
    const std::streamoff size = file.tellg();
    if (size < 0) return "";
    file.seekg(0);
    CLIB_MD5_CTX context;
    clibMD5Init(&context);
    std::vector<char> chunk(kMd5ReadSize);
    std::streamoff left = size;
    while (left > 0) {
        // Reads at most one chunk and never past the size measured at the start: a 10000-byte file
        // is taken as 4096, 4096 and 1808 bytes.
        file.read(chunk.data(), static_cast<std::streamsize>(std::min<std::streamoff>(left, kMd5ReadSize)));
        const std::streamsize got = file.gcount();
        // Ends the loop when the file yields no more bytes, since left would otherwise never reach
        // zero.
        if (got <= 0) break;
        clibMD5Update(&context, chunk.data(), static_cast<DWORD>(got));
        left -= got;
    }
    BYTE digest[16];
    clibMD5Final(digest, &context);
    std::string hex;
    for (BYTE byte : digest) {
        // Two hex digits plus the terminator; the value 10 becomes "0a", so the result is always
        // 32 characters. An empty file also gets a full digest, and "" is returned only when the
        // file can't be opened or sized.
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", byte);
        hex += pair;
    }
    return hex;
}

void SessionMgrBridge::SetSessionPolicy(const std::string& clusterId, bool balance, const std::string& defHost) {
    if (clusterId.empty()) return;
    holder().GetAppCore().SetDefHost(clusterId.c_str(), defHost.c_str(), balance);
}

std::optional<std::string> SessionMgrBridge::GetSystemCfg(const std::string& section, const std::string& key) {
    if (section.empty() || key.empty()) return std::nullopt;
    qor::mobile::ILocalCfg* cfg = holder().GetAppCore().GetSystemCfg();
    if (!cfg) return std::nullopt;
    std::array<char, 1024> room{};
    cfg->GetString(section.c_str(), key.c_str(), room.data(), static_cast<WORD>(room.size()), -1, false);
    room.back() = '\0';
    std::string value = CoreTextAsUtf8(room.data());
    // A missing key, an empty setting and undecodable text all look the same to the caller: no
    // value.
    if (value.empty()) return std::nullopt;
    return value;
}

std::string SessionMgrBridge::GetZedivXML() {
    qor::mobile::ILocalCfg* cfg = holder().GetAppCore().GetZedivCfg();
    if (!cfg) return "";
    // One byte more than the size told to GetCfgText, leaving the last one for the terminator.
    std::vector<char> room(kEngineCfgRoom + 1, '\0');
    cfg->GetCfgText(room.data(), kEngineCfgRoom);
    room.back() = '\0';
    return CoreTextAsUtf8(room.data());
}

void SessionMgrBridge::SetZedivXML(const std::string& text) {
    qor::mobile::ILocalCfg* cfg = holder().GetAppCore().GetZedivCfg();
    if (!cfg) return;
    cfg->SetCfgText(text.c_str());
    // Flushed straight after the new text is set, so both steps belong together.
    cfg->FlushCfg(true);
}

void SessionMgrBridge::SetZedivXML2(const std::string& text) {
    SetZedivXML(text);
    // The command runs after SetZedivXML, so the core already holds the new text by then. It is
    // issued even when there was no configuration object to update.
    holder().GetAppCore().ExecCmd(1, 0, 0, 0, 0);
}

std::optional<Value> SessionMgrBridge::GetZedivSetJson() {
    const char* tmp = holder().GetAppCore().GetTmpPath();
    if (!tmp) return std::nullopt;
    // The file name is appended without a separator, so the temporary path has to end with one.
    std::ifstream file(std::string(tmp) + "datacache.json", std::ios::binary);
    if (!file) return std::nullopt;
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.empty()) return std::nullopt;
    const std::optional<std::string> text = EncodedText::decode(bytes, StringEncoding::GB18030);
    if (!text) return std::nullopt;
    std::optional<Value> json = ValueJson::parse(*text);
    const Value* zedivSet = json ? json->find("ZedivSet") : nullptr;
    if (!zedivSet) return std::nullopt;
    // Returns a copy, because zedivSet points into the local json value.
    return *zedivSet;
}

const ZedivClusters* SessionMgrBridge::Clusters() {
    // Parsed once and then reused; if parsing gave nothing, the next call tries again. The
    // returned pointer stays owned by m_taapidoc, so callers must not delete it.
    if (!m_taapidoc) m_taapidoc = ZedivClusters::Parse(GetZedivXML());
    return m_taapidoc.get();
}

std::optional<ValueMap> SessionMgrBridge::GetCurentConnectAddr(std::int32_t sessionType) {
    int clusterId = 0;
    int hostId = 0;
    SessionMgr::SessionEntry* entry = holder().FindSessionEntry(sessionType);
    qor::IObject* engineClient = entry && entry->pISession ? entry->pISession->GetTAClient() : nullptr;
    // Without an entry, session or engine client both IDs stay 0, and the lookup below still runs
    // with 0 and 0.
    if (engineClient) {
        engineClient->Get("ClusterID", &clusterId);
        engineClient->Get("HostID", &hostId);
    }
    const ZedivClusters* clusters = Clusters();
    return clusters ? clusters->ConnectedHost(clusterId, hostId) : std::nullopt;
}

std::optional<Value::Array> SessionMgrBridge::GetAllClusterID() {
    const ZedivClusters* clusters = Clusters();
    if (!clusters) return std::nullopt;
    return clusters->ClusterIds();
}

std::optional<Value::Array> SessionMgrBridge::GetCfgAddr(const std::string& clusterId) {
    const ZedivClusters* clusters = Clusters();
    return clusters ? clusters->HostsOf(BridgeText::leadingInt32(clusterId)) : std::nullopt;
}

}  // namespace bridge
