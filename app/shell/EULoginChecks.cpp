// The login view's further checks around a trade login: the account check (request 101),
// the suitability check (request 128), the suitability questionnaire offered before the login
// completes, and the notice of a refused client.
#include "shell/EULogin.h"
#include "shell/LoginSDXWindowController.h"
#include "shell/ShellWindow.h"
#include "shell/qorMacAppDelegate.h"

#include "records/ParseRecv.h"

#include "quote/HubState.h"
#include "quote/TradeRequests.h"

#include "ui/Alert.h"

#include "foundation/Log.h"
#include "foundation/StandardPaths.h"

#include <QRect>
#include <QScreen>
#include <QString>
#include <any>
#include <string>
#include <vector>

namespace etrade {

namespace {

// Both checks read their verdict from this field of record 0, as text, so a result is compared
// with strings and not with numbers.
constexpr std::int32_t kCheckResultField = 1223;
constexpr std::int32_t kCheckTextField = 149;
constexpr std::int32_t kAccountRefused = 3;
// The suitability notice is framed: a head of nine characters and a tail of sixteen.
constexpr qsizetype kNoticeMinLength = 31;
// Together these cut 25 characters, so the shortest accepted notice, 31 characters, keeps its
// middle 6.
constexpr qsizetype kNoticeHead = 9;
constexpr qsizetype kNoticeTail = 16;
// Results of the questionnaire sheet, by button.
constexpr long kStartEvaluation = 1000;
// Has to stay one above kStartEvaluation, because askForSuitability adds the pressed button's
// index to that base.
constexpr long kEvaluateLater = 1001;

// The pointer form of any_cast yields null on a type mismatch instead of throwing, so a note
// carrying anything but a std::string gives an empty text.
QString checkNoteText(const platform::Notification& note) {
    const auto* text = std::any_cast<std::string>(&note.info);
    return text ? QString::fromStdString(*text) : QString();
}

}  // namespace

// Only a successful answer whose result is not "3" completes the login; every other path resets
// the form and logs the trade session out.
void EULogin::onAccountCheckAnswer(const ParseRecv& answer) {
    TradeRequests* trade = tradeRequests();
    if (answer.bsucflag) {
        if (answer.getFieldData(0, kCheckResultField) != std::to_string(kAccountRefused)) {
            dologinsuccess();
            return;
        }
        resetForm();
        // A refused account must not keep the session its login made.
        trade->logoutTrade();
        if (const std::string text = answer.getFieldData(0, kCheckTextField); !text.empty())
            postLGChange(kLGChange2, text);
        return;
    }
    resetForm();
    trade->logoutTrade();
    // A time-out has its own message and returns here, so the server error text below is not
    // posted for it.
    if (answer.IsTimeOut2()) {
        doAfterLoginFailed();
        if (bshowFlag) postLGChange(kLGChange1, "获取股东代码超时!");
        return;
    }
    if (answer.btipflag) postLGChange(kLGChange2, "错误信息:" + answer.psErrorNum + answer.psErrorData);
    stopanimate();
    // Replaces the picture code only when that mode is in use; with another security mode
    // freshCode returns at once.
    freshCode();
}

// Completes the login whatever the answer says: the check can only leave a notice behind, saved
// before dologinsuccess runs.
void EULogin::onSuitabilityCheckAnswer(const ParseRecv& answer) {
    const std::string result = answer.getFieldData(0, kCheckResultField);
    if (answer.bsucflag && (result == "0" || result == "1")) {
        const QString text = QString::fromStdString(answer.getFieldData(0, kCheckTextField));
        if (text.size() >= kNoticeMinLength) {
            QString notice = text.mid(kNoticeHead, text.size() - kNoticeHead - kNoticeTail);
            // The escaped backslashes match four literal characters, \r\n spelled out in the text,
            // and turn them into one carriage return.
            notice.replace(QLatin1String("\\r\\n"), QLatin1String("\r"));
            DateSave& saved = hubState()->saveDate;
            saved.jysdxjc_login = notice.toStdString();
            saved.b_isFirstUsed = true;
        }
    }
    dologinsuccess();
}

void EULogin::OnLgConfirm3(const platform::Notification& note) { askForSuitability(checkNoteText(note), false); }

void EULogin::OnLgConfirm4(const platform::Notification& note) { askForSuitability(checkNoteText(note), true); }

// The order of the buttons is the contract: index 0 gives 1000 and starts the questionnaire, index
// 1 gives 1001 and completes the login without it. Another return value does neither.
void EULogin::askForSuitability(const QString& text, bool offerLater) {
    std::vector<QString> buttons{QStringLiteral("开始评测")};
    if (offerLater) buttons.push_back(QStringLiteral("稍后评测"));
    const long returnCode =
        kStartEvaluation + platform::ui::Alert::ask(QStringLiteral("提示"), text, buttons, window());
    platform::Log::info("returnCode ", returnCode);
    if (returnCode == kStartEvaluation) {
        resetForm();
        openSuitabilityWindow();
    } else if (returnCode == kEvaluateLater) {
        dologinsuccess();
    }
}

LoginSDXWindowController* EULogin::openSuitabilityWindow() {
    // A view not yet in a window has no screen, and the controller then receives an empty
    // rectangle.
    const QScreen* screen = window() ? window()->screen() : nullptr;
    auto* appdelegate = dynamic_cast<qorMacAppDelegate*>(showDelegate());
    LoginSDXWindowController* controller = LoginSDXWindowController::initWithMyWindow(
        eGetData(), screen ? screen->geometry() : QRect(), appdelegate, platform::StandardPaths::caches());
    controller->setVcdelegate(this);
    // The window is application-modal while it is open; closing it ends that.
    controller->window()->showWithModality(Qt::ApplicationModal);
    return controller;
}

// Kinds other than 0 and 1 leave the text empty and raise no alert, but the form is still released
// for another try.
void EULogin::WOFALogin(std::int32_t kind) {
    QString text;
    if (kind == 0) {
        text = QStringLiteral("您所使用的客户端版本过低已经停用，敬请通过官方网站下载安装最新版本");
    } else if (kind == 1) {
        const QString site = QString::fromStdString(brokerWebAddress);
        text = site.isEmpty()
            ? QStringLiteral("根据适当性管理要求，请先到本公司网站完成风险承受能力评估后再进行投资")
            : QStringLiteral("根据适当性管理要求，请先到本公司网站（%1）完成风险承受能力评估后再进行投资").arg(site);
    }
    if (!text.isEmpty()) showAlert(text, kTagServerError);
    stopanimate();
    freshCode();
    enableAllButton();
}

}  // namespace etrade
