/*
 * Carries small app requests to the core: the foreground or background notice, a session's cluster
 * id, a branch lookup by account, a pair of computed prices, and password storage and enciphering.
 * The methods stand mostly alone, and a missing session, store or input ends in a neutral result
 * such as -1, false or nullopt. The password methods share one data service, in which records are
 * kept by client id, and Encrypt borrows a reserved id there to turn plain text into its
 * enciphered form.
 */
#include "bridge/SessionMgrBridge.h"
#include "bridge/util/BranchProfile.h"
#include "bridge/util/QorUtil.h"

#include "appcore/FixedKeyTexts.h"
#include "appcore/IAppCore.h"
#include "appcore/IDataService.h"
#include "appcore/ISession.h"
#include "appcore/TextHelpers.h"
#include "marketdata/DZTPrice.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace bridge {

namespace {

constexpr std::int32_t kTPSerSession = 6;
constexpr const char* kUserStateFunc = "NsSvc:ChangeUserState";
constexpr const char* kPasswordStore = "CryptoSvr";
constexpr const char* kScratchClient = "#PASSWORD#";
// Counts the terminator, so a record read back holds at most 257 characters.
constexpr int kPasswordRoom = 258;
constexpr int kMNRoom = 1024;
// Even with a whole extra 8-byte block, 744 bytes grow to 752, which Base64 turns into 1004
// characters, below the 1024 of kMNRoom with the terminator.
constexpr std::size_t kMNMaxText = 744;  // its padded ciphertext in Base64 still fits the room

// The "%.<n>f" text of the price; a count outside what a format can say is held to its ends.
std::string PriceText(double price, int decimals) {
    // A count of -1 is held to 0, so 12.34 prints as "12"; text beyond 63 characters is cut by
    // snprintf instead of overrunning.
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", std::clamp(decimals, 0, 20), price);
    return text;
}

qor::mobile::IDataService* PasswordStore(SessionMgr& holder) {
    return holder.GetAppCore().GetDataService(nullptr, kPasswordStore);
}

// The stored record of the client id in the read kind (0 enciphered, 1 plain); empty when none.
platform::Secret<std::string> ReadPassword(qor::mobile::IDataService& store, const std::string& clientId,
                                           int readKind) {
    platform::Secret<std::vector<char>> room(kPasswordRoom);
    store.GetOpt("TradeCrypto", clientId.c_str(), readKind, room.data(), kPasswordRoom);
    // Ends the text inside the room whatever GetOpt wrote, since the string below is built up to
    // the first NUL.
    room.data()[kPasswordRoom - 1] = '\0';
    return platform::Secret<std::string>(room.data());
}

}  // namespace

void SessionMgrBridge::EnterBackground() {
    // Set before the notice goes out and kept even if the notice cannot be built.
    state_.m_bEnterBackground = true;
    SendUserState("0", [this](const Value& answer, const Value& option) { OnEnterBackgroundRecieve(answer, option); });
}

void SessionMgrBridge::EnterForeground() {
    state_.m_bEnterBackground = false;
    SendUserState("1", [this](const Value& answer, const Value& option) { OnEnterForegroundRecieve(answer, option); });
}

void SessionMgrBridge::OnEnterBackgroundRecieve(const Value&, const Value&) {}

void SessionMgrBridge::OnEnterForegroundRecieve(const Value&, const Value&) {}

// Sends a one-line request with the single field State. Both answer handlers are empty, so the
// core's reply changes nothing here.
void SessionMgrBridge::SendUserState(const char* state, SessionCallParam::Selector selector) {
    IXCommon request;
    request.WriteInit(kUserStateFunc, 2048);
    request.SetItemValue("State", std::string_view(state), false);
    request.AddEOL();
    request.SetEOR();
    const std::optional<std::string> text = request.GetIXStr(StringEncoding::UTF8);
    // The caller is not told about a failed encoding; the notice is just not sent.
    if (!text) return;
    CallTQL(kUserStateFunc, *text, kTPSerSession, SessionCallParam(alive_.watch(), std::move(selector)));
}

std::int32_t SessionMgrBridge::GetGroupID(std::int32_t sessionType) {
    SessionMgr::SessionEntry* entry = holder().FindSessionEntry(sessionType);
    qor::mobile::ISession* session = entry ? entry->pISession : nullptr;
    qor::IObject* engineClient = session ? session->GetTAClient() : nullptr;
    if (!engineClient) return -1;
    // Starts at -1 so that a Get that writes nothing reports the same value as a missing session.
    int clusterId = -1;
    int unused = 0;
    engineClient->Get("ClusterID", &clusterId, &unused);
    return clusterId;
}

