// The data hub's handling of the answers that make and keep a trade session: the login,
// the holder accounts and the relogin; the session id; the logout; and the answer decoder
// that nothing in the program calls.
#include "quote/EGetData.h"

#include "tradewire/TradeBodyCodec.h"
#include "tradewire/TradeExtendHead.h"
#include "tradewire/TradeHttpHead.h"

#include "foundation/Log.h"

#include <algorithm>
#include <array>
#include <limits>
#include <span>

namespace etrade {

namespace {

constexpr std::int32_t kNoOrderType = 255;

// The decimal value of a field's text; 0 for a text that is not a number.
std::int32_t numberOf(const std::string& text) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(TradeHttpHead::intValue(text),
                                                              std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// F120 of the row, or its field 0 when F120 is empty.
std::string accountOfRow(const ParseRecv& parser, std::int32_t row) {
    std::string account = parser.getFieldData(row, 120);
    return account.empty() ? parser.getFieldData(row, 0) : account;
}

}  // namespace

int EGetData::alert(const std::string& text) {
    if (m_alertPresenter) return m_alertPresenter("提示", text, "确定");
    platform::Log::warning("提示: ", text);
    return 1;
}

void EGetData::SetSessionID(std::uint64_t session) {
    if (session == 0 || session == inputSave.sessionID) return;
    inputSave.sessionID = session;
    if (m_pTradeComm) m_pTradeComm->sessionID = session;
}

bool EGetData::IsNeedYybInfo(std::int32_t qsid) {
    static constexpr std::array<std::int32_t, 14> kBrokers = {7, 15, 18, 22, 24, 27, 28, 38, 42, 47, 53, 75, 76, 79};
    return std::find(kBrokers.begin(), kBrokers.end(), qsid) != kBrokers.end();
}

bool EGetData::getKHJYInfo(const ParseRecv* parser) {
    if (!parser) return false;
    if (!parser->bsucflag) {
        tradeLoginFlag = false;
        return false;
    }
    SetSessionID(parser->sessionID);
    tradeLoginFlag = true;
    if (m_pTradeComm) m_pTradeComm->tradeLoginFlag = 1;
    if (!clientinfos) InitClientInfo();
    ClientInfo& ci = *clientinfos;
    const auto field = [&](std::int32_t id) { return parser->getFieldData(0, id); };

    ci.m_username = field(122);
    std::string fund = accountOfRow(*parser, 0);
    ci.m_zjzh.clear();
    const std::int32_t credit = numberOf(field(281));
    if (credit != 0 && (inputSave.accoutType == 3 || inputSave.accoutType == 8))
        fund = inputSave.accout;
    else if (credit != 0)
        inputSave.accout = fund;
    else
        fund = inputSave.accout;
    ci.m_zjzh = fund;

    if (IsNeedYybInfo(ci.m_nQsbs)) {
        inputSave.branchId = field(1212);
        ci.m_QorRealBranchID = static_cast<std::int16_t>(numberOf(inputSave.branchId));
        inputSave.qorbranchid = ci.m_QorRealBranchID;
    }
    inputSave.wtfs = field(110);
    ci.m_strQorWtfs = inputSave.wtfs;
    ci.m_nKhqx = static_cast<std::int16_t>(numberOf(field(220)));
    ci.m_strKhqxmc = field(221);
    ci.m_bgtbs = numberOf(field(443)) != 0;
    ci.m_bgpflag = true;
    ci.m_bKfsjjflag = numberOf(field(411)) != 0;
    if (ci.m_bKfsjjflag) ci.m_blcflag = true;
    ci.m_bqhflag = numberOf(field(500)) != 0;
    ci.m_bxyjyflag = credit != 0;
    ci.m_bggflag = numberOf(field(580)) != 0;
    EncryptReloginSession(field(1248));
    if (ci.m_bggflag || ci.m_bqhflag) {
        ci.m_bKfsjjflag = false;
        ci.m_bgpflag = false;
        ci.m_bxyjyflag = false;
    }
    ci.m_jjzjzh = field(121);
    ci.m_bGetMaxBuy = numberOf(field(214)) != 0;
    ci.m_nZhlb = static_cast<std::int16_t>(numberOf(field(125)));
    takeLoginAccounts(*parser);
    ci.initcache();
    return true;
}

// Rows 1 and on of the login answer name further fund accounts. When some of them repeat
// the login's own account, only those are listed; otherwise all of them.
void EGetData::takeLoginAccounts(const ParseRecv& parser) {
    ClientInfo& ci = *clientinfos;
    ci.m_nRealZjzhNum = 0;
    ci.m_realzjzh.reset();
    const auto rows = static_cast<std::int32_t>(parser.sData.size());
    if (rows < 2) return;
    std::vector<std::string> list;
    for (std::int32_t row = 1; row < rows; ++row) {
        const std::string account = accountOfRow(parser, row);
        if (!account.empty() && account == ci.m_zjzh) list.push_back(account);
    }
    if (list.empty()) {
        for (std::int32_t row = 1; row < rows; ++row)
            if (std::string account = accountOfRow(parser, row); !account.empty()) list.push_back(account);
    }
    ci.m_nRealZjzhNum = static_cast<std::int16_t>(std::min<std::size_t>(list.size(), 32767));
    ci.m_realzjzh = std::move(list);
}

bool EGetData::getGDCXInfo(const ParseRecv* parser) {
    if (!parser || !parser->bsucflag) return false;
    if (parser->sData.empty()) return true;
    if (!clientinfos) InitClientInfo();
    ClientInfo& ci = *clientinfos;
    if (!ci.gdinfos) ci.gdinfos = std::make_shared<GdInfo>();
    GdInfo& gd = *ci.gdinfos;
    gd.releasegdmxs();
    gd.gddms.clear();
    const auto rows = static_cast<std::int32_t>(parser->sData.size());
    for (std::int32_t row = 0; row < rows; ++row) {
        const auto field = [&](std::int32_t id) { return parser->getFieldData(row, id); };
        GdmxInfo holder;
        holder.gddm = field(123);
        holder.gdmc = field(124);
        holder.wttype = numberOf(field(125));
        if (holder.wttype == kNoOrderType) continue;
        holder.zjzh = field(121);
        if (holder.zjzh == "0") holder.zjzh.clear();
        holder.xwdm = field(173);
        holder.specTrade = numberOf(field(116));
        holder.memo = field(1217);
        holder.bxyjygd = ci.m_nQsbs == 32 && holder.memo == "信用";
        if (holder.bxyjygd) continue;
        std::int32_t index = 0;
        if (ci.m_realzjzh) {
            const auto it = std::find(ci.m_realzjzh->begin(), ci.m_realzjzh->end(), holder.zjzh);
            if (it != ci.m_realzjzh->end()) index = static_cast<std::int32_t>(it - ci.m_realzjzh->begin());
        }
        ci.m_nrealIndex = static_cast<std::int16_t>(index);
        gd.gddms.push_back(std::move(holder));
    }
    if (ci.logininfos)
        gd.CalcGdInfo(ci.logininfos->m_loginWtType, ci.logininfos->m_rawzjzh);
    else
        gd.CalcGdInfo(0, "");
    setInputSaveInfo();
    return true;
}

void EGetData::setInputSaveInfo() {
    if (!clientinfos || !clientinfos->gdinfos || clientinfos->gdinfos->gddms.empty()) return;
    const GdmxInfo& first = clientinfos->gdinfos->gddms.front();
    inputSave.accoutType = static_cast<std::int16_t>(first.wttype);
    inputSave.gddm = first.gddm;
}

bool EGetData::getReloginInfo(const ParseRecv* parser) {
    if (!parser) return false;
    if (parser->bsucflag) {
        EncryptReloginSession(parser->getFieldData(0, 1248));
        tradeLoginFlag = true;
        if (m_pTradeComm) {
            m_pTradeComm->bneedreloginflag = false;
            m_pTradeComm->tradeLoginFlag = 1;
            // Requests queued before the reconnection were built under the old key and
            // session; they are answered with a failure, not sent.
            m_pTradeComm->clearAllRequest();
            if (m_pTradeComm->btipreloginflag) {
                m_pTradeComm->btipreloginflag = false;
                SetSessionID(parser->sessionID);
                constexpr char kBack[] = "交易断线重连成功,请继续操作！";
                if (m_informPresenter)
                    m_informPresenter("提示", kBack);
                else
                    alert(kBack);
            }
        }
        return true;
    }
    if (m_pTradeComm) {
        if (m_pTradeComm->btipreloginflag) {
            m_pTradeComm->btipreloginflag = false;
            alert("交易断线重连后登录失败!");
        }
        m_pTradeComm->bneedreloginflag = true;
    }
    return false;
}

void EGetData::logoutTrade() {
    tradeLoginFlag = false;
    wtCHBTimer = platform::ScopedTimer();
    m_chbRunning = false;
    if (m_pTradeComm) m_pTradeComm->logout();
    // The security-category rules come from a local file, not from the session: the next
    // client state keeps them, or every book would lose its price decimals.
    const std::shared_ptr<ScInfo> rules = clientinfos ? clientinfos->scinfos : nullptr;
    // The proxy is the machine's, not the customer's, and its password lives only here: read
    // back from the settings file it would come without one.
    const std::shared_ptr<HttpProxyInfo> proxy = clientinfos ? clientinfos->httpProxyInfo : nullptr;
    clientinfos.reset();
    if (!bexitsysflag) {
        InitHqInfo();
        InitClientInfo();
        if (clientinfos && rules) clientinfos->scinfos = rules;
        if (clientinfos && proxy) clientinfos->httpProxyInfo = proxy;
    }
    inputSave.gddm.clear();
    inputSave.branchId.clear();
    inputSave.accout.clear();
    inputSave.releasePassword();
    inputSave.releaseauthPassword();
    inputSave.releasereloginsession();
    inputSave.sessionID = 0;
    // The hash would still tell the old trade password from any other.
    m_jymmhash = 0;
    // So would a change in doubt; only its account stays, for the next login's words.
    dropJymmDoubt();
    // The next customer inherits nothing of this one's collateral-transfer login either.
    saveDate.releaseDBPHZ();
    inputSave.dbphz_mm.clear();
    inputSave.dbphz_gddm.clear();
    gddmDBPHZ.clear();
    // The session key goes with the session; the next login agrees a new one.
    ResetDesKey();
}

std::optional<std::string> EGetData::dealTheData(const Bytes& packet) {
    const std::size_t start = m_pTradeComm ? static_cast<std::size_t>(std::max(m_pTradeComm->httpFlag, 0)) : 0;
    if (start > packet.size()) return std::nullopt;
    const std::span<const std::uint8_t> answer = std::span(packet).subspan(start);
    const TradeExtendHead::Fields head = TradeExtendHead::read(answer);
    if (head.hasSession) inputSave.sessionID = head.sessionID;
    const std::int32_t rawLength = m_pTradeComm ? m_pTradeComm->rawLen : 0;
    return TradeBodyCodec::decodeAnswerText(answer, static_cast<std::int8_t>(head.compressed),
                                            static_cast<std::int8_t>(head.encrypted), rawLength, *m_packetKey);
}

}  // namespace etrade
