// The login view's form: layout with and without branches, the combo boxes' rows, the
// remembered login, the security fields, focus and Return, input filters, the busy and
// enabled states and the dark captions.
#include "ShellTestSupport.h"

#include "shell/EULogin.h"
#include "shell/LoginWindowController.h"

#include "quote/EComm.h"
#include "quote/EGetData.h"

#include "ui/Alert.h"

#include "foundation/MainLoop.h"
#include "records/localCache.h"
#include "testsupport/BlockedPath.h"
#include "testsupport/FileText.h"
#include "uitestsupport/BoxClosedByReturn.h"
#include "uitestsupport/PixelProbe.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cstdlib>
#include <QTest>
#include <algorithm>

using namespace etrade;
using namespace shell_test;

namespace {

// The three rows of loginmode lead with 8, 9 and 0, so a mix-up of row and account type shows up.
// In the secure list the type equals the row: row 1 is type 1, which lets tests pick a mode by its
// row.
JyConfig sampleConfig(bool branches) {
    JyConfig config;
    config.qsid = 32;
    config.loginmode = std::vector<LoginMode>{{8, 0, "资金账号"}, {9, 0, "客户号"}, {0, 0, "深A"}};
    // Without branches yybs keeps its default, and the view then builds no branch box at all. The
    // two host types, 0 and 1, are what a branch choice leaves in the hub's nyybsHT.
    if (branches) {
        Yybs first;
        first.yybid = "1";
        first.yybname = "本地营业部";
        first.hosttype = 0;
        Yybs second;
        second.yybid = "2";
        second.yybname = "演示营业部";
        second.hosttype = 1;
        config.yybs = std::vector<Yybs>{first, second};
    }
    config.secure = std::vector<SecureMode>{{0, "交易密码"}, {1, "认证口令"}, {2, "数字证书"}};
    return config;
}

// naqfs is matched against a security mode's type, so a number such as 5 matches none of the
// three. The branch is one string, the id followed directly by the name: "2" and "演示营业部" for the
// second sample branch. The account type 9 and "客户号" belong together, as in the second row of
// sampleConfig.
LoginInfo remembered(std::int32_t naqfs, std::string account = "10086", std::string branch = "2演示营业部") {
    LoginInfo info;
    info.bsavezh = true;
    info.naqfs = naqfs;
    info.m_loginWtType = 9;
    info.m_strzhlx = "客户号";
    info.m_rawzjzh = std::move(account);
    info.m_rawbranchid = std::move(branch);
    return info;
}

// Builds a hub filled with the given configuration and remembered login, and a view on top of it.
// Anything else a test wants in the hub has to be set between the constructor and make(), because
// the view takes its rows and choices from the hub while make() runs.
class LoginViewFixture {
public:
    explicit LoginViewFixture(std::optional<JyConfig> config = sampleConfig(true),
                              std::optional<LoginInfo> login = std::nullopt) {
        hub.clientinfos = std::make_shared<ClientInfo>();
        // With nullopt qsconfigs is left as ClientInfo makes it, which is how a test gets a form
        // without any configuration.
        if (config) {
            hub.clientinfos->qsconfigs = std::make_shared<QsConfig>();
            hub.clientinfos->qsconfigs->jyconfigs = std::vector<JyConfig>{*config};
        }
        if (login) hub.clientinfos->logininfos = std::make_shared<LoginInfo>(*login);
    }
    EULogin& make() {
        // No window controller runs here, so the appearance step is called by hand. It is needed
        // before the layout, the rows and the focus can be checked.
        view = std::make_unique<EULogin>(&hub, QRectF(0, 0, 500, LoginWindowController::kViewHeight));
        view->onViewWillAppear();
        return *view;
    }
    // QWidget::focusWidget() gives the child that last took the focus inside the view even while
    // its window is not active, so most tests need not show the view.
    QWidget* focused() const { return view->focusWidget(); }

    // Return in the last field starts a login, whose checks alert.
    platform::ui::ScriptedAlertSink alerts;
    // The order of these members matters: comm and hub take references to loop, and hub points to
    // comm, so each is declared after what it uses.
    platform::MainLoop loop;
    EComm comm{loop};
    EGetData hub{&comm, nullptr, loop};
    // Declared last and so destroyed first: the view holds a pointer to the hub and takes itself
    // out of it as delegate when it goes.
    std::unique_ptr<EULogin> view;
};

}  // namespace