// True means that the session existed and was given the option; what SetOpt made of it is not
// checked.
bool SessionMgrBridge::SetGroupID(std::int32_t sessionType, std::int32_t clusterId) {
    SessionMgr::SessionEntry* entry = holder().FindSessionEntry(sessionType);
    if (!entry || !entry->pISession) return false;
    const std::string text = std::to_string(clusterId);
    entry->pISession->SetOpt("ClusterID", text.c_str());
    return true;
}

std::int32_t SessionMgrBridge::UseMapFindYYBID(std::int32_t brokerId, const std::string& zjzh) {
    if (zjzh.empty()) return -1;
    auto info = std::make_unique<BranchMapInfo>();
    // The map is loaded again on each call, and a file that cannot be loaded gives -1 just like an
    // empty account.
    if (!LoadBranchMapInfo(QorUtil::GetHomePath() + "jycfg/eTrade.xml", *info, brokerId)) return -1;
    return FindBranchIdByAccount(*info, zjzh);
}

// The result holds the upper price first and the lower second, both with xsFlag decimals. Without
// a code or name both are zero, for example "0.00" and "0.00" when xsFlag is 2.
std::vector<std::string> SessionMgrBridge::GetSecuZDT(const std::string& code, const std::string& name,
                                                      std::int32_t setcode, double zsPrice, std::int32_t xsFlag) {
    if (code.empty() || name.empty()) return {PriceText(0.0, xsFlag), PriceText(0.0, xsFlag)};
    const std::string gbkName = StrUtf8ToGbk(name);
    // Only the low 16 bits of setcode count, read as signed, so 65537 is taken as 1.
    const int market = static_cast<std::int16_t>(setcode);
    const auto close = static_cast<float>(zsPrice);
    const float up = CalcDZTPrice(code.c_str(), gbkName.c_str(), market, 1, xsFlag, close);
    const float down = CalcDZTPrice(code.c_str(), gbkName.c_str(), market, 0, xsFlag, close);
    return {PriceText(up, xsFlag), PriceText(down, xsFlag)};
}

void SessionMgrBridge::SavePassword(const std::string& clientId, const platform::Secret<std::string>& value) {
    qor::mobile::IDataService* store = PasswordStore(holder());
    // An empty value leaves the stored record as it is, so this method cannot be used to clear a
    // password.
    if (!store || clientId.empty() || value.empty()) return;
    store->SetOpt("TradeCrypto", clientId.c_str(), value.c_str());
}

// A missing store, an empty client id and an absent record all come back as nullopt. With secure
// set the enciphered form is returned, otherwise the plain one.
std::optional<platform::Secret<std::string>> SessionMgrBridge::GetPassword(const std::string& clientId, bool secure) {
    qor::mobile::IDataService* store = PasswordStore(holder());
    if (!store || clientId.empty()) return std::nullopt;
    platform::Secret<std::string> password = ReadPassword(*store, clientId, secure ? 0 : 1);
    if (password.empty()) return std::nullopt;
    return password;
}

// Lets the store do the enciphering: the text is written under the scratch id, read back in kind
// 0, and the entry is then blanked. The id is shared by all calls, so the three steps must not
// interleave with another Encrypt.
std::optional<std::string> SessionMgrBridge::Encrypt(const platform::Secret<std::string>& text) {
    qor::mobile::IDataService* store = PasswordStore(holder());
    if (!store || text.empty()) return std::nullopt;
    store->SetOpt("TradeCrypto", kScratchClient, text.c_str());
    const platform::Secret<std::string> sealed = ReadPassword(*store, kScratchClient, 0);
    // The scratch entry would otherwise keep the last text for anyone who reads it plain.
    store->SetOpt("TradeCrypto", kScratchClient, "");
    if (sealed.empty()) return std::nullopt;
    return std::string(sealed.view());
}

// The room serves as both input and output: the text is copied in and Des3Base64Text replaces it
// there, which is why the length is checked before anything is copied.
std::optional<std::string> SessionMgrBridge::GetMNTradePassword(const platform::Secret<std::string>& text) {
    if (text.empty() || text.size() > kMNMaxText) return std::nullopt;
    platform::Secret<std::vector<char>> room(kMNRoom);
    std::copy(text.view().begin(), text.view().end(), room.data());
    if (!Des3Base64Text(room.data(), kMNRoom, TRUE)) return std::nullopt;
    room.data()[kMNRoom - 1] = '\0';
    return std::string(room.data());
}

}  // namespace bridge
