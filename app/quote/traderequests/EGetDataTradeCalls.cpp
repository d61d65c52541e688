// The data hub's trade requests that keep a session: the common body form, the fixed calls
// by request index, the login and relogin packets, the key reply and the heartbeat.
//
// A body is a text of field pairs "key=value&" in UTF-8, padded with zero bytes to whole
// 24-byte groups and enciphered with the packet key behind the 20-byte head. Bodies carry
// the trade password in clear, so they are built in platform::Secret<std::string> only.
#include "quote/EGetData.h"

#include "quote/RequestCodes.h"
#include "quote/traderequests/TradeBodyText.h"
#include "tradewire/TradeBodyCodec.h"
#include "tradewire/TradeExtendHead.h"

namespace etrade {

namespace {

constexpr const char* kRiskChecks =
    "SDX.CHECK_RISK_ACCOUNT,SDX.CHECK_EFT_CERT,SDX.CHECK_RISK_PRODUCTCODE,SDX.CHECK_AUTO_EVALUATION,";

void pair(platform::Secret<std::string>& body, std::string_view key, std::string_view value) {
    TradeBodyText::pair(body, key, value);
}

void pair(platform::Secret<std::string>& body, std::string_view key, std::int64_t value) {
    TradeBodyText::pair(body, key, value);
}

}  // namespace

bool EGetData::mustDropForRelogin() const { return m_pTradeComm && m_pTradeComm->bneedreloginflag; }

// FUNCTYPE, BranchID, MAC, F120, F134, then F125 and F121 when asked for.
void EGetData::appendPrefix(platform::Secret<std::string>& body, bool withAccountType) const {
    pair(body, "FUNCTYPE", "0");
    pair(body, "BranchID", inputSave.branchId);
    pair(body, "MAC", m_pTradeComm ? m_pTradeComm->m_macsstr : std::string());
    pair(body, "F120", inputSave.accout);
    pair(body, "F134", GetJymmString().view());
    if (withAccountType) pair(body, "F125", inputSave.accoutType);
}

bool EGetData::sendBody(std::int16_t reqIndex, std::int16_t objIndex, std::uint64_t session,
                        const platform::Secret<std::string>& body) {
    if (!m_pTradeComm) return false;
    Bytes packet;
    // Every request but the heartbeat counts as the customer's activity for the trading lock.
    if (reqIndex != kHeartbeatIndex && clientinfos) clientinfos->jyhasoper();
    TradeExtendHead::appendRequestHead(packet, session, TradeExtendHead::makedword(reqIndex, objIndex));
    TradeBodyCodec::appendEncipheredText(packet, body.view(), *m_packetKey);
    m_pTradeComm->AsyncSendData(packet, static_cast<std::int32_t>(packet.size()), objIndex, reqIndex);
    return true;
}

void EGetData::sendTradeQueryData(std::int16_t reqIndex, std::int16_t objIndex, std::uint64_t session) {
    if (reqIndex == kKeyTouchIndex) {
        // The head alone, even while a new login is needed: it starts the way back.
        sendBody(reqIndex, objIndex, 0, platform::Secret<std::string>());
        return;
    }
    if (mustDropForRelogin()) return;
    const std::string zjzh = clientinfos ? clientinfos->GetZjzh() : std::string();
    platform::Secret<std::string> body;
    auto standard = [&](std::int32_t function, std::string_view tail) {
        appendPrefix(body, true);
        pair(body, "F121", zjzh);
        pair(body, "FuncID", function);
        body += tail;
    };
    switch (reqIndex) {
    case kHeartbeatIndex: standard(0, "F110=0&"); break;
    case kLoginIndex: {
        appendPrefix(body, true);
        pair(body, "F121", zjzh);
        pair(body, "F123", inputSave.accout);
        inputSave.nreloginaccoutType = inputSave.accoutType;
        inputSave.strreloginaccout = inputSave.accout;
        inputSave.strreloginbranchId = inputSave.branchId;
        pair(body, "FuncID", 100);
        pair(body, "F1206", "39");
        pair(body, "F1292", GetMachinInfo());
        pair(body, "F1300", m_strbundleversion);
        const JyConfig* config = configuration();
        std::string versions = "2.56";
        if (config) {
            const bool macTexts = !config->fversion_mac.empty() && !config->assversion_mac.empty();
            versions = macTexts ? config->fversion_mac + "." + config->assversion_mac
                                : config->fversion + "." + config->assversion;
        }
        pair(body, "F1300", versions);
        if (inputSave.authtype > 0) {
            pair(body, "F1210", inputSave.authtype);
            pair(body, "F1211", GetauthpassString().view());
        }
        break;
    }
    case kHolderIndex: standard(1122, "F110=0&"); break;
    case jyreq::kBanks:
        // The server expects this call in exactly this form: F125 twice, F121 last.
        appendPrefix(body, true);
        pair(body, "F123", inputSave.gddm);
        pair(body, "FuncID", 908);
        body += "F110=0&";
        pair(body, "F125", inputSave.accoutType);
        pair(body, "F121", zjzh);
        break;
    case jyreq::kFundsAndPositions: standard(1114, "F110=0&"); break;
    case jyreq::kCall2106: standard(2106, "F110=0&"); break;
    case jyreq::kCall2118: standard(2118, "F113=0&"); break;
    case jyreq::kCall504:
        standard(504, "");
        pair(body, "F110", inputSave.wtfs);
        break;
    case jyreq::kCall2200:
    case jyreq::kCollateralTransfer:  // here a fixed call, not the order of that index
        standard(2200, "F110=0&");
        break;
    case jyreq::kAccountCheck: standard(140, "F234=6&F1217=TYZH&"); break;
    case jyreq::kCollateralLogin:
        appendPrefix(body, false);
        pair(body, "F121", zjzh);
        pair(body, "FuncID", 1122);
        body += "F110=7&F113=1&";
        pair(body, "F298", saveDate.DBPHZ_dfkhh);
        pair(body, "F158", GetDBPHZmmString().view());
        break;
    case jyreq::kLoginRiskChecks:
        standard(322, "F362=MAC.Page.Login&F110=7&");
        pair(body, "F1217", kRiskChecks);
        break;
    default: return;
    }
    sendBody(reqIndex, objIndex, session, body);
}

void EGetData::genReloginData(Bytes& packet) {
    if (!m_pTradeComm) return;
    platform::Secret<std::string> body;
    pair(body, "FUNCTYPE", "0");
    pair(body, "BranchID", inputSave.strreloginbranchId);
    pair(body, "F120", inputSave.strreloginaccout);
    pair(body, "MAC", m_pTradeComm->m_macsstr);
    pair(body, "F134", GetJymmString().view());
    pair(body, "F125", inputSave.nreloginaccoutType);
    pair(body, "F123", inputSave.strreloginaccout);
    pair(body, "FuncID", 100);
    pair(body, "F1206", "39");
    pair(body, "F1292", GetMachinInfo());
    pair(body, "F1300", m_strbundleversion);
    if (inputSave.authtype > 0) {
        pair(body, "F1210", inputSave.authtype);
        pair(body, "F1211", GetauthpassString().view());
    }
    pair(body, "F1248", GetReloginSessionString());
    pair(body, "F1214", "1");
    const auto window = static_cast<std::int16_t>(m_pTradeComm->loginwindindex);
    TradeExtendHead::appendRequestHead(packet, m_pTradeComm->sessionID,
                                       TradeExtendHead::makedword(kLoginIndex, window));
    TradeBodyCodec::appendEncipheredText(packet, body.view(), *m_packetKey);
}

void EGetData::initCHBThread() {
    platform::LivenessToken::Watch alive = m_alive.watch();
    wtCHBTimer = m_loop.postRepeating(kHeartbeatInterval, [this, alive] {
        if (alive.alive()) startSendCHB();
    });
    m_chbRunning = true;
}

void EGetData::startSendCHB() {
    if (tradeLoginFlag) sendTradeQueryData(kHeartbeatIndex, 0, inputSave.sessionID);
}

}  // namespace etrade
