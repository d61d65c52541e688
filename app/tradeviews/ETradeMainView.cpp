#include "tradeviews/ETradeMainView.h"

#include "tradeviews/ETradeBodyView.h"
#include "tradeviews/ETradeFuncListView.h"
#include "tradeviews/HeldForUnlock.h"
#include "tradeviews/OwedRequestsTeller.h"
#include "tradeviews/TimedOutRequests.h"

#include "shell/LeaveQuestion.h"
#include "shell/ReconnectionAlerts.h"
#include "shell/showBodyDelegate.h"
#include "trade/ETradeComm.h"
#include "trade/NSReconnObject.h"

#include "quote/HubState.h"
#include "quote/TradeConnection.h"
#include "quote/TradeRequests.h"
#include "records/ClientInfo.h"
#include "records/OwedRequestsKept.h"
#include "records/localCache.h"
#include "ui/Alert.h"
#include "ui/BottomLeftFrame.h"
#include "ui/ControlTags.h"
#include "ui/MainThread.h"
#include "ui/ModalScope.h"
#include "uikit/FileErrorText.h"
#include "uikit/TradeSessionWatch.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHideEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

namespace etrade {
namespace {

constexpr double kButtonHeight = 20;
constexpr double kButtonWidth = 40;
constexpr double kRowBelowTop = 30;  // the button row's y is H minus this
constexpr double kTitleWidth = 120;
constexpr double kTitleHeight = 30;
constexpr double kBodyInset = 203;
constexpr double kBodyTopGap = 42;
constexpr int kStaleLeastPixels = 9;  // the notice's smallest type, still read at a glance
// How long a box about the owed file waits for another box to close before it looks again.
constexpr int kNotKeptRetryMs = 200;

using platform::ui::BottomLeftFrame;

// Where the trader finds what became of `requests` themselves, and their names, a line each.
std::pair<QString, QString> whereAndNamed(const std::vector<OwedRequest>& requests) {
    QString named;
    bool orders = false;
    bool transfers = false;
    bool repayments = false;
    for (const OwedRequest& o : requests) {
        named += QLatin1Char('\n') + QString::fromStdString(OwedRequestsKept::named(o));
        (o.kind == OwedRequest::Kind::Transfer        ? transfers
             : o.kind == OwedRequest::Kind::Repayment ? repayments
                                                      : orders) = true;
    }
    QStringList places;
    if (orders || (!transfers && !repayments)) places << QStringLiteral("“当日委托”");
    if (transfers) places << QStringLiteral("“资金流水”");
    // A repayment is in no list the terminal reads: what it repaid shows in the contracts.
    if (repayments) places << QStringLiteral("“信用融资合约查询”");
    return {places.join(QStringLiteral("和")), named};
}

// The owed requests a write of their file did not keep: the next login will not look them up.
QString notKeptOwedText(const std::filesystem::path& file, const std::error_code& error,
                        const std::vector<OwedRequest>& owed) {
    const auto [where, named] = whereAndNamed(owed);
    return QStringLiteral("结果未知的请求无法写入记录文件：\n%1\n（%2）\n"
                          "以下请求程序关闭后不会保留，重新启动后登录时不会向券商查询，请自行在%3中查看：%4")
        .arg(QString::fromStdString(file.string()), FileErrorText::reason(error), where, named);
}

// The password changes in doubt a write of the owed file did not keep: the next login will not
// say which password to try. By account and kind, with how many passwords each leaves.
QString notKeptDoubtsText(const std::vector<PasswordInDoubt>& doubts) {
    QString named;
    std::vector<PasswordInDoubt> seen;
    for (const PasswordInDoubt& d : doubts) {
        if (std::find(seen.begin(), seen.end(), d) != seen.end()) continue;
        seen.push_back(d);
        const auto changes = static_cast<std::size_t>(std::count(doubts.begin(), doubts.end(), d));
        named +=
            QStringLiteral("\n%1修改(账户%2):%3都可能有效")
                .arg(QString::fromStdString(OwedRequestsKept::doubtNamed(d.kind)), QString::fromStdString(d.account),
                     QString::fromStdString(OwedRequestsKept::doubtCandidates(d.kind, changes)));
    }
    return QStringLiteral("以下密码修改结果未知，程序关闭后不会保留，重新启动后登录时不会再提示该用哪个密码，"
                          "请自行记住可能有效的各个密码：%1")
        .arg(named);
}

// The requests out that a write ahead did not keep: a run that ends without closing leaves
// them to no lookup.
QString notKeptAheadText(const std::filesystem::path& file, const std::error_code& error,
                         const std::vector<OwedRequest>& ahead) {
    const auto [where, named] = whereAndNamed(ahead);
    return QStringLiteral("已发出的请求无法写入记录文件：\n%1\n（%2）\n"
                          "程序如未正常关闭，重新启动后登录时不会向券商查询以下请求，请自行在%3中查看：%4")
        .arg(QString::fromStdString(file.string()), FileErrorText::reason(error), where, named);
}

// Writes what the hub owes to `file`: the owed requests, those a box is telling still, the
// pages' requests written ahead, and today's answered numbers. Not over a file this run could
// not read: it holds requests too. When the write fails, what to tell the trader (`tell`: a
// box can be shown): the owed requests not kept and the requests out not written ahead,
// unless each was told so already since the last write that succeeded; none otherwise.
// Those a box is telling are not named: their outcome is known. The words are made when the
// box can open (none while a request they would name is still on the wire): a request out
// whose answer was told meanwhile is no longer named.
std::function<std::optional<QString>()> keepOwed(const std::filesystem::path& file, HubState& state, std::int32_t today,
                                                 bool tell) {
    if (file.empty() || state.owedKeptUnreadable) return {};
    std::vector<OwedRequest> owed = state.owedRequests;
    for (const auto& [box, told] : state.owedBeingTold) owed.insert(owed.end(), told.begin(), told.end());
    const std::vector<OwedRequest> ahead = TimedOutRequests::allAhead();
    owed.insert(owed.end(), ahead.begin(), ahead.end());
    AnsweredNumbers answered = state.answeredNumbers;
    answered.keepDay(today);
    std::error_code error;
    if (OwedRequestsKept::save(file, owed, answered, state.passwordsInDoubt, state.passwordChangesOut, error)) {
        state.owedNotKept.clear();
        state.owedNotKeptTold.clear();
        return {};
    }
    state.owedNotKept = error ? error : std::make_error_code(std::errc::io_error);
    if (!tell) return {};
    // Told apart by how they are written: one written ahead and then owed is told both ways.
    const auto untold = [&](const std::vector<OwedRequest>& requests) {
        bool any = false;
        for (const OwedRequest& o : requests) {
            // Its answer's number or words, come since, make it no other request.
            const platform::Bytes written = OwedRequestsKept::encode({o.asSent()});
            any |= state.owedNotKeptTold.emplace(written.begin(), written.end()).second;
        }
        return any;
    };
    // A password change in doubt as much as a request: told again once another joins it.
    bool doubtsUntold = false;
    for (const PasswordInDoubt& d : state.passwordsInDoubt) {
        const std::vector<PasswordInDoubt> same(state.changesInDoubt(d), d);
        const platform::Bytes written = OwedRequestsKept::encode({}, {}, same);
        doubtsUntold |= state.owedNotKeptTold.emplace(written.begin(), written.end()).second;
    }
    const bool owedUntold = untold(state.owedRequests);
    const bool aheadUntold = untold(ahead);
    if (!owedUntold && !aheadUntold && !doubtsUntold) return {};
    return [file, why = state.owedNotKept, owedNamed = owedUntold || doubtsUntold, owed = state.owedRequests,
            ahead = aheadUntold ? ahead : std::vector<OwedRequest>(), doubtsUntold,
            doubts = state.passwordsInDoubt]() -> std::optional<QString> {
        const auto among = [](const OwedRequest& o, const std::vector<OwedRequest>& requests) {
            const platform::Bytes written = OwedRequestsKept::encode({o});
            return std::any_of(requests.begin(), requests.end(),
                               [&](const OwedRequest& r) { return OwedRequestsKept::encode({r}) == written; });
        };
        // One still on the wire may be answered in a moment: its box first, if any.
        const std::vector<OwedRequest> onTheWire = TimedOutRequests::allOnTheWire();
        if (std::any_of(ahead.begin(), ahead.end(), [&](const OwedRequest& o) { return among(o, onTheWire); }))
            return std::nullopt;
        QString text;
        if (!owed.empty() && owedNamed) text = notKeptOwedText(file, why, owed);
        // Only those still out: one whose outcome was told since needs no lookup.
        std::vector<OwedRequest> stillOut;
        const std::vector<OwedRequest> nowAhead = TimedOutRequests::allAhead();
        for (const OwedRequest& o : ahead)
            if (among(o, nowAhead)) stillOut.push_back(o);
        if (!stillOut.empty())
            text += (text.isEmpty() ? QString() : QStringLiteral("\n\n")) + notKeptAheadText(file, why, stillOut);
        if (!doubts.empty() && (doubtsUntold || !text.isEmpty())) {
            if (text.isEmpty())
                text = QStringLiteral("结果未知的密码修改无法写入记录文件：\n%1\n（%2）\n")
                           .arg(QString::fromStdString(file.string()), FileErrorText::reason(why));
            else
                text += QStringLiteral("\n\n");
            text += notKeptDoubtsText(doubts);
        }
        return text;
    };
}

QString unreadableOwedText(const std::filesystem::path& file, const std::error_code& error) {
    return QStringLiteral("结果未知的请求的记录文件无法读取，保持原样，不会被改写：\n%1\n（%2）\n"
                          "其中的请求本次不会向券商查询，请在“当日委托”和“资金流水”中查看。")
        .arg(QString::fromStdString(file.string()), FileErrorText::reason(error));
}

// A file that did not read back whole: the requests it may have held are not looked up.
QString damagedOwedText(const std::filesystem::path& file, bool setAside) {
    return (setAside ? QStringLiteral("结果未知的请求的记录文件已损坏，无法读出，已另存为：\n%1\n")
                     : QStringLiteral("结果未知的请求的记录文件已损坏，无法读出，也无法另存：\n%1\n"))
               .arg(QString::fromStdString(file.string())) +
        QStringLiteral("其中的请求本次不会向券商查询，请在“当日委托”和“资金流水”中查看。");
}

// The password changes of the account logged in that a run before left on the wire, as they
// stand after the login (which settles a trading password's by taking one); struck off the
// hub's, those of other accounts wait for their own logins. Empty for none.
QString changesLeftText(HubState& state) {
    const std::string accounts[] = {state.doubtAccount(), state.inputSave.accout};
    QStringList told;
    std::erase_if(state.passwordChangesLeft, [&](const PasswordChangeOut& out) {
        if (out.change.account.empty() ||
            std::find(std::begin(accounts), std::end(accounts), out.change.account) == std::end(accounts))
            return false;
        const std::string name = OwedRequestsKept::doubtNamed(out.change.kind);
        const std::string day = std::to_string(out.sentDay);
        std::string when = day.size() == 8 ? day.substr(0, 4) + "-" + day.substr(4, 2) + "-" + day.substr(6) : "";
        if (out.sentAt >= 0) {
            char at[32];
            std::snprintf(at, sizeof at, " %02d:%02d:%02d", out.sentAt / 3600, out.sentAt / 60 % 60, out.sentAt % 60);
            when += at;
        }
        std::string text = "修改" + name + "的请求" + (when.empty() ? std::string() : "于" + when) +
            "发出后,程序在收到应答之前已关闭,修改结果未知。";
        std::size_t changes = 0;
        for (const std::string& account : accounts)
            changes = std::max(changes, state.changesInDoubt({account, out.change.kind}));
        if (changes > 0)
            text += OwedRequestsKept::doubtCandidates(out.change.kind, changes) + "都可能有效," +
                (out.change.kind == PasswordInDoubt::Kind::Trade ? "重新登录时" : "使用资金密码时") +
                OwedRequestsKept::doubtTryOrder(out.change.kind, changes) + "。";
        else if (out.change.kind == PasswordInDoubt::Kind::Trade)
            text += "本次登录使用的交易密码已被券商接受,请以该密码为准。";
        told << QString::fromStdString(text);
        return true;
    });
    return told.join(QStringLiteral("\n\n"));
}

}  // namespace

ETradeMainView::ETradeMainView(EGetData* theData, const QRectF& frame, QWidget* parent, TradeViewParts parts)
    : TradingPane(frame, theData, parent) {
    const double W = frame.width();
    const double H = frame.height();
    makeReconnection();
    funcList_ = new ETradeFuncListView(theData, QRectF(0, 0, kTreeWidth, H), this, std::move(parts.treeWindows));
    bodyView_ = new ETradeBodyView(theData, QRectF(kTreeWidth, 0, W - kTreeWidth, H - 40), this, parts.pages);
    // Neither the pane nor the tree's frame shows the keys: Tab passes on to the tree and the
    // pages' controls, which do.
    for (QWidget* plain : {static_cast<QWidget*>(this), static_cast<QWidget*>(funcList_)})
        plain->setFocusPolicy(Qt::ClickFocus);
    currIndex = -1;

    titleText_ = new QLabel(this);
    titleText_->setAlignment(Qt::AlignCenter);
    titleText_->setAttribute(Qt::WA_TranslucentBackground);
    staleText_ = new QLabel(kStaleText, this);
    staleText_->setAlignment(Qt::AlignCenter);
    staleText_->setWordWrap(true);
    staleText_->setAttribute(Qt::WA_TranslucentBackground);
    staleText_->setStyleSheet(QStringLiteral("color: #e02020; font-weight: bold;"));
    staleText_->hide();
    const bool credit = creditAccount();
    buyButton_ = makeButton(credit ? QStringLiteral("担保品买入") : QStringLiteral("买入"), kBuy, true);
    sellButton_ = makeButton(credit ? QStringLiteral("担保品卖出") : QStringLiteral("卖出"), kSell, true);
    if (credit) {
        RZbuyButton_ = makeButton(QStringLiteral("融资买入"), kMarginBuy, true);
        RZsellButton_ = makeButton(QStringLiteral("融券卖出"), kShortSell, true);
    }
    cancelButton_ = makeButton(QStringLiteral("撤单"), kCancel, true);
    dealButton_ = makeButton(QStringLiteral("成交"), kDeal, true);
    chicangButton_ = makeButton(QStringLiteral("持仓"), kHoldings, true);
    refreshButton_ = makeButton(QStringLiteral("刷新"), kRefresh, false);
    transferButton_ = makeButton(QStringLiteral("转账"), kTransfer, true);
    lockButton_ = makeButton(QStringLiteral("锁定"), kLockTag, false);
    minButton_ = makeButton(QStringLiteral("隐藏"), kHideTag, false);
    closeButton_ = makeButton(QStringLiteral("退出"), kExitTag, false);
    for (QPushButton* b : {lockButton_, minButton_, closeButton_}) b->setFlat(true);
    layoutPane();
    // Requests a session before this one left of unknown outcome: a new login of the account
    // looks them up as a reconnection does.
    if (owedTeller_)
        platform::ui::MainThread::post(this, [this] { owedTeller_->lookUp(OwedRequestsTeller::Occasion::login); });
}

ETradeMainView::~ETradeMainView() {
    alive_.revoke();
    // Nothing reconnects once the pane is gone; its notice would say otherwise.
    if (lostNotice_) lostNotice_->close();
    // The program may end before another login: what is still owed waits in the file (what
    // the pages drop as they go joins it then, see makeReconnection).
    if (HubState* state = hubState()) keepOwed(owedFile_, *state, OwedRequestsTeller::today(hubClocks()), false);
}

void ETradeMainView::makeReconnection() {
    TradeRequests* trade = tradeRequests();
    auto* comm = trade ? dynamic_cast<ETradeComm*>(trade->g_TradeComm()) : nullptr;
    if (!comm || !hubState()) return;
    reconObject_ = std::make_unique<NSReconnObject>(*hubState(), *trade, *comm, trade->mainLoop());
    showReconnectionAlerts(*reconObject_, *this, lostNotice_);
    reconObject_->setSessionObserver([this](TradeSessionState state) { showSessionState(state); });
    HubState& state = *hubState();
    owedTeller_ = std::make_unique<OwedRequestsTeller>(trade, &state, this, hubClocks());
    owedTeller_->setTold([this] {
        platform::ui::MainThread::post(this, [this] {
            if (bodyView_) bodyView_->refreshShown(true);
        });
    });
    // Those a run before this one left owed, once a run: the file holds what the hub does
    // from then on.
    const ClientInfo* client = state.clientinfos.get();
    owedFile_ = OwedRequestsKept::pathFor(client && client->caches ? client->caches->m_qsjc() : std::string());
    const HubClocks* clocks = hubClocks();
    bool doubtsSettled = false;
    if (!std::exchange(state.owedKeptRead, true)) {
        OwedRequestsKept::Read read = OwedRequestsKept::read(owedFile_);
        std::vector<OwedRequest>& kept = read.kept.owed;
        state.owedRequests.insert(state.owedRequests.begin(), std::make_move_iterator(kept.begin()),
                                  std::make_move_iterator(kept.end()));
        // This run's own answers stand over the file's.
        read.kept.answered.keepDay(OwedRequestsTeller::today(clocks));
        state.answeredNumbers.contracts.merge(read.kept.answered.contracts);
        state.answeredNumbers.serials.merge(read.kept.answered.serials);
        state.owedKeptUnreadable = read.unreadable;
        // The password changes in doubt it keeps, unless the login before this read them.
        if (!owedFile_.empty()) state.tookOwedRead(read);
        // The login that read them first may have settled some (its password was taken) while
        // nothing kept the file: written below, so that a kill now does not bring them back.
        doubtsSettled = !read.unreadable && read.kept.doubts != state.passwordsInDoubt;
        if (read.unreadable)
            platform::ui::MainThread::post(this, [this, text = unreadableOwedText(owedFile_, read.unreadable)] {
                platform::ui::Alert::show(text, false, this);
            });
        if (const auto damaged = std::exchange(state.owedKeptDamaged, std::nullopt))
            platform::ui::MainThread::post(this, [this, text = damagedOwedText(*damaged, state.owedKeptSetAside)] {
                platform::ui::Alert::show(text, false, this);
            });
    }
    // A password change of this account a run before left on the wire: when it went, and which
    // password holds now.
    if (const QString text = changesLeftText(state); !text.isEmpty())
        platform::ui::MainThread::post(this, [this, text] { platform::ui::Alert::show(text, false, this); });
    // A request owed while the session answers (the broker dropped it and answered the next)
    // is looked up then, not at the next return of the session. From the window system's
    // loop: it joins inside the connection's own step, which may be about to reconnect. It
    // is kept in the file at once, the pages' too as they go with the pane, after it.
    state.owedJoined = [alive = alive_.watch(), pane = this, file = owedFile_, hub = &state, clocks] {
        std::function<std::optional<QString>()> notKept =
            keepOwed(file, *hub, OwedRequestsTeller::today(clocks), static_cast<bool>(alive));
        if (!alive) return;
        if (notKept) pane->tellOwedNotKept(std::move(notKept));
        platform::ui::MainThread::post(pane, [pane] { pane->lookUpOwedIfAnswering(); });
    };
    // The pages' requests out, the fast order window's too: a way out of trading names them.
    state.requestsOut = [] { return TimedOutRequests::allOut(); };
    state.requestsUntold = [] { return TimedOutRequests::allUntold(); };
    state.owedChanged = [alive = alive_.watch(), pane = this, file = owedFile_, hub = &state, clocks] {
        std::function<std::optional<QString>()> notKept =
            keepOwed(file, *hub, OwedRequestsTeller::today(clocks), static_cast<bool>(alive));
        if (alive && notKept) pane->tellOwedNotKept(std::move(notKept));
    };
    if (doubtsSettled) state.owedChanged();
}

void ETradeMainView::tellOwedNotKept(std::function<std::optional<QString>()> text) {
    // Never over another box (the answer of the very request it would name), nor while a
    // request it would name is on the wire: then the words say what is still so.
    platform::ui::MainThread::post(this, [this, text = std::move(text)]() mutable {
        const std::optional<QString> shown =
            platform::ui::ModalScope::active() ? std::nullopt : std::optional<QString>(text());
        if (!shown) {
            platform::ui::MainThread::after(
                kNotKeptRetryMs, this, [this, text = std::move(text)]() mutable { tellOwedNotKept(std::move(text)); });
            return;
        }
        if (!shown->isEmpty()) platform::ui::Alert::show(*shown, false, this);
    });
}

void ETradeMainView::lookUpOwedIfAnswering() {
    const TradeRequests* trade = tradeRequests();
    const TradeConnection* link = trade ? trade->g_TradeComm() : nullptr;
    // A link down or being brought back: the session's return looks them up.
    if (!owedTeller_ || !reconObject_ || !reconObject_->sessionCurrent() || !link || link->sessionLost() ||
        !link->m_bconokflag || link->tradeLoginFlag != 1)
        return;
    owedTeller_->lookUp(OwedRequestsTeller::Occasion::answering);
}

void ETradeMainView::showSessionState(TradeSessionState state) {
    const bool current = state == TradeSessionState::Current;
    // In the title's place: what the pane shows is not the account as it stands now, and
    // whether anything is under way to bring it back.
    if (staleText_) {
        staleText_->setText(state == TradeSessionState::Ended                          ? kEndedText
                                : state == TradeSessionState::AwaitingProxyCredentials ? kProxyRefusedText
                                                                                       : kStaleText);
        staleText_->setVisible(!current);
        fitStaleNotice();
    }
    if (titleText_) titleText_->setVisible(current);
    if (!current) return;
    // Once the session is back the notice would say what is no longer true.
    if (lostNotice_) lostNotice_->close();
    if (bodyView_) refreshLists();
    if (owedTeller_) owedTeller_->lookUp(OwedRequestsTeller::Occasion::reconnection);
}

bool ETradeMainView::creditAccount() const {
    return hubState() && hubState()->clientinfos && hubState()->clientinfos->m_bxyjyflag;
}

QPushButton* ETradeMainView::makeButton(const QString& title, std::int32_t tag, bool toggle) {
    auto* button = new QPushButton(title, this);
    platform::ui::ControlTags::setTag(button, tag);
    button->setCheckable(toggle);
    button->setFocusPolicy(Qt::NoFocus);
    connect(button, &QPushButton::clicked, this, [this, tag] {
        switch (tag) {
        case kRefresh: refreshButtonClick(); break;
        case kLockTag: lockButtonClick(); break;
        case kHideTag: minButtonClick(); break;
        case kExitTag: closeButtonClick(); break;
        default: buttonClick(tag); break;
        }
    });
    return button;
}

QPushButton* ETradeMainView::button(std::int32_t tag) const {
    for (QPushButton* b : {buyButton_, sellButton_, RZbuyButton_, RZsellButton_, cancelButton_, dealButton_,
                           chicangButton_, refreshButton_, transferButton_, lockButton_, minButton_, closeButton_})
        if (b && platform::ui::ControlTags::tag(b) == tag) return b;
    return nullptr;
}

QColor ETradeMainView::titleColor(const QPushButton* button) {
    return button ? button->palette().color(QPalette::ButtonText) : QColor();
}

// "Black" titles take the palette's text colour, so that they stay readable in the dark
// appearance; the highlight colours are the same in both.
void ETradeMainView::setButtonTitle(QPushButton* button, const QString& title, const QColor& color) {
    button->setText(title);
    QPalette p = button->palette();
    p.setColor(QPalette::ButtonText, color.isValid() ? color : palette().color(QPalette::ButtonText));
    button->setPalette(p);
}

// ---- Layout ----

void ETradeMainView::resizeEvent(QResizeEvent* event) {
    TradingPane::resizeEvent(event);
    layoutPane();
}

void ETradeMainView::layoutPane() {
    const double W = width();
    const double H = height();
    const bool credit = creditAccount();
    const double k = credit ? 80 : 0;
    const double d = credit ? 10 : 0;
    const double y = H - kRowBelowTop;
    BottomLeftFrame::place(funcList_, QRectF(0, 0, kTreeWidth, H));
    BottomLeftFrame::place(bodyView_, QRectF(kBodyInset, 0, W - kBodyInset, H - kBodyTopGap));
    placePanels();
    BottomLeftFrame::place(buyButton_, QRectF(205, y, kButtonWidth + k / 2, kButtonHeight));
    BottomLeftFrame::place(sellButton_, QRectF(249 + k / 2, y, kButtonWidth + k / 2, kButtonHeight));
    if (RZbuyButton_) BottomLeftFrame::place(RZbuyButton_, QRectF(293 + k, y, k, kButtonHeight));
    if (RZsellButton_) BottomLeftFrame::place(RZsellButton_, QRectF(337 + 1.5 * k, y, k, kButtonHeight));
    const double shift = 3 * k + d;
    BottomLeftFrame::place(cancelButton_, QRectF(293 + shift, y, kButtonWidth, kButtonHeight));
    BottomLeftFrame::place(dealButton_, QRectF(337 + shift, y, kButtonWidth, kButtonHeight));
    BottomLeftFrame::place(chicangButton_, QRectF(381 + shift, y, kButtonWidth, kButtonHeight));
    BottomLeftFrame::place(refreshButton_, QRectF(425 + shift, y, kButtonWidth, kButtonHeight));
    BottomLeftFrame::place(transferButton_, QRectF(469 + shift, y, kButtonWidth, kButtonHeight));

    // The right-hand items never cover the button row: one that would start at or left of
    // the row's end (plus a gap) is hidden by the empty frame.
    const QRectF transfer = BottomLeftFrame::frameOf(transferButton_).value_or(QRectF());
    const double R = transfer.x() + transfer.width() + 10;
    const auto placeRight = [R](QWidget* item, const QRectF& frame) {
        BottomLeftFrame::place(item, frame.x() > R ? frame : QRectF());
    };
    const double titleX = (W - kTreeWidth) / 2 + 165;
    placeRight(titleText_, QRectF(titleX, H - 40, kTitleWidth, kTitleHeight));
    // The notice ends with what the trader must do: it takes the whole band between the
    // button row and the window buttons, never the title's narrower place, so none of it is cut.
    const double staleWidth = W - 152 - R - 1;
    placeRight(staleText_, staleWidth > 0 ? QRectF(R + 1, H - kBodyTopGap, staleWidth, kBodyTopGap) : QRectF());
    fitStaleNotice();
    placeRight(closeButton_, QRectF(W - 54, y, kButtonWidth, kButtonHeight));
    placeRight(minButton_, QRectF(W - 98, y, kButtonWidth, kButtonHeight));
    placeRight(lockButton_, QRectF(W - 142, y, kButtonWidth, kButtonHeight));
}

// The notice on one line where its place holds it, else wrapped between its characters, in
// smaller type as far as needed; the whole text is its tip where even the smallest is cut.
void ETradeMainView::fitStaleNotice() {
    if (staleText_ == nullptr) return;
    const QRect room(QPoint(), staleText_->size());
    const QString text = staleText_->text();
    QFont font = QApplication::font(staleText_);
    font.setBold(true);
    int pixels = std::max(QFontInfo(font).pixelSize(), kStaleLeastPixels);
    const auto fits = [&] {
        font.setPixelSize(pixels);
        const QRect need = QFontMetrics(font).boundingRect(room, Qt::TextWordWrap | Qt::AlignCenter, text);
        return need.width() <= room.width() && need.height() <= room.height();
    };
    bool fit = fits();
    while (!fit && pixels > kStaleLeastPixels) {
        --pixels;
        fit = fits();
    }
    staleText_->setToolTip(fit ? QString() : text);
    // A style sheet set again polishes the label again: only when the size changes.
    if (pixels == stalePixels_) return;
    stalePixels_ = pixels;
    staleText_->setStyleSheet(QStringLiteral("color: #e02020; font-weight: bold; font-size: %1px;").arg(pixels));
}

// The pane stands on the window's own ground (not the quote pages' black), so that its
// title and window buttons read in either appearance.
void ETradeMainView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().color(QPalette::Window));
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QColor(Qt::lightGray));
    const int W = width();
    const int H = height();
    painter.drawLine(201, 0, 201, H);
    painter.drawLine(201, 40, W, 40);
}

