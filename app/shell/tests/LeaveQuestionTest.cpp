// What a way out says of the owed requests when the file that keeps them across a restart
// cannot: its last write failed, or it could not be read at the start and is left as it is.
// Either way they are looked up at a login of this run only; a password change in doubt kept
// there is told at the next login of this run only.
#include "shell/LeaveQuestion.h"

#include "quote/HubState.h"

#include <gtest/gtest.h>

#include <string>
#include <system_error>
#include <vector>

namespace {

using etrade::HubState;
using etrade::LeaveQuestion;
using etrade::OwedRequest;

TEST(LeaveQuestion, SaysOwedRequestsGoWithTheProgramWhenTheirFileCannotKeepThem) {
    const std::string notKept = "记录文件无法写入,上述结果仍未知的请求在程序关闭后不会保留";
    const std::string doubtNotKept = "记录文件无法写入,上述密码修改结果未知的情况在程序关闭后不会保留";
    const struct {
        const char* name;
        bool writeFailed;
        bool unreadableAtStart;
        bool owed;
        bool said;
        bool doubt = false;  // a trading password change in doubt, kept in the same file
    } cases[] = {
        {"the file keeps them", false, false, true, false},
        {"its last write failed", true, false, true, true},
        {"unreadable at the start", false, true, true, true},
        {"nothing owed", true, true, false, false},
        {"only a password change in doubt, the write failed", true, false, false, false, true},
        {"only a password change in doubt, unreadable", false, true, false, false, true},
        {"only a password change in doubt, kept", false, false, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HubState hub;
        hub.inputSave.accout = "10000001";
        if (c.owed) {
            OwedRequest order;
            order.account = "10000001";
            order.what = "买入 600000 金山银行,价格17.93,数量100股";
            hub.owedRequests.push_back(order);
        }
        if (c.doubt) hub.passwordsInDoubt = {{"10000001", etrade::PasswordInDoubt::Kind::Trade}};
        if (c.writeFailed) hub.owedNotKept = std::make_error_code(std::errc::no_space_on_device);
        if (c.unreadableAtStart) hub.owedKeptUnreadable = std::make_error_code(std::errc::is_a_directory);
        const LeaveQuestion question = LeaveQuestion::of(&hub);
        EXPECT_EQ(question.text.find(notKept) != std::string::npos, c.said) << question.text;
        EXPECT_EQ(question.text.find(doubtNotKept) != std::string::npos,
                  c.doubt && (c.writeFailed || c.unreadableAtStart))
            << question.text;
        EXPECT_EQ(question.names, c.owed || c.doubt);
    }
}

// The words for a file that cannot keep them fit what the question named: requests of unknown
// outcome (owed, or out and handed on once leaving stops waiting) are not looked up after a
// restart; refused ones are not told. A password change on the wire counts as one in doubt.
TEST(LeaveQuestion, SaysOfEachKindWhatTheFileCannotKeep) {
    const std::string unknownNotKept = "记录文件无法写入,上述结果仍未知的请求在程序关闭后不会保留";
    const std::string refusedNotKept = "记录文件无法写入,上述已被拒绝的请求在程序关闭后不会保留";
    const struct {
        const char* name;
        bool owedUnknown;
        bool owedRefused;
        const char* out;  // a request out, or none
        bool unknownSaid;
        bool refusedSaid;
    } cases[] = {
        {"only a refused one", false, true, nullptr, false, true},
        {"one of unknown outcome", true, false, nullptr, true, false},
        {"both", true, true, nullptr, true, true},
        {"an order out", false, false, "委托:买入 600000,价格9.50,数量100股", true, false},
        {"a refused one and a password change out", false, true, "修改交易密码", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HubState hub;
        hub.inputSave.accout = "10000001";
        OwedRequest order;
        order.account = "10000001";
        order.what = "买入 600000 金山银行,价格17.93,数量100股";
        if (c.owedUnknown) hub.owedRequests.push_back(order);
        if (c.owedRefused) {
            order.refusal = "可用资金不足";
            hub.owedRequests.push_back(order);
        }
        std::vector<std::string> out = c.out ? std::vector<std::string>{c.out} : std::vector<std::string>();
        hub.requestsOut = [out = std::move(out)] { return out; };
        hub.owedNotKept = std::make_error_code(std::errc::no_space_on_device);
        const LeaveQuestion question = LeaveQuestion::of(&hub);
        EXPECT_EQ(question.text.find(unknownNotKept) != std::string::npos, c.unknownSaid) << question.text;
        EXPECT_EQ(question.text.find(refusedNotKept) != std::string::npos, c.refusedSaid) << question.text;
        EXPECT_TRUE(question.names);
    }
    // An answer that came and waits for the unlock, held by a page or handed on unshown with
    // its number: named as answered, and the file that cannot keep it said so apart.
    for (const bool handedOn : {false, true}) {
        SCOPED_TRACE(handedOn ? "handed on" : "held by its page");
        HubState hub;
        hub.inputSave.accout = "10000001";
        OwedRequest order;
        order.account = "10000001";
        order.what = "买入 600000 金山银行,价格17.93,数量100股";
        order.contract = "17";
        if (handedOn)
            hub.owedRequests.push_back(order);
        else
            hub.requestsUntold = [order] { return std::vector<OwedRequest>{order}; };
        hub.owedNotKept = std::make_error_code(std::errc::no_space_on_device);
        const LeaveQuestion question = LeaveQuestion::of(&hub);
        EXPECT_EQ(question.text,
                  "你确定要退出交易系统吗？\r\r以下请求已收到应答,尚未显示,其结果将在该账户下次登录后告知:\r"
                  "委托:买入 600000 金山银行,价格17.93,数量100股"
                  "\r\r记录文件无法写入,上述已收到应答的请求在程序关闭后不会保留,重新启动后登录时不会告知其结果,"
                  "请自行在“当日委托”和“资金流水”中查看。");
        EXPECT_TRUE(question.names);
    }
    // A change on the wire, besides one given up before it: two changes, three passwords, and
    // the file that cannot keep them said so.
    HubState hub;
    hub.inputSave.accout = "10000001";
    hub.passwordsInDoubt = {{"10000001", etrade::PasswordInDoubt::Kind::Trade}};
    hub.passwordChangesOut = {{{"10000001", etrade::PasswordInDoubt::Kind::Trade}, 20261215, 3600}};
    hub.requestsOut = [] { return std::vector<std::string>{"修改交易密码"}; };
    hub.owedNotKept = std::make_error_code(std::errc::no_space_on_device);
    const LeaveQuestion question = LeaveQuestion::of(&hub);
    EXPECT_NE(question.text.find("修改交易密码的请求已发出,尚未收到结果,退出后将不再等待其应答,连同此前结果未知的修改,"
                                 "原交易密码和先后2次修改设置的新交易密码共3个密码都可能有效"),
              std::string::npos)
        << question.text;
    EXPECT_NE(question.text.find("记录文件无法写入,上述密码修改结果未知的情况在程序关闭后不会保留"), std::string::npos)
        << question.text;
    EXPECT_EQ(question.text.find(unknownNotKept), std::string::npos) << question.text;
}

}  // namespace
