#include "records/ZqsqConfirm.h"

#include <gtest/gtest.h>

using namespace etrade;

namespace {

struct FakeWindow : ZqsqConfirm::Window {
    void close() override { ++closed; }
    int closed = 0;
};

class ZqsqConfirmTest : public ::testing::Test {
protected:
    void SetUp() override {
        confirm.setM_window(&window);
        token = center.addObserver(ZqsqConfirm::kNotification, [this](const platform::Notification& n) {
            ++posted;
            sender = n.sender;
            closedBeforePost = window.closed;
        });
    }
    platform::NotificationCenter center;
    ZqsqConfirm confirm{center};
    FakeWindow window;
    platform::ObserverToken token;
    int posted = 0;
    int closedBeforePost = -1;
    const void* sender = nullptr;
};

TEST_F(ZqsqConfirmTest, ExtensionNoticeShowsTheTextWithConfirmDisabled) {
    confirm.ShowInfo();
    EXPECT_FALSE(confirm.m_texttip().editable);
    EXPECT_EQ(confirm.m_texttip().text,
              "1.实时维持担保比例高于145%(含);\n2.客户信用等级须在C及以上(含);\n3.合约对应证券必须是标的证券;\n"
              "4.展期时对应合约必须已偿还利息;\n5.展期申请必须在合约到期日之前15日内发起;\n6.展期天数为182天。\n");
    EXPECT_FALSE(confirm.m_bokbut().enabled);
    EXPECT_TRUE(confirm.m_bcancelbut().enabled);
    EXPECT_FALSE(confirm.m_bcheckread().on);
    EXPECT_FALSE(confirm.m_bcheckread().hidden);
}

TEST_F(ZqsqConfirmTest, ConfirmIsEnabledOnlyWhileTheBoxIsTicked) {
    confirm.ShowInfo();
    confirm.doneButtonClick();  // disabled: nothing happens
    EXPECT_EQ(posted, 0);
    EXPECT_EQ(window.closed, 0);
    confirm.changeCheck(true);
    EXPECT_TRUE(confirm.m_bokbut().enabled);
    confirm.changeCheck(false);
    EXPECT_FALSE(confirm.m_bokbut().enabled);
    confirm.doneButtonClick();
    EXPECT_EQ(posted, 0);
}

TEST_F(ZqsqConfirmTest, ConfirmClosesAndPostsOnce) {
    confirm.ShowInfo();
    confirm.changeCheck(true);
    confirm.doneButtonClick();
    confirm.doneButtonClick();
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(sender, &confirm);
    EXPECT_EQ(closedBeforePost, 1);  // the window closes first
    EXPECT_EQ(window.closed, 1);
}

TEST_F(ZqsqConfirmTest, CancelClosesWithoutPosting) {
    confirm.ShowInfo();
    confirm.changeCheck(true);
    confirm.cancelButtonClick();
    EXPECT_EQ(window.closed, 1);
    EXPECT_EQ(posted, 0);
}

TEST_F(ZqsqConfirmTest, PlainNoticeHasOneButton) {
    confirm.ShowQsNotify("今日公告");
    EXPECT_EQ(confirm.m_texttip().text, "今日公告");
    EXPECT_FALSE(confirm.m_texttip().editable);
    EXPECT_TRUE(confirm.m_bokbut().hidden);
    EXPECT_FALSE(confirm.m_bokbut().enabled);
    EXPECT_TRUE(confirm.m_bcheckread().hidden);
    EXPECT_FALSE(confirm.m_bcheckread().enabled);
    EXPECT_FALSE(confirm.m_bcancelbut().hidden);
    EXPECT_EQ(confirm.m_bcancelbut().title, "确 定");
    confirm.doneButtonClick();
    confirm.cancelButtonClick();
    EXPECT_EQ(posted, 0);
    EXPECT_EQ(window.closed, 1);
}

TEST(ZqsqConfirmWithoutWindow, ActionsDoNotNeedAWindow) {
    platform::NotificationCenter center;
    int posted = 0;
    auto token = center.addObserver(ZqsqConfirm::kNotification, [&](const platform::Notification&) { ++posted; });
    ZqsqConfirm confirm(center);
    confirm.ShowInfo();
    confirm.changeCheck(true);
    confirm.cancelButtonClick();
    confirm.doneButtonClick();
    EXPECT_EQ(posted, 1);
}

}  // namespace