void ETradeMainView::placePanels() {
    const double W = width();
    const double H = height();
    if (m_DBPHZlockscreen)
        BottomLeftFrame::place(m_DBPHZlockscreen, QRectF(kBodyInset, 0, W - kBodyInset, H - kBodyTopGap));
    if (m_lockscreen) BottomLeftFrame::place(m_lockscreen, QRectF(0, 0, W, H));
}

// ---- Delegates and the main view's calls ----

void ETradeMainView::setLockPanelMakers(TradeLockPanelMaker lock, TradeLockPanelMaker collateral) {
    const double W = width();
    const double H = height();
    // Panels made before may be waiting in a box of their own (the lock's log-out question).
    for (TradeLockPanel* old : {m_lockscreen, m_DBPHZlockscreen}) {
        if (!old) continue;
        old->hide();
        platform::ui::ModalScope::deleteWhenClosed(old);
    }
    m_lockscreen = lock ? lock(eGetData(), QRectF(0, 0, W, H), this) : nullptr;
    m_DBPHZlockscreen = collateral ? collateral(eGetData(), QRectF(kTreeWidth, 0, W - kTreeWidth, H), this) : nullptr;
    for (TradeLockPanel* panel : {m_lockscreen, m_DBPHZlockscreen}) {
        if (!panel) continue;
        panel->hide();
        panel->setTradeDelegate(tradeDelegate_.get());
    }
    placePanels();
}

