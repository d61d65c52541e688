// Which endings of an order, a cancel or a transfer the trader hears of as not sent, and in
// what words: every ending the connection gave a request it never wrote, tip or no tip; none
// of a request that had been written (its outcome is unknown), of an answer, or after the
// trader left the trading system.
#include "tradeviews/UnsentRequest.h"

#include "quote/TradeConnection.h"
#include "records/ParseRecv.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace tradeviewstest {
namespace {

using etrade::ParseRecv;
using etrade::UnsentRequest;

struct CountingLink : etrade::TradeConnection {
    int told = 0;
    void lossTold() override { ++told; }
};

TEST(UnsentRequestTest, EveryEndingOfARequestNeverWrittenIsToldNotSentInTheTradersWords) {
    const std::string down = UnsentRequest::kLinkDownText;
    const struct {
        const char* name;
        const char* sign;
        const char* number;
        const char* text;
        bool tip;
        bool sent;
        bool loggedOut;
        std::optional<std::string> told;
        bool spareNotice;
    } cases[] = {
        {"waited behind a heartbeat on a link found dead", "T", "-100", "接收应答超时或网络已断开", false, false, false,
         down, true},
        {"refused as the link is brought back", "R", "-101", "正在重新连接交易服务器,请稍候重试!", false, false, false,
         std::string("正在重新连接交易服务器,请稍候重试!"), true},
        {"refused with no network", "R", "-102", "网络已断开,请检查网络环境!", true, false, false,
         std::string("网络已断开,请检查网络环境!"), false},
        {"refused with no network while reconnecting", "R", "-102", "网络已断开,请检查网络环境!", false, false, false,
         down, true},
        {"the session the server no longer knows", "F", "423", "SESSION无效", false, false, false, down, true},
        {"written, no answer in time", "T", "-100", "接收应答超时或网络已断开", true, true, false, std::nullopt, false},
        {"written, the link went under it", "T", "-100", "接收应答超时或网络已断开", false, true, false, std::nullopt,
         false},
        {"the broker's refusal", "0", "-1", "资金不足", true, false, false, std::nullopt, false},
        {"the trader left the trading system", "R", "-102", "已经退出了交易系统", false, false, true, std::nullopt,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ParseRecv ending;
        ending.bsucflag = false;
        ending.btipflag = c.tip;
        ending.bsentflag = c.sent;
        ending.setFailure(c.sign, c.number, c.text);
        CountingLink link;
        link.tradeLoginFlag = 1;
        link.m_blogout = c.loggedOut;
        EXPECT_EQ(UnsentRequest::reason(ending, &link), c.told);
        UnsentRequest::told(ending, &link);
        EXPECT_EQ(link.told, c.spareNotice ? 1 : 0);
    }
    ParseRecv answer;
    answer.bsucflag = true;
    EXPECT_EQ(UnsentRequest::reason(answer, nullptr), std::nullopt);
}

}  // namespace
}  // namespace tradeviewstest
