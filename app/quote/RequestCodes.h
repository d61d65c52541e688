#pragma once
// The numbers that name requests on the two channels, in one place so that a comparison
// reads as what it asks for.
//
// hqfunc: quote function codes, the first field of a quote request and of its answer's head.
// jyreq: trade request indexes, the low half of a trade request's transaction key. The
//   sender picks one and gets it back with the answer; inside a builder it selects the
//   request. Only 0, 1, 98 and 99 mean the same to the whole channel; a view may reuse any
//   other number for a request of its own.
// jyfunc: trade function numbers (the body's FuncID) that the code branches on.

#include <cstdint>

namespace etrade {

namespace hqfunc {
constexpr std::int32_t kHostBaseData = 4200;  // server clocks, host date, code-table sizes
constexpr std::int32_t kCodeList = 4210;  // one page of a market's code list
constexpr std::int32_t kF10Sections = 4211;  // a stock's company-data section list
constexpr std::int32_t kF10Text = 4212;  // the text of one company-data section
constexpr std::int32_t kCombinedQuoteShort = 4603;  // snapshots of a set of codes, short form
constexpr std::int32_t kMarketListOld = 4604;  // the ranked market list, older answer form
constexpr std::int32_t kStockPicking = 4616;  // codes whose spelling starts with a text
constexpr std::int32_t kCombinedData = 4617;  // bars, minutes and ticks of one stock
constexpr std::int32_t kMaskedQuote = 4618;  // snapshots with a field mask, appended to a list
constexpr std::int32_t kSoftVersion = 4622;  // the newest program version
constexpr std::int32_t kInfoTitles = 4630;  // a stock's information titles
constexpr std::int32_t kAfterHoursTrades = 4643;  // after-hours fixed-price trades of one security
constexpr std::int32_t kCombinedQuote = 4651;  // snapshots of a set of codes
constexpr std::int32_t kMarketList = 4652;  // the ranked market list
}  // namespace hqfunc

namespace jyreq {
// Meaning for the whole channel.
constexpr std::int16_t kHeartbeat = 0;  // reaches no view; dropped while another request is out
constexpr std::int16_t kLogin = 1;  // login and relogin
constexpr std::int16_t kKeyTouch = 98;  // first step of the session-key handshake
constexpr std::int16_t kKeyShake = 99;  // second step of the session-key handshake

// Fixed calls of the session.
constexpr std::int16_t kHolders = 2;  // holder accounts (function 1122)
constexpr std::int16_t kBanks = 3;  // the client's bank links (function 908)
constexpr std::int16_t kFundsAndPositions = 6;  // for the order page's largest quantity (1114)
constexpr std::int16_t kCall2106 = 17;  // function 2106; nothing in the program sends it
constexpr std::int16_t kCall2118 = 28;  // function 2118; nothing in the program sends it
constexpr std::int16_t kCall504 = 50;  // function 504 with the order channel; not sent
constexpr std::int16_t kCall2200 = 73;  // function 2200; not sent (111 sends the same)
constexpr std::int16_t kAccountCheck = 101;  // unified-account check (function 140); not sent
constexpr std::int16_t kCollateralLogin = 125;  // login of the ordinary account for collateral transfer
constexpr std::int16_t kLoginRiskChecks = 128;  // risk checks at login (function 322); not sent

// Stock and credit orders.
constexpr std::int16_t kSecurityInfo = 4;  // security information (function 102)
constexpr std::int16_t kSecurityInfoAgain = 62;  // the same query under an index of its own
constexpr std::int16_t kMaxQuantity = 5;  // largest order quantity (function 110)
constexpr std::int16_t kOrder = 9;  // an ordinary or credit order (function 202)
constexpr std::int16_t kSecurityName = 51;  // security name, funds and tips (function 1124)
constexpr std::int16_t kCollateralTransfer = 111;  // order moving collateral in or out
constexpr std::int16_t kCollateralMaxQuantity = 112;  // largest quantity of a collateral transfer
constexpr std::int16_t kRepaymentAmounts = 113;  // amounts a cash repayment may pay
constexpr std::int16_t kCashRepayment = 114;  // repaying a margin debt in cash
constexpr std::int16_t kFundsBalance = 130;  // funds balance (function 104); not sent
constexpr std::int16_t kAfterHoursOrder = 132;  // after-hours fixed-price order (function 1384)
constexpr std::int16_t kTradingParameters = 133;  // quantity limits and steps, price step, marks
constexpr std::int16_t kAfterHoursCancelFirst = 139;  // cancels of after-hours orders: 139 to 141
constexpr std::int16_t kAfterHoursCancelLast = 141;
constexpr std::int16_t kMaxSellQuantity = 144;  // largest sell quantity (function 1386); not sent
constexpr std::int16_t kContractExtension = 147;  // extending a margin contract
constexpr std::int16_t kRepaymentPriorityFirst = 152;  // repayment priorities: 152 to 154
constexpr std::int16_t kRepaymentPriorityLast = 154;
constexpr std::int16_t kCollateralRatio = 155;  // maintenance collateral ratio
constexpr std::int16_t kProductRiskCheck = 158;  // product risk check before a collateral transfer

// Bank and password requests.
constexpr std::int16_t kTradePasswordChange = 13;
constexpr std::int16_t kBankTransfer = 14;  // between bank and securities account
constexpr std::int16_t kBankBalance = 16;  // bank balance, and its first follow-up
constexpr std::int16_t kBankBalanceFollowUp = 97;  // a later follow-up, by the bank's serial number
constexpr std::int16_t kFundAccountCollect = 117;  // all fund accounts into one
constexpr std::int16_t kFundAccountTransfer = 118;  // an amount from one fund account to another
constexpr std::int16_t kBankBalanceResult = 126;  // the balance's result, by the bank's serial number
constexpr std::int16_t kFundPasswordChange = 127;

// Fund and wealth-product orders.
constexpr std::int16_t kFundBuy = 24;  // purchase by amount (function 2100)
constexpr std::int16_t kFundRedeem = 25;  // redemption by shares (function 2100)
constexpr std::int16_t kFundDividendMode = 26;  // changing the dividend mode (function 2114)
constexpr std::int16_t kFundBuyF1223 = 78;  // the purchase of 24 with F1223=0 added
constexpr std::int16_t kFundDated = 82;  // the dated request (function 2130)
constexpr std::int16_t kFundDatedAgain = 83;  // the same request under an index of its own
}  // namespace jyreq

namespace jyfunc {
constexpr std::int32_t kWebOrderRiskCheck = 136;  // embedded pages' call that runs the order's risk checks
constexpr std::int32_t kWebUnifiedAccount = 138;  // embedded pages' call that names the unified account
}  // namespace jyfunc

}  // namespace etrade