void ETradeMainView::setTradeDelegate(TradeDelegate* delegate) {
    tradeDelegate_ = delegate;
    if (m_lockscreen) m_lockscreen->setTradeDelegate(delegate);
    if (m_DBPHZlockscreen) m_DBPHZlockscreen->setTradeDelegate(delegate);
}

void ETradeMainView::setOperDelegates(OperProcessDelegate* delegate) {
    setOperProcessDelegate(delegate);
    funcList_->setOperProcessDelegate(delegate);
    bodyView_->setOperProcessDelegate(delegate);
    bodyView_->wtView()->setOperProcessDelegate(delegate);
    bodyView_->wtCancel()->setOperProcessDelegate(delegate);
    bodyView_->userInfo()->setOperProcessDelegate(delegate);
}

void ETradeMainView::setWatchListDelegate(OperZOZDelegate* delegate) {
    bodyView_->wtView()->setOperZOZDelegate(delegate);
}

void ETradeMainView::setReconnectMenuDelegate(SystemMenuDelegate* delegate) {
    if (reconObject_) reconObject_->systemDelegate = delegate;
}

void ETradeMainView::setReconnectShowDelegate(showBodyDelegate* delegate) {
    // The function tree's questionnaire window needs the same delegate for its page.
    funcList_->setShowDelegate(delegate);
    if (!reconObject_) return;
    // The application delegate outlives every trading pane.
    reconObject_->logoutTrade = [delegate] {
        if (delegate) delegate->logoutTrade();
    };
}