TEST(LoginView, LayoutWithAndWithoutBranches) {
    struct Case {
        bool branches;
        // With branches the mode box runs from 150 to 230 and the branch box follows at once, from
        // 230 to 380. Without them the mode box widens to 200.
        int modeWidth;
        bool branchBox;
    } cases[] = {{true, 80, true}, {false, 200, false}};
    for (const Case& c : cases) {
        LoginViewFixture f(sampleConfig(c.branches));
        // 7 is neither branch's host type. With branches the view must overwrite it with the first
        // branch's 0; without them it must leave it alone.
        f.hub.nyybsHT = 7;
        EULogin& v = f.make();
        SCOPED_TRACE(c.branches);
        // The box is 480 by 260; rows count from its bottom, the toolkit from its top.
        EXPECT_EQ(v.tradeBox->geometry(), QRect(10, 40, 480, 260));
        EXPECT_EQ(v.zhlx_Combobox->geometry(), QRect(150, 70, c.modeWidth, 26));
        EXPECT_EQ(v.yyb_Combobox != nullptr, c.branchBox);
        if (c.branchBox) {
            EXPECT_EQ(v.yyb_Combobox->geometry(), QRect(230, 70, 150, 26));
            EXPECT_EQ(v.yyb_Combobox->currentText(), QStringLiteral("本地营业部"));
            EXPECT_EQ(f.hub.nyybsHT, 0);
        } else {
            EXPECT_EQ(f.hub.nyybsHT, 7);
        }
        EXPECT_EQ(v.hqButton->geometry(), QRect(280, 30, 80, 30));
        EXPECT_EQ(v.tradeButtonnew->geometry(), QRect(120, 30, 80, 30));
        EXPECT_TRUE(v.tradeButtonnew->isChecked());
        EXPECT_EQ(v.password_Text->geometry(), QRect(150, 150, 195, 26));
        EXPECT_EQ(v.cancelButton->geometry(), QRect(267, 220, 80, 30));
        // The login button sits midway between the settings button's left edge and 347.
        const double mid = (v.txSetButton->x() + 347) * 0.5 - 40;
        // 347 is the right edge of the cancel button, 267 + 80. The midpoint can fall on half a
        // pixel when the sum is odd, hence the tolerance of 1.
        EXPECT_NEAR(v.doneButton->x(), mid, 1.0);
        // The status line has the strip below the box, inset from the window's edges.
        EXPECT_EQ(v.showTips->geometry(), QRect(16, 300, 468, 26));
        // QRect::bottom() is the last row inside the rectangle, here 40 + 260 - 1 = 299, so the
        // first free row is 300.
        EXPECT_GE(v.showTips->geometry().top(), v.tradeBox->geometry().bottom() + 1);
        // Nothing is remembered here, so the caption names the first login mode of the
        // configuration.
        EXPECT_EQ(v.loginTypeLabel->text(), QStringLiteral("资金账号"));
        EXPECT_EQ(f.hub.clientinfos->m_nQsbs, 32);
    }
}

// Checks what the form falls back to: a fixed caption, no rows, no security mode, and the picture
// code as the security field.
TEST(LoginView, WithoutConfigurationTheFormIsEmptyAndShowsTheCodePicture) {
    LoginViewFixture f(std::nullopt);
    EULogin& v = f.make();
    EXPECT_EQ(v.loginTypeLabel->text(), QStringLiteral("账    号:"));
    EXPECT_EQ(v.yyb_Combobox, nullptr);
    // These tags stand for the login modes, the accounts, the security modes and the branches, in
    // this order. The branch tag has to answer 0 too, although its box does not exist.
    for (int tag : {1, 2, 3, 7}) EXPECT_EQ(v.numberOfItemsInComboBox(tag), 0) << tag;
    EXPECT_FALSE(v.m_psecuremode);
    EXPECT_EQ(v.shownSecureField(), v.yz_Text);
    EXPECT_FALSE(v.yz_Text->isHidden());
    EXPECT_FALSE(v.m_yzmview->isHidden());
    EXPECT_TRUE(v.authpass_Text->isHidden());
}

