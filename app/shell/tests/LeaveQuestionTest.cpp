// What a way out says of the owed requests when the file that keeps them across a restart
// cannot: its last write failed, or it could not be read at the start and is left as it is.
// Either way they are looked up at a login of this run only; a password change in doubt kept
// there is told at the next login of this run only.
#include "shell/LeaveQuestion.h"

#include "quote/HubState.h"

#include <gtest/gtest.h>

#include <string>
#include <system_error>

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

}  // namespace