void ETradeMainView::dealSelect(std::int32_t typeID, std::int32_t paraOne) { funcList_->dealSelect(typeID, paraOne); }

void ETradeMainView::dealTradeProcess(const std::string& code, std::int32_t market, std::int32_t typeID,
                                      std::int32_t pareOne, std::int32_t paraTwo, const std::any& pareThree) {
    bodyView_->dealTradeProcess(code, market, typeID, pareOne, paraTwo, pareThree);
}

std::int32_t ETradeMainView::bodyCurrFunc() const { return bodyView_->currFunc; }

std::int32_t ETradeMainView::orderEntryTab() const { return bodyView_->wtView()->ntag(); }

void ETradeMainView::cleandata() { funcList_->cleandata(); }

void ETradeMainView::cleanBodyData() { bodyView_->cleandata(); }

void ETradeMainView::removeObservers() {
    funcList_->removeObservers();
    if (m_DBPHZlockscreen) m_DBPHZlockscreen->removeObservers();
}

void ETradeMainView::getDBPHZ_GDDM() { bodyView_->getDBPHZ_GDDM(); }

void ETradeMainView::openFunction(const std::string& name) { funcList_->openFunction(name); }

void ETradeMainView::focusFunctions() { funcList_->focusTree(); }

// ---- Panels ----