TEST(LoginView, ComboBoxRowsComeFromTheConfigurationAndTheRememberedAccounts) {
    LoginViewFixture f;
    LoginInfo a = remembered(0, "10086");
    LoginInfo b = remembered(1, "20099");
    // The two accounts differ in type name, so the text in brackets has to come from each account
    // and not from the current login mode.
    b.m_strzhlx = "资金账号";
    // Has to be in place before make(), since the account box is expected to hold both rows right
    // after it.
    f.hub.clientinfos->multilogininfos->zhinfos = {a, b};
    EULogin& v = f.make();
    // Beside one good row for each box, the table asks for a tag that no box has (9), the index
    // just past the end (3 of 3 rows) and a negative index. These give nullopt, which the
    // comparison tells apart from an empty text.
    struct Case {
        int tag;
        int count;
        std::int32_t index;
        std::optional<std::string> text;
    } cases[] = {
        {1, 3, 1, "客户号"},     {2, 2, 1, "20099(资金账号)"}, {3, 3, 2, "数字证书"},    {7, 2, 0, "本地营业部"},
        {9, 0, 0, std::nullopt}, {1, 3, 3, std::nullopt},      {2, 2, -1, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(v.numberOfItemsInComboBox(c.tag), c.count) << c.tag;
        EXPECT_EQ(v.comboBoxObjectValueForItemAtIndex(c.tag, c.index), c.text) << c.tag << " " << c.index;
    }
    EXPECT_EQ(v.account_Combobox->count(), 2);
    EXPECT_EQ(v.account_Combobox->itemText(0), QStringLiteral("10086(客户号)"));
}

// Each case gives a remembered login and the state the form must open in. A type without a match
// selects the last mode, type 2. A branch whose id fits but whose name does not leaves the first
// branch selected.
TEST(LoginView, RememberedLoginChoosesAccountSecurityModeAndBranch) {
    struct Case {
        const char* name;
        std::optional<LoginInfo> login;
        std::int32_t secureType;
        QString account;
        QString branch;
        QString mode;
    } cases[] = {
        {"matching security mode", remembered(1), 1, "10086", "演示营业部", "客户号"},
        {"no matching mode: the last", remembered(5), 2, "10086", "演示营业部", "客户号"},
        {"renamed branch stays first", remembered(0, "10086", "2旧营业部"), 0, "10086", "本地营业部", "客户号"},
        {"not remembered: first mode",
         [] {
             // With bsavezh off the account, the login mode and the security mode fall back to
             // their defaults, yet the branch is still restored. Type 1 is kept in the login on
             // purpose, so that the expected type 0 shows it was not used.
             LoginInfo l = remembered(1);
             l.bsavezh = false;
             return l;
         }(),
         0, "", "演示营业部", "资金账号"},
        {"nothing remembered", std::nullopt, 0, "", "本地营业部", "资金账号"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoginViewFixture f(sampleConfig(true), c.login);
        EULogin& v = f.make();
        // An ASSERT, because the lines below dereference the mode.
        ASSERT_TRUE(v.m_psecuremode);
        EXPECT_EQ(v.m_psecuremode->ntype, c.secureType);
        EXPECT_EQ(v.aqfs_Combobox->currentText(), QString::fromStdString(v.m_psecuremode->sname));
        EXPECT_EQ(v.account_Combobox->currentText(), c.account);
        // When no login was given the left side stops the test before the dereference, and the box
        // is expected unchecked.
        EXPECT_EQ(v.saveAccount->isChecked(), c.login && c.login->bsavezh);
        EXPECT_EQ(v.yyb_Combobox->currentText(), c.branch);
        EXPECT_EQ(v.zhlx_Combobox->currentText(), c.mode);
        // The field for the mode's type is the one in the box, and the password leads to it.
        QWidget* shown = c.secureType == 0 ? static_cast<QWidget*>(v.yz_Text) : v.authpass_Text;
        // Type 0 uses the picture code field, and the other types share the password-like
        // authpass_Text. The casts give both arms of the conditional one pointer type.
        QWidget* hidden = c.secureType == 0 ? static_cast<QWidget*>(v.authpass_Text) : v.yz_Text;
        EXPECT_FALSE(shown->isHidden());
        EXPECT_TRUE(hidden->isHidden());
        EXPECT_EQ(v.m_yzmview->isHidden(), c.secureType != 0);
        // The focus chain is the Tab order, which has to skip the hidden field.
        EXPECT_EQ(v.password_Text->nextInFocusChain(), shown);
        // With an account the password field takes the focus, else the account box.
        EXPECT_EQ(f.focused(), c.account.isEmpty() ? static_cast<QWidget*>(v.account_Combobox) : v.password_Text);
    }
}

// The account field stays empty when the remembered login's file cannot be read; the user is
// told why once, and not for a file that is merely empty or missing.
TEST(LoginView, ARememberedLoginThatCannotBeReadIsToldOnce) {
    for (const bool block : {true, false}) {
        SCOPED_TRACE(block ? "a file that cannot be opened" : "an empty file");
        // Each turn gets a home of its own, declared before the fixture so that it outlasts the
        // view and the hub.
        TempHome home;
        LoginViewFixture f;
        // The cache has to be set before make(), because the attempt to read the remembered login
        // is made when the view appears.
        f.hub.clientinfos->caches = localCache::initLoginInfo("test");
        const std::string file = f.hub.clientinfos->caches->logincachefile();
        ASSERT_TRUE(platform::test::writeFile(file, block ? "bplist00" : ""));
        std::optional<platform::test::BlockedPath> blocked;
        // Blocked only after the file has been written, and held in an optional outside the if so
        // that the block lasts until the end of the turn.
        if (block) blocked.emplace(platform::test::BlockedPath::unreadableFile(file));
        EULogin& v = f.make();
        // A second appearance must not add a second alert, which the size of 1 below verifies.
        v.onViewWillAppear();  // shown again
        EXPECT_EQ(v.account_Combobox->currentText(), QString());
        if (!block) {
            EXPECT_TRUE(f.alerts.shown().empty());
            continue;
        }
        SCOPED_TRACE(blocked->description());
        // Stops here on any other number, so that the first entry exists when it is read.
        ASSERT_EQ(f.alerts.shown().size(), 1u);
        const auto& told = f.alerts.shown()[0];
        EXPECT_TRUE(told.notice);
        EXPECT_TRUE(told.text.startsWith(QStringLiteral("记住的账号无法读取，请重新输入账号：\n")));
        EXPECT_TRUE(told.text.contains(QString::fromStdString(file)));
    }
}

// The handler is called directly after each index change, so the test does not depend on which
// signals the box sends for a change made by code. Both directions are covered, since each field
// has its own clearing and focus.
TEST(LoginView, SwitchingTheSecurityModeEmptiesAndFocusesTheFieldShown) {
    LoginViewFixture f;
    EULogin& v = f.make();
    // Left in the field while it is hidden: text from an earlier use must be gone when the field
    // comes into view.
    v.authpass_Text->setText("old");
    v.aqfs_Combobox->setCurrentIndex(1);
    v.comboBoxSelectionDidChange(EULogin::kTagSecureMode);
    EXPECT_EQ(v.m_psecuremode->ntype, 1);
    EXPECT_TRUE(v.authpass_Text->text().isEmpty());
    EXPECT_FALSE(v.authpass_Text->isHidden());
    EXPECT_TRUE(v.yz_Text->isHidden());
    EXPECT_EQ(f.focused(), v.authpass_Text);

    v.yz_Text->setText("12");
    v.aqfs_Combobox->setCurrentIndex(0);
    v.comboBoxSelectionDidChange(EULogin::kTagSecureMode);
    EXPECT_TRUE(v.yz_Text->text().isEmpty());
    EXPECT_EQ(f.focused(), v.yz_Text);
    EXPECT_FALSE(v.m_yzmview->isHidden());
}

TEST(LoginView, PickingARememberedAccountFillsItsAccountModeAndSecurity) {
    LoginViewFixture f;
    LoginInfo a = remembered(2, "55501");
    a.m_loginWtType = 0;
    a.m_strzhlx = "深A";
    // The wanted account is the second row, so a view that took the first one would show 10086 and
    // security type 0.
    f.hub.clientinfos->multilogininfos->zhinfos = {remembered(0, "10086"), a};
    EULogin& v = f.make();
    v.account_Combobox->setCurrentIndex(1);
    v.comboBoxSelectionDidChange(EULogin::kTagAccount);
    EXPECT_EQ(v.m_psecuremode->ntype, 2);
    // The row itself reads "55501(深A)", while the box must end up with the bare account number.
    // The text is read after the pending events have run, when the box has settled.
    platform::ui::test::processEvents();
    EXPECT_EQ(v.account_Combobox->currentText(), QStringLiteral("55501"));
    EXPECT_EQ(v.zhlx_Combobox->currentText(), QStringLiteral("深A"));
    EXPECT_EQ(v.m_ploginmode->zhlx, 0);
    EXPECT_EQ(v.loginTypeLabel->text(), QStringLiteral("深A"));
}

TEST(LoginView, BranchAndModeSelectionsReachTheHubAndTheCaption) {
    LoginViewFixture f;
    EULogin& v = f.make();
    v.yyb_Combobox->setCurrentIndex(1);
    v.comboBoxSelectionDidChange(EULogin::kTagBranch);
    EXPECT_EQ(v.nyybindex, 1);
    EXPECT_EQ(v.m_pyyb->yybid, "2");
    // The hub receives the host type of the chosen branch, which is 1 for the second one, and not
    // its id "2".
    EXPECT_EQ(f.hub.nyybsHT, 1);
    v.zhlx_Combobox->setCurrentIndex(2);
    v.comboBoxSelectionDidChange(EULogin::kTagLoginMode);
    EXPECT_EQ(v.loginTypeLabel->text(), QStringLiteral("深A"));
    // A selection outside the list changes nothing.
    v.zhlx_Combobox->setCurrentIndex(-1);
    // Index -1 is how a QComboBox says that nothing is selected. The mode chosen before, 深A, has
    // to stay in force instead of being looked up out of range.
    v.comboBoxSelectionDidChange(EULogin::kTagLoginMode);
    EXPECT_EQ(v.m_ploginmode->zhdesc, "深A");
}

// For each field the table holds the hint shown on focus and the field reached by Return. The last
// two rows lead back to the password because there Return starts a login, which is refused while
// the password is empty.
TEST(LoginView, FocusHintsAndTheReturnChain) {
    LoginViewFixture f(sampleConfig(true), remembered(1));
    EULogin& v = f.make();
    struct Case {
        int tag;
        QString hint;
        QWidget* next;
    } cases[] = {
        {EULogin::kTagAccount, QStringLiteral("请输入客户号信息"), v.password_Text},
        {EULogin::kTagPassword, QStringLiteral("请输入密码信息"), v.authpass_Text},
        {EULogin::kTagAuthPass, QStringLiteral("请输入动态令牌口令"), v.password_Text},
        {EULogin::kTagYz, QStringLiteral("请输入图片中的4个数字"), v.password_Text},
    };
    // The account hint is put together from this caption: "客户号" gives "请输入客户号信息".
    v.loginTypeLabel->setText(QStringLiteral("客户号"));
    for (const Case& c : cases) {
        v.getFocus(c.tag);
        EXPECT_EQ(v.tips(), c.hint) << c.tag;
        // Moves the focus to a known place first, so that the check sees the effect of getEnter
        // and not the focus left by the previous case.
        v.account_Combobox->setFocus();
        v.getEnter(c.tag);
        EXPECT_EQ(f.focused(), c.next) << c.tag;
    }
    // With the picture code the password leads to the code field.
    v.aqfs_Combobox->setCurrentIndex(0);
    // Back to type 0, after which the password's Return has to lead to the code field instead of
    // authpass_Text.
    v.comboBoxSelectionDidChange(EULogin::kTagSecureMode);
    v.getEnter(EULogin::kTagPassword);
    EXPECT_EQ(f.focused(), v.yz_Text);
    // Return typed in the field itself reaches the view.
    QTest::keyClick(v.yz_Text, Qt::Key_Return);
    EXPECT_EQ(f.focused(), v.password_Text);
    // Return in the last field logs in: the checks stop at the empty password.
    ASSERT_FALSE(f.alerts.shown().empty());
    // Earlier Returns in the last fields have left alerts as well, so the newest one is read.
    EXPECT_EQ(f.alerts.shown().back().text, QStringLiteral("请输入密码"));
    // While an alert is open, Return only gives the view the focus.
    v.alertFlag = true;
    // Without the flag this tag would move the focus to the password field, as in the table above.
    v.getEnter(EULogin::kTagAccount);
    EXPECT_EQ(f.focused(), &v);
}

// A box closed with Return over the login window: the release, in the field that has the
// keys again, neither moves on to the next field nor logs in.
TEST(LoginView, TheReturnThatClosesABoxActsInNoFieldBehindIt) {
    struct Case {
        const char* name;
        int secureMode;  // the row of 安全方式 that shows the field
        // A function and not a pointer to the field, because the table is built before any view
        // exists. Lambdas without captures convert to it.
        QLineEdit* (*field)(EULogin&);
    };
    const Case cases[] = {
        {"交易密码", 0, [](EULogin& v) -> QLineEdit* { return v.password_Text; }},
        {"验证码", 0, [](EULogin& v) -> QLineEdit* { return v.yz_Text; }},
        {"认证口令", 1, [](EULogin& v) -> QLineEdit* { return v.authpass_Text; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoginViewFixture f;
        EULogin& v = f.make();
        v.aqfs_Combobox->setCurrentIndex(c.secureMode);
        // Has to come before setFocus: the field for the other mode is hidden, and a hidden widget
        // does not get the focus.
        v.comboBoxSelectionDidChange(EULogin::kTagSecureMode);
        v.show();
        // QApplication::focusWidget() and real key events need an active window, so this test
        // shows the view where others do not.
        QApplication::setActiveWindow(&v);
        QLineEdit* field = c.field(v);
        field->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), field);
        platform::ui::test::closeABoxByReturnOver(field);
        // A fatal failure inside the helper only returns from the helper, so the test has to look
        // for it and stop by itself.
        if (::testing::Test::HasFatalFailure()) return;
        platform::ui::test::processEvents();
        EXPECT_EQ(v.focusWidget(), field);
        // The password is empty, so a login started by the stray Return would have left an alert
        // here.
        EXPECT_TRUE(f.alerts.shown().empty());
    }
}

TEST(LoginView, InputFiltersRefuseWhatTheFieldsDoNotTake) {
    LoginViewFixture f;
    EULogin& v = f.make();
    struct Case {
        QLineEdit* field;
        QString typed;
        QString kept;
    } cases[] = {
        {v.account_Combobox->lineEdit(), "ab12-3 x9", "ab123x9"},
        {v.yz_Text, "12a3", "123"},
        {v.yz_Text, "1.5", "15"},
    };
    for (const Case& c : cases) {
        c.field->clear();
        // Typed key by key, because setText does not go through the validator. Refused characters
        // are dropped one at a time and the rest stays: "12a3" becomes "123".
        QTest::keyClicks(c.field, c.typed);
        EXPECT_EQ(c.field->text(), c.kept) << c.typed.toStdString();
    }
    // Full-width digits are not digits here.
    QString wide = QStringLiteral("１２3");
    int pos = 0;
    // One wide digit is enough to refuse the whole text, although it ends in an ordinary 3.
    // QChar::isDigit would accept all three characters.
    EXPECT_EQ(v.formatter1->validate(wide, pos), QValidator::Invalid);
    QLineEdit* account = v.account_Combobox->lineEdit();
    account->clear();
    // One key more than the field holds: the 101st digit is refused and 100 remain.
    QTest::keyClicks(account, QString(101, QLatin1Char('7')));
    EXPECT_EQ(account->text().size(), 100);
}

TEST(LoginView, BusyAndEnabledStates) {
    LoginViewFixture f;
    EULogin& v = f.make();
    EXPECT_TRUE(v.IsCanQueryOther());
    v.startanimate();
    EXPECT_FALSE(v.IsCanQueryOther());
    EXPECT_EQ(v.tips(), QStringLiteral("正在验证用户信息......"));
    v.stopanimate();
    EXPECT_TRUE(v.IsCanQueryOther());
    EXPECT_TRUE(v.tips().isEmpty());

    // Everything that is locked while a login runs. The settings button is left out because it
    // must stay usable, as checked on its own below.
    const std::vector<QWidget*> form = {v.zhlx_Combobox, v.yyb_Combobox,   v.account_Combobox, v.aqfs_Combobox,
                                        v.password_Text, v.yz_Text,        v.doneButton,       v.cancelButton,
                                        v.hqButton,      v.tradeButtonnew, v.authpass_Text,    v.saveAccount};
    v.disableAllbutton();
    EXPECT_TRUE(v.m_bLoginFlag);
    for (QWidget* w : form) EXPECT_FALSE(w->isEnabled()) << w->metaObject()->className();
    EXPECT_TRUE(v.txSetButton->isEnabled());
    v.enableAllButton();
    EXPECT_FALSE(v.m_bLoginFlag);
    for (QWidget* w : form) EXPECT_TRUE(w->isEnabled());

    // HandleButton selects the quote button and initTradePara the trade button, and each must
    // release the other.
    v.HandleButton();
    EXPECT_TRUE(v.hqButton->isChecked());
    EXPECT_FALSE(v.tradeButtonnew->isChecked());
    v.initTradePara();
    EXPECT_FALSE(v.hqButton->isChecked());
    EXPECT_TRUE(v.tradeButtonnew->isChecked());
}

TEST(LoginView, AfterTheMainWindowOpenedTheModeButtonsAreGone) {
    LoginViewFixture f;
    EULogin& v = f.make();
    v.loginType = 1;
    // The change of loginType takes effect when the view next appears, so each value is followed
    // by this call. The empty geometry hides the buttons, and going back to 0 restores their old
    // place.
    v.onViewWillAppear();
    EXPECT_TRUE(v.hqButton->geometry().isEmpty());
    EXPECT_TRUE(v.tradeButtonnew->geometry().isEmpty());
    v.loginType = 0;
    v.onViewWillAppear();
    EXPECT_EQ(v.hqButton->geometry(), QRect(280, 30, 80, 30));
}

TEST(LoginView, CaptionsAreWhiteInDarkModeOnCurrentSystemsOnlyAndTheStatusLineAlways) {
    // The palette belongs to the whole application, so it is saved and put back at the end. The
    // checks are EXPECTs, which carry on after a failure, so the restoring lines are reached.
    const QPalette saved = QApplication::palette();
    QPalette dark = saved;
    dark.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
    dark.setColor(QPalette::WindowText, Qt::white);
    // Captions turn white only with a dark palette and version 11 together; on 10.13 they stay
    // black while the status line still turns white.
    struct Case {
        bool darkPalette;
        float version;
        QColor caption;
        QColor tips;
    } cases[] = {{true, 11.0f, Qt::white, Qt::white},
                 {true, 10.13f, Qt::black, Qt::white},
                 {false, 11.0f, Qt::black, Qt::black}};
    for (const Case& c : cases) {
        // Undoes the dark palette of the previous case, so that each view starts in the saved
        // appearance and sees the change while it is alive.
        QApplication::setPalette(saved);
        LoginViewFixture f;
        // Set before make(), so that the view already knows the version when it first picks its
        // colours.
        f.hub.m_fiosversion = c.version;
        EULogin& v = f.make();
        if (c.darkPalette) {
            QApplication::setPalette(dark);
            platform::ui::test::processEvents();
        }
        for (int tag : {EULogin::kTagModeCaption, EULogin::kTagPasswordCaption, EULogin::kTagSecureCaption})
            EXPECT_EQ(v.captionWithTag(tag)->palette().color(QPalette::WindowText), c.caption) << tag;
        EXPECT_EQ(v.loginTypeLabel->palette().color(QPalette::WindowText), c.caption);
        EXPECT_EQ(v.showTips->palette().color(QPalette::WindowText), c.tips);
    }
    QApplication::setPalette(saved);
    platform::ui::test::processEvents();
}

// The chosen one of the two mode buttons stands out from the other in the dark appearance,
// where a pressed button is drawn barely darker than a raised one, dark from the start or turned so.
TEST(LoginView, TheChosenModeButtonStandsOutInTheDarkAppearance) {
    const QPalette saved = QApplication::palette();
    QPalette dark = saved;
    dark.setColor(QPalette::Window, QColor(0x2b, 0x2d, 0x31));
    dark.setColor(QPalette::WindowText, QColor(0xe6, 0xe6, 0xe6));
    dark.setColor(QPalette::Button, QColor(0x3a, 0x3c, 0x41));
    dark.setColor(QPalette::ButtonText, QColor(0xe6, 0xe6, 0xe6));
    // The mean lightness of a button's face, away from its edges and its title.
    const auto face = [](QWidget* button) {
        const QImage picture = button->grab().toImage();
        // Averages 8 columns by 6 rows around the middle, 48 pixels in all, each with a lightness
        // from 0 to 255.
        int sum = 0, n = 0;
        for (int x = 4; x < 12; ++x)
            for (int y = picture.height() / 2 - 3; y < picture.height() / 2 + 3; ++y, ++n)
                sum += picture.pixelColor(x, y).lightness();
        return sum / n;
    };
    for (const bool darkAtStart : {true, false}) {
        SCOPED_TRACE(darkAtStart ? "dark from the start" : "turned dark");
        // In the second turn the view is built with the saved palette and turned dark afterwards,
        // which exercises the update of existing buttons.
        QApplication::setPalette(darkAtStart ? dark : saved);
        platform::ui::test::processEvents();
        LoginViewFixture f;
        EULogin& v = f.make();
        QApplication::setPalette(dark);
        platform::ui::test::processEvents();
        for (const bool trade : {true, false}) {
            if (trade)
                v.initTradePara();
            else
                v.HandleButton();
            QPushButton* chosen = trade ? v.tradeButtonnew : v.hqButton;
            QPushButton* other = trade ? v.hqButton : v.tradeButtonnew;
            // Only the distance counts, so the chosen button may be the lighter or the darker one.
            EXPECT_GT(std::abs(face(chosen) - face(other)), 30) << trade;
        }
    }
    QApplication::setPalette(saved);
    platform::ui::test::processEvents();
}

// The password and code fields take the ground and text of the appearance, whether it is
// dark from the start or turns dark or light while the window is open.
TEST(LoginView, TextFieldsFollowTheAppearance) {
    const QPalette saved = QApplication::palette();
    QPalette dark = saved;
    dark.setColor(QPalette::Window, QColor(0x2b, 0x2d, 0x31));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1f, 0x22));
    dark.setColor(QPalette::Text, QColor(0xe6, 0xe6, 0xe6));
    // The light palette is spelled out as well, so the result does not depend on the appearance of
    // the machine that runs the test.
    QPalette light = saved;
    light.setColor(QPalette::Window, QColor(0xef, 0xef, 0xef));
    light.setColor(QPalette::WindowText, Qt::black);
    light.setColor(QPalette::Base, Qt::white);
    light.setColor(QPalette::Text, Qt::black);
    struct Case {
        const QPalette* atStart;
        const QPalette* later;  // null: none
        QColor ground;
    } cases[] = {{&dark, nullptr, dark.color(QPalette::Base)},
                 {&light, &dark, dark.color(QPalette::Base)},
                 {&dark, &light, Qt::white}};
    for (const Case& c : cases) {
        QApplication::setPalette(*c.atStart);
        platform::ui::test::processEvents();
        LoginViewFixture f;
        EULogin& v = f.make();
        if (c.later) {
            QApplication::setPalette(*c.later);
            platform::ui::test::processEvents();
        }
        // The casts bring the fields to one type, which the braced list needs.
        for (QLineEdit* field : {static_cast<QLineEdit*>(v.password_Text), static_cast<QLineEdit*>(v.yz_Text),
                                 static_cast<QLineEdit*>(v.authpass_Text)}) {
            const QImage picture = field->grab().toImage();
            // The fields are empty, so the pixel in the centre shows the ground and not a letter.
            EXPECT_EQ(picture.pixelColor(picture.width() / 2, picture.height() / 2), c.ground)
                << field->objectName().toStdString() << " " << v.isDarkMode();
        }
    }
    QApplication::setPalette(saved);
    platform::ui::test::processEvents();
}

