// The data hub's bank-securities transfers, balance queries, transfers between the
// client's fund accounts, password changes and the bank-list answer.
#include "quote/EGetData.h"

#include "quote/RequestCodes.h"
#include "quote/traderequests/TradeBodyText.h"

#include <algorithm>

namespace etrade {

// Appends the common prefix, then the client's fund account as F121, so request fields written
// afterwards follow both. With no client record F121 still goes out, with an empty value. For an
// account of type 8 the text holds "F125=8&" before "F121=10000001&"; passing false for
// withAccountType leaves the F125 pair out.
void EGetData::appendPrefixWithFund(platform::Secret<std::string>& body, bool withAccountType) const {
    appendPrefix(body, withAccountType);
    TradeBodyText::pair(body, "F121", clientinfos ? clientinfos->GetZjzh() : std::string());
}

// Returns false when nothing was sent: wrong request code, no trade connection, a login needed
// first, or a text that fails the clean check. True means the body was handed to sendBody; the
// server's answer is not known at that point.
bool EGetData::sendTradeBankData(std::int16_t reqIndex, std::int16_t objIndex, std::uint64_t session,
                                 std::string_view SecPassword, std::int32_t TransferType, std::string_view BankCode,
                                 std::string_view BankPassword, std::string_view MoneyNum, std::string_view BankID,
                                 std::int32_t MoneyType) {
    // This test must stay ahead of the switch, whose default branch takes whatever is left as a
    // fund-account request. A code let through by mistake would go out there as function 134.
    if (reqIndex != jyreq::kBankTransfer && reqIndex != jyreq::kBankBalance && reqIndex != jyreq::kFundAccountCollect &&
        reqIndex != jyreq::kFundAccountTransfer)
        return false;
    if (!m_pTradeComm || mustDropForRelogin()) return false;
    // All five texts are checked before the body is started, including those the chosen request
    // never writes. An unclean MoneyNum therefore stops a balance query too.
    for (const std::string_view typed : {SecPassword, BankCode, BankPassword, MoneyNum, BankID})
        if (!TradeBodyText::isClean(typed)) return false;
    TradeBodyText::Text body;
    switch (reqIndex) {
    case jyreq::kBankTransfer:
        appendPrefixWithFund(body, true);
        TradeBodyText::pair(body, "FuncID", 900);
        TradeBodyText::pair(body, "F110", inputSave.wtfs);
        TradeBodyText::pair(body, "F123", inputSave.gddm);
        TradeBodyText::pair(body, "F135", SecPassword);
        TradeBodyText::pair(body, "F1101", BankCode);
        TradeBodyText::pair(body, "F1104", BankPassword);
        TradeBodyText::pair(body, "F1103", BankID);
        TradeBodyText::pair(body, "F1108", TransferType);
        TradeBodyText::pair(body, "F1107", MoneyNum);
        TradeBodyText::pair(body, "F132", MoneyType);
        TradeBodyText::fixed(body, "F113=0&F362=Mac.Yzzz&");
        break;
    // A balance query moves no money, so TransferType and MoneyNum are not written. It also leaves
    // out the account type and closes with F113=1, where the transfer sends F113=0.
    case jyreq::kBankBalance:
        appendPrefixWithFund(body, false);
        TradeBodyText::pair(body, "FuncID", 904);
        TradeBodyText::pair(body, "F135", SecPassword);
        TradeBodyText::pair(body, "F1101", BankCode);
        TradeBodyText::pair(body, "F1104", BankPassword);
        TradeBodyText::pair(body, "F1103", BankID);
        TradeBodyText::pair(body, "F132", MoneyType);
        TradeBodyText::pair(body, "F113", 1);
        break;
    // Here BankCode and BankPassword travel as F228 and F229 instead of F1101 and F1104, while
    // SecPassword and BankID are not sent.
    default:  // the fund-account collection or transfer
        appendPrefixWithFund(body, true);
        TradeBodyText::pair(body, "FuncID", reqIndex == jyreq::kFundAccountCollect ? 132 : 134);
        TradeBodyText::pair(body, "F110", inputSave.wtfs);
        TradeBodyText::pair(body, "F123", inputSave.gddm);
        TradeBodyText::pair(body, "F110", "7");
        TradeBodyText::pair(body, "F228", BankCode);
        TradeBodyText::pair(body, "F229", BankPassword);
        TradeBodyText::pair(body, "F1108", TransferType);
        // Only the transfer names an amount; a collection goes out without F1107, so MoneyNum has
        // no effect on it.
        if (reqIndex == jyreq::kFundAccountTransfer) TradeBodyText::pair(body, "F1107", MoneyNum);
        TradeBodyText::pair(body, "F132", MoneyType);
        break;
    }
    sendBody(reqIndex, objIndex, session, body);
    return true;
}

// Serves the balance query, its follow-up and the fetch of its result, with F113 and F1106
// supplied by the caller. It returns nothing, so a request dropped for its code or for a needed
// login is not reported.
void EGetData::sendTradeBankData2(std::int16_t reqIndex, std::int16_t objIndex, std::uint64_t session,
                                  std::string_view SecPassword, std::int32_t /*TransferType*/,
                                  std::string_view BankCode, std::string_view BankPassword,
                                  std::string_view /*MoneyNum*/, std::string_view BankID, std::int32_t MoneyType,
                                  std::int32_t czbz, std::string_view yhlsh) {
    if (reqIndex != jyreq::kBankBalance && reqIndex != jyreq::kBankBalanceFollowUp &&
        reqIndex != jyreq::kBankBalanceResult)
        return;
    if (mustDropForRelogin()) return;
    TradeBodyText::Text body;
    appendPrefixWithFund(body, false);
    TradeBodyText::pair(body, "FuncID", reqIndex == jyreq::kBankBalanceResult ? 948 : 904);
    TradeBodyText::pair(body, "F135", SecPassword);
    TradeBodyText::pair(body, "F1101", BankCode);
    // The result request, function 948, leaves out the bank password and BankID; both forms of
    // function 904 carry them.
    if (reqIndex != jyreq::kBankBalanceResult) {
        TradeBodyText::pair(body, "F1104", BankPassword);
        TradeBodyText::pair(body, "F1103", BankID);
    }
    TradeBodyText::pair(body, "F132", MoneyType);
    TradeBodyText::pair(body, "F113", czbz);
    TradeBodyText::pair(body, "F1106", yhlsh);
    sendBody(reqIndex, objIndex, session, body);
}

bool EGetData::sendTradePasswordData(std::int16_t reqIndex, std::int16_t objIndex, std::uint64_t session,
                                     std::string_view OldPassword, std::string_view NewPassword) {
    // The else branch below treats any code but the trade password change as a fund password
    // change, so other codes must be turned away here.
    if (reqIndex != jyreq::kTradePasswordChange && reqIndex != jyreq::kFundPasswordChange) return false;
    if (!m_pTradeComm || mustDropForRelogin()) return false;
    if (!TradeBodyText::isClean(OldPassword) || !TradeBodyText::isClean(NewPassword)) return false;
    TradeBodyText::Text body;
    appendPrefixWithFund(body, true);
    if (reqIndex == jyreq::kTradePasswordChange) {
        // The current trade password travels as F134; the page checked the typed one.
        TradeBodyText::pair(body, "FuncID", 106);
        TradeBodyText::fixed(body, "F110=0&");
        TradeBodyText::pair(body, "F136", NewPassword);
    } else {
        // The fund password change sends both passwords, the old one as F135 and the new one as
        // F137. The trade password change puts its new one in F136.
        TradeBodyText::pair(body, "FuncID", 108);
        TradeBodyText::fixed(body, "F110=0&");
        TradeBodyText::pair(body, "F135", OldPassword);
        TradeBodyText::pair(body, "F137", NewPassword);
    }
    sendBody(reqIndex, objIndex, session, body);
    return true;
}

// The meaning of yzm depends on the request: it is the key reply under "skey", sent without the
// common prefix, or the F391 value of the product risk check.
void EGetData::sendTradeWTData(std::int16_t reqIndex, std::int16_t objIndex, std::uint64_t session,
                               std::string_view yzm) {
    TradeBodyText::Text body;
    if (reqIndex == kKeyShakeIndex) {
        // The key reply goes out even while a new login is needed: it is part of the way back.
        TradeBodyText::pair(body, "skey", yzm);
    } else if (reqIndex == jyreq::kProductRiskCheck) {
        if (mustDropForRelogin()) return;
        appendPrefixWithFund(body, true);
        TradeBodyText::pair(body, "FuncID", 198);
        TradeBodyText::fixed(body,
                             "F110=7&F362=PC.Credit.Dbphz&F130=74&F1223=-1&F1217=SDX.CHECK_RISK_PRODUCTCODE,&F166=0&"
                             "F1207=P&");
        TradeBodyText::pair(body, "F391", yzm);
    } else {
        // Leaves before sendBody, so an unknown code never sends an empty body.
        return;
    }
    sendBody(reqIndex, objIndex, session, body);
}

// Refills the client's bank list from an answer table. False means the answer was missing or
// failed; true covers an answer without rows as well, so it does not promise that the list
// changed.
bool EGetData::getYHXXInfo(const ParseRecv* parser) {
    if (!parser || !parser->bsucflag) return false;
    // An answer without rows returns before the list is released, so the links from an earlier
    // answer stay in place.
    if (parser->nrownum < 1 || parser->sData.empty()) return true;
    if (!clientinfos) InitClientInfo();
    ClientInfo& ci = *clientinfos;
    // The holder is created only when missing and otherwise refilled in place, so code sharing the
    // pointer sees the new links.
    if (!ci.yhxxs) ci.yhxxs = std::make_shared<YhxxInfo>();
    YhxxInfo& banks = *ci.yhxxs;
    banks.releaseyhmxs();
    const std::string current = ci.GetZjzh();
    // The declared row count and the rows really present can differ, and the smaller one bounds
    // the loop: 5 declared with 3 present reads 3.
    const auto rows = std::min<std::int32_t>(parser->nrownum, static_cast<std::int32_t>(parser->sData.size()));
    for (std::int32_t row = 0; row < rows; ++row) {
        // Cells are looked up by field id, so the order of the answer's columns does not matter.
        const auto field = [&](std::int32_t id) { return parser->getFieldData(row, id); };
        Yhxxmx link;
        link.yhdm = field(1101);
        link.yhmc = field(1102);
        link.yhzh = field(1103);
        link.nbz = answerNumber(field(132));
        link.zjzh = field(121);
        // Links of the client's other fund accounts are not offered on this account's pages.
        if (!link.zjzh.empty() && link.zjzh != current) continue;
        link.nzrmmflag = answerNumber(field(1120));
        link.nzcmmflag = answerNumber(field(1121));
        link.nyemmflag = answerNumber(field(1123));
        banks.yhmxs.push_back(std::move(link));
    }
    return true;
}

}  // namespace etrade