// A pane given no panel shows none: the tree and the pages stay.
void ETradeMainView::showlockscreen() {
    if (!m_lockscreen || !hubState() || !hubState()->clientinfos || !hubState()->clientinfos->m_blocking) return;
    // Shown again while locked (the pane hidden and back) the panel has the keys already.
    if (QWidget* focus = QApplication::focusWidget(); focus && !m_lockscreen->isAncestorOf(focus))
        focusBeforeLock_ = focus;
    funcList_->hide();
    bodyView_->hide();
    m_lockscreen->show();
    m_lockscreen->raise();
    // Hidden (F2), the pane is locked but the keys stay where the user is: its field, out of
    // sight, would take a typed code as a password try. It gets them when the pane is shown.
    if (isVisible()) m_lockscreen->onviewWillAppear();
}

// Shown again while locked (F2), the lock's field takes the keys as it would have when it came;
// unlocked, the control that had them when the pane was hidden.
void ETradeMainView::showEvent(QShowEvent* event) {
    TradingPane::showEvent(event);
    if (event->spontaneous()) return;
    QWidget* back = std::exchange(focusBeforeHide_, nullptr);
    if (m_lockscreen && m_lockscreen->shownOver())
        m_lockscreen->onviewWillAppear();
    else if (back && isAncestorOf(back) && back->isVisible() && back->isEnabled())
        back->setFocus(Qt::OtherFocusReason);
}