// While a login waits the text fields are greyed with the boxes beside them, in the
// palette's colours for what is disabled, and take their own colours again after it.
TEST(LoginView, TextFieldsAreGreyedWhileTheLoginWaits) {
    const QPalette saved = QApplication::palette();
    QPalette light = saved;
    light.setColor(QPalette::Base, Qt::white);
    light.setColor(QPalette::Text, Qt::black);
    // setColor without a group writes all groups, so the disabled colours have to be set after the
    // general ones.
    light.setColor(QPalette::Disabled, QPalette::Base, QColor(0xef, 0xef, 0xef));
    light.setColor(QPalette::Disabled, QPalette::Text, QColor(0xbe, 0xbe, 0xbe));
    QPalette dark = saved;
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1f, 0x22));
    dark.setColor(QPalette::Text, QColor(0xe6, 0xe6, 0xe6));
    // The disabled ground equals the normal one here, so in the dark palette the text colour alone
    // shows the greying.
    dark.setColor(QPalette::Disabled, QPalette::Base, QColor(0x1e, 0x1f, 0x22));
    dark.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
    for (const QPalette* palette : {&light, &dark}) {
        QApplication::setPalette(*palette);
        platform::ui::test::processEvents();
        LoginViewFixture f;
        EULogin& v = f.make();
        v.resize(500, 320);
        for (QLineEdit* field : {static_cast<QLineEdit*>(v.password_Text), static_cast<QLineEdit*>(v.yz_Text)})
            field->setText(QStringLiteral("135790"));
        const auto look = [](QLineEdit* field, QPalette::ColorGroup group, const QPalette& p) {
            // Samples the ground at (2, 2), clear of the text, then counts exact matches of the
            // text colour inside the outermost pixel line. The group's own colour must occur and
            // the other group's must not, so a field that kept its former colour fails. It needs
            // text in the field.
            const QImage picture = field->grab().toImage();
            const QRect inside = picture.rect().adjusted(1, 1, -1, -1);
            EXPECT_EQ(picture.pixelColor(2, 2), p.color(group, QPalette::Base)) << group;
            EXPECT_GT(platform::ui::test::countColour(picture, inside, p.color(group, QPalette::Text)), 0) << group;
            const QPalette::ColorGroup other = group == QPalette::Disabled ? QPalette::Active : QPalette::Disabled;
            EXPECT_EQ(platform::ui::test::countColour(picture, inside, p.color(other, QPalette::Text)), 0) << group;
        };
        v.disableAllbutton();
        for (QLineEdit* field : {static_cast<QLineEdit*>(v.password_Text), static_cast<QLineEdit*>(v.yz_Text)}) {
            EXPECT_FALSE(field->isEnabled());
            look(field, QPalette::Disabled, *palette);
        }
        // The same two fields are checked again, because colours set for the waiting state must
        // not outlive it.
        v.enableAllButton();
        for (QLineEdit* field : {static_cast<QLineEdit*>(v.password_Text), static_cast<QLineEdit*>(v.yz_Text)})
            look(field, QPalette::Active, *palette);
    }
    QApplication::setPalette(saved);
    platform::ui::test::processEvents();
}