void ETradeMainView::hideEvent(QHideEvent* event) {
    TradingPane::hideEvent(event);
    // Before the toolkit hands the keys on: they are still in the pane now.
    if (event->spontaneous()) return;
    QWidget* keys = window()->focusWidget();
    focusBeforeHide_ = keys && isAncestorOf(keys) ? keys : nullptr;
}

void ETradeMainView::unlockscreen() {
    const bool shown = m_lockscreen && m_lockscreen->shownOver();
    if (m_lockscreen) m_lockscreen->leave();
    funcList_->show();
    bodyView_->show();
    // What was shown before the lock may have changed meanwhile. Leaving trading while locked
    // takes the panel away too, with the lock still set: nothing is asked for then.
    const HubState* state = hubState();
    const bool unlocked = state && state->tradeLoginFlag && state->clientinfos && !state->clientinfos->m_blocking;
    if (unlocked && shown) {
        // The panel took the keys away with it: without this they would reach nothing until a click.
        QWidget* back = focusBeforeLock_;
        if (!back || !back->isVisible() || !back->isEnabled()) back = bodyView_;
        back->setFocus(Qt::OtherFocusReason);
    }
    focusBeforeLock_ = nullptr;
    if (!unlocked) return;
    // The trader did not ask for this re-read: the orders chosen to cancel stay chosen.
    bodyView_->refreshShown(true);
    // What the link learnt meanwhile, told over the pane the trader is back at.
    HeldForUnlock::release();
}

void ETradeMainView::refreshLists() { bodyView_->refreshShown(); }

bool ETradeMainView::DBPHZshowlockscreen() {
    if (!m_DBPHZlockscreen || !hubState() || !hubState()->clientinfos || !hubState()->clientinfos->m_DBPHZblocking)
        return false;
    bodyView_->hide();
    m_DBPHZlockscreen->show();
    m_DBPHZlockscreen->raise();
    m_DBPHZlockscreen->onviewWillAppear();
    return true;
}

void ETradeMainView::DBPHZunlockscreen() {
    if (!m_DBPHZlockscreen || m_DBPHZlockscreen->isHidden()) return;
    m_DBPHZlockscreen->leave();
    bodyView_->show();
}

// ---- Buttons ----

void ETradeMainView::buttonClick(std::int32_t tag) {
    resetAllButton();
    if (QPushButton* sender = button(tag)) sender->setChecked(true);
    if (tag == currIndex) return;
    currIndex = tag;
    HubState* state = hubState();
    if (state) state->saveDate.xwdm.clear();
    struct Route {
        std::int32_t tradeType;  // -1: not set
        std::int32_t typeID;
        std::int32_t paraOne;
    };
    Route route{};
    switch (tag) {
    case kBuy: route = {-1, 6101, 0}; break;
    case kSell: route = {-1, 6101, 1}; break;
    case kCancel: route = {-1, 6104, 7}; break;
    case kDeal: route = {-1, 6102, 211}; break;
    case kHoldings: route = {0, 6102, 6}; break;
    case kTransfer: route = {-1, 6103, 14}; break;
    case kMarginBuy: route = {2, 6101, 2}; break;
    case kShortSell: route = {3, 6101, 3}; break;
    default: return;
    }
    if (route.tradeType >= 0 && state) state->tradeType = route.tradeType;
    if (OperProcessDelegate* opener = operProcessDelegate())
        opener->getTradeProcess(std::string(), -1, route.typeID, route.paraOne, -1, std::string());
}