TEST(LoginView, TheCodePictureStartsWithACodeAndLeavesWithTheView) {
    LoginViewFixture f;
    EULogin& v = f.make();
    EXPECT_TRUE(v.m_yzmview->bshowyzm());
    EXPECT_EQ(v.m_yzmview->m_yzmstr().size(), 4u);
    EXPECT_EQ(v.m_yzmview->geometry(), QRect(355, 190, 80, 26));
    // The cast to the base class is needed for a like comparison, since the address of a base part
    // can differ from that of the whole view.
    EXPECT_EQ(f.hub.myjyasyncdelegate, static_cast<asynclogindelegate*>(&v));
    // The hub outlives the view here. Its delegate has to be cleared by the view's destruction, or
    // it would point to a deleted object.
    f.view.reset();
    EXPECT_EQ(f.hub.myjyasyncdelegate, nullptr);
}

TEST(LoginView, TheCodeDigitsKeepAMarginFromThePictureEdges) {
    // As the field beside it keeps its text clear of its edges, the picture keeps its digits
    // clear of its lower edge as of its upper one, and stands inside the box.
    LoginViewFixture f;
    EULogin& v = f.make();
    CustomCellBackground* picture = v.m_yzmview;
    EXPECT_TRUE(v.tradeBox->rect().adjusted(2, 2, -2, -2).contains(picture->geometry()));
    for (const char* code : {"0000", "8888", "2373", "4719"}) {
        SCOPED_TRACE(code);
        picture->setM_yzmstr(code);
        QImage image(picture->size(), QImage::Format_ARGB32);
        // White ground keeps whatever the picture does not paint out of the search for dark
        // pixels.
        image.fill(Qt::white);
        picture->render(&image);
        int top = image.height();
        int bottom = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 96) {
                    // Pixels with a grey value below 96 count as digits. The rows widen from the
                    // impossible start values, the image height and -1, so a picture without dark
                    // pixels leaves bottom below top and stops at the ASSERT.
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        ASSERT_GE(bottom, top);
        // Rows left under the digits: at a height of 26, digits in rows 6 to 18 leave 26 - 1 - 18
        // = 7 below and 6 above, which passes both the minimum of 4 and the difference of 2.
        const int below = image.height() - 1 - bottom;
        EXPECT_GE(top, 4);
        EXPECT_GE(below, 4);
        EXPECT_LE(std::abs(top - below), 2);
    }
}