void ETradeMainView::resetAllButton() {
    const bool credit = creditAccount();
    const QColor normal;
    const std::pair<QPushButton*, QString> titled[] = {
        {buyButton_, credit ? QStringLiteral("担保品买入") : QStringLiteral("买入")},
        {sellButton_, credit ? QStringLiteral("担保品卖出") : QStringLiteral("卖出")},
        {cancelButton_, QStringLiteral("撤单")},
        {dealButton_, QStringLiteral("成交")},
        {chicangButton_, QStringLiteral("持仓")},
        {transferButton_, QStringLiteral("转账")},
        {RZbuyButton_, QStringLiteral("融资买入")},
        {RZsellButton_, QStringLiteral("融券卖出")},
    };
    for (const auto& [b, title] : titled) {
        if (!b) continue;
        b->setChecked(false);
        setButtonTitle(b, title, normal);
    }
}

void ETradeMainView::highlight(QPushButton* button, const QColor& color) {
    if (!button) return;
    button->setChecked(true);
    setButtonTitle(button, button->text(), color);
}

void ETradeMainView::refreshButtonClick() {
    platform::ui::MainThread::after(kRefreshDelayMs, this, [this] { refreshDelayed(); });
}

void ETradeMainView::refreshDelayed() {
    if (OperProcessDelegate* opener = operProcessDelegate())
        opener->getTradeProcess(std::string(), -1, 6105, -1, -1, std::string());
}

void ETradeMainView::closeButtonClick() {
    const HubState* state = hubState();
    const std::string question = LeaveQuestion::of(state).text;
    const TradeSessionWatch session(this, state);
    const auto answer = platform::ui::Alert::show(QString::fromStdString(question), true, this);
    // A session that ended while the box was open is left already; the next one is not this
    // box's to end.
    if (answer != platform::ui::AlertAnswer::Ok || session.ended()) return;
    if (TradeDelegate* d = tradeDelegate_.get()) d->closeButtonClick();
}

void ETradeMainView::lockButtonClick() {
    if (TradeDelegate* d = tradeDelegate_.get()) d->lockButtonClick();
}

void ETradeMainView::minButtonClick() {
    if (TradeDelegate* d = tradeDelegate_.get()) d->minButtonClick();
}

}  // namespace etrade
