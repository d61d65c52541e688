#include "tradeviews/OwedRequestsTeller.h"

#include "tradeviews/HeldForUnlock.h"
#include "tradeviews/TradeReceivers.h"

#include "quote/HubClocks.h"
#include "quote/HubState.h"
#include "quote/TradeConnection.h"
#include "quote/TradeRequests.h"
#include "quote/traderequests/TradeBodyText.h"
#include "records/AsyncRecver.h"
#include "records/OwedRequest.h"
#include "records/OwedRequestsKept.h"
#include "ui/Alert.h"
#include "ui/MainThread.h"

#include "foundation/Clock.h"

#include <QCoreApplication>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace etrade {

namespace {

constexpr std::int32_t kLookupRows = 300;
// Heads the requests whose answer (a late one, or one in time under the lock) came while its
// box could not be shown: their outcome came from the broker then, not from the lists read
// now, which only say where their rows stand.
constexpr std::string_view kAnsweredLead = "此前收到以下请求的应答,当时未能告知:";
// Heads the requests whose rows a lookup before told, its box unseen.
constexpr std::string_view kToldLead = "此前查得以下请求的结果,当时未能告知:";
// Rows read at most from one list, whatever total the broker gives: a peer that keeps
// counting more cannot keep the lookup asking. The list is then told as not read whole.
constexpr std::int32_t kMostLookupRows = 10000;

// The lookup that tells what became of `owed`: "" the day orders, otherwise its bank's
// transfer records; none for a transfer between the customer's own accounts, a fund order's
// cancel or a cash repayment, which no record the terminal reads lists, nor for one its late
// answer refused, whose outcome is known.
std::optional<std::string> lookupOf(const OwedRequest& owed) {
    if (owed.kind == OwedRequest::Kind::FundCancel || owed.kind == OwedRequest::Kind::Repayment || owed.refusal)
        return std::nullopt;
    if (owed.kind != OwedRequest::Kind::Transfer) return std::string();
    if (owed.bank.empty() || !TradeBodyText::sendable(owed.bank)) return std::nullopt;
    return owed.bank;
}

// The numbers (in `numberField`) of the rows `list` holds.
std::set<std::string> numbersListed(const ParseRecv& list, std::int32_t numberField) {
    std::set<std::string> numbers;
    const auto rows = static_cast<std::int32_t>(list.sData.size());
    for (std::int32_t row = 0; row < rows; ++row) numbers.insert(list.getFieldData(row, numberField));
    numbers.erase(std::string());
    return numbers;
}

// The rows of a later page `page` appended to `list`, each in `list`'s own column order, so
// that every row reads by its field id alike; a row `list` holds already (a broker may give a
// page again) is not added twice: by its number in `numberField`, or, listed without one, by
// what it shows (OwedRequest's lastingShown), each row held standing for one row of the page.
// How many were added.
std::size_t appendPage(ParseRecv& list, const ParseRecv& page, std::int32_t numberField) {
    std::size_t width = 0;
    for (const RecvField& column : list.sFieldColstr)
        width = std::max(width, static_cast<std::size_t>(std::max(column.index, 0)) + 1);
    const auto rows = static_cast<std::int32_t>(page.sData.size());
    std::set<std::string> listed = numbersListed(list, numberField);
    std::map<std::uint64_t, std::size_t> unnumbered;
    for (std::int32_t row = 0; row < static_cast<std::int32_t>(list.sData.size()); ++row)
        if (list.getFieldData(row, numberField).empty()) ++unnumbered[lastingShown(list, row, numberField)];
    std::size_t added = 0;
    for (std::int32_t row = 0; row < rows; ++row) {
        const std::string number = page.getFieldData(row, numberField);
        if (!number.empty() && !listed.insert(number).second) continue;
        if (number.empty()) {
            const auto held = unnumbered.find(lastingShown(page, row, numberField));
            if (held != unnumbered.end() && held->second > 0) {
                --held->second;
                continue;
            }
        }
        ++added;
        std::vector<std::string> cells(width);
        for (const RecvField& column : list.sFieldColstr)
            if (column.index >= 0)
                cells[static_cast<std::size_t>(column.index)] = page.getFieldData(row, column.m_dwFieldId);
        list.sData.push_back(std::move(cells));
    }
    list.ntotalnum = std::max(list.ntotalnum, page.ntotalnum);
    list.strpos = page.strpos;
    return added;
}

// Owed since a day before `today`: today's lists do not hold it, and not finding it there
// says nothing of it.
bool sentEarlier(const OwedRequest& owed, std::int32_t today) { return owed.sentDay > 0 && owed.sentDay < today; }

std::string earlierDayText(const OwedRequest& owed) {
    const std::string day = std::to_string(owed.sentDay);
    const std::string dated = day.size() == 8 ? day.substr(0, 4) + "-" + day.substr(4, 2) + "-" + day.substr(6) : day;
    const bool transfer = owed.kind == OwedRequest::Kind::Transfer;
    return "于" + dated + "发出,不在今日的" + (transfer ? "转账记录" : "当日委托") + "中,结果仍未知,请在“" +
        (transfer ? "资金流水" : "历史委托") + "”中查看该日的记录";
}

// How the box names `owed`: as the late box does, and, for one a run that ended without
// closing left written ahead, that it comes from there.
std::string toldNamed(const OwedRequest& owed) {
    return OwedRequestsKept::named(owed) + (owed.fromUnclosedRun ? "\r发出后程序未正常关闭" : "");
}

// The column that numbers a row of a lookup's list: the day orders' 合同号, the transfer
// records' 流水号.
std::int32_t numberFieldOf(const std::string& lookup) { return lookup.empty() ? 146 : 1106; }

void showLookupTold(const QPointer<QWidget>& owner, const std::string& text, bool information, std::uint64_t box,
                    HubState* hub, const platform::LivenessToken::Watch& alive) {
    // It names orders: not over the locked pane. The file keeps them until it is closed. It
    // waits with its pane: a session left from the lock takes it along, and a later session's
    // unlock (perhaps another account's) never shows it; the next start looks them up.
    if (alive && HeldForUnlock::locked(hub)) {
        HeldForUnlock::hold(owner.data(), [owner, text, information, box, hub, alive] {
            showLookupTold(owner, text, information, box, hub, alive);
        });
        return;
    }
    const QString shown = QString::fromStdString(text);
    if (information)
        platform::ui::Alert::inform(shown, owner);
    else
        platform::ui::Alert::show(shown, false, owner);
    if (!alive || box == 0 || hub->owedBeingTold.erase(box) == 0) return;
    if (hub->owedChanged) hub->owedChanged();
}

}  // namespace

std::int32_t OwedRequestsTeller::today(const HubClocks* clocks) {
    return TradeBodyText::localDate(clocks ? clocks->wallClock().now() : std::chrono::system_clock::now());
}

void OwedRequestsTeller::stamp(OwedRequest& owed, const HubClocks* clocks, TradeRequests* trade) {
    owed.stampSent(clocks ? clocks->wallClock().now() : std::chrono::system_clock::now(),
                   std::chrono::steady_clock::now(), linkOf(trade));
}

LocalTime OwedRequestsTeller::now(const HubClocks* clocks) {
    return LocalTime::of(clocks ? clocks->wallClock().now() : std::chrono::system_clock::now(),
                         std::chrono::steady_clock::now());
}

std::string OwedRequestsTeller::linkOf(TradeRequests* trade) {
    const TradeConnection* link = trade ? trade->g_TradeComm() : nullptr;
    return link ? link->linkName : std::string();
}

OwedRequestsTeller::OwedRequestsTeller(TradeRequests* trade, HubState* state, QWidget* owner, const HubClocks* clocks)
    : trade_(trade), state_(state), owner_(owner), clocks_(clocks) {}

OwedRequestsTeller::~OwedRequestsTeller() {
    if (AsyncRecver* receivers = tradeReceivers(trade_)) receivers->RemoveWinObjs(index_);
}

void OwedRequestsTeller::lookUp(Occasion occasion) {
    if (out_ || !trade_ || !state_) return;
    occasion_ = occasion;
    const std::string& account = state_->inputSave.accout;
    pending_.clear();
    answers_.clear();
    // Those that join while the lookups are out are looked up by a run of their own.
    asked_ = state_->owedRequests.size();
    const std::int32_t day = today(clocks_);
    bool any = false;
    for (const OwedRequest& o : state_->owedRequests) {
        if (o.account != account) continue;
        any = true;
        const std::optional<std::string> lookup = lookupOf(o);
        if (!lookup || sentEarlier(o, day) || std::find(pending_.begin(), pending_.end(), *lookup) != pending_.end())
            continue;
        // The day orders first, as the box tells them.
        pending_.insert(lookup->empty() ? pending_.begin() : pending_.end(), *lookup);
    }
    if (!any) return;
    AsyncRecver* receivers = tradeReceivers(trade_);
    if (!receivers) return;
    if (index_ < 0) index_ = receivers->SetWinobjs(this);
    if (index_ < 0) return;
    out_ = true;
    if (!sendNext()) finish();
}

bool OwedRequestsTeller::sendNext() {
    if (pending_.empty()) return false;
    asking_ = pending_.front();
    pending_.erase(pending_.begin());
    askPage(0, std::string());
    return true;
}

void OwedRequestsTeller::askPage(std::int32_t start, const std::string& position) {
    const std::uint64_t session = state_->inputSave.sessionID;
    if (asking_.empty()) {
        trade_->sendTradeQueryData(kDayOrdersPage, kDayOrdersIndex, static_cast<std::int16_t>(index_), session, start,
                                   kLookupRows, kLookupRows, position);
        return;
    }
    // The records page's own pairs, with today's date and this transfer's bank in place of
    // the toolbar's dates and the bank the page shows.
    const std::string today = std::to_string(OwedRequestsTeller::today(clocks_));
    const std::string pairs = "F110=0&F126=" + today + "&F127=" + today + "&F1101=" + asking_ +
        "&F1207=" + (start == 0 ? std::string("P") : std::to_string(start));
    trade_->sendTradeQueryData(kTransferRecordsIndex, static_cast<std::int16_t>(index_), session,
                               state_->m_bpcywflag ? kTransferRecordsFunction : kTransferRecordsPlainFunction, pairs);
}

bool OwedRequestsTeller::OnReceiveData(std::int32_t reqIndex, const std::shared_ptr<ParseRecv>& parser) {
    if (!out_ || !parser || !state_) return true;
    if (reqIndex != (asking_.empty() ? kDayOrdersIndex : kTransferRecordsIndex)) return true;
    if (!parser->IsTimeOut() && trade_) trade_->SetSessionID(parser->sessionID);
    const auto held = answers_.find(asking_);
    std::size_t added = parser->sData.size();
    if (held == answers_.end() || !parser->bsucflag) {
        // The first page, kept as our own to add the next ones to; or a later page that
        // failed: the list cannot be read whole, and the lookup fails with it.
        answers_[asking_] = parser->bsucflag ? std::make_shared<ParseRecv>(*parser) : parser;
    } else {
        // A page that adds nothing new ends the reading, as an empty one does.
        added = appendPage(*held->second, *parser, numberFieldOf(asking_));
    }
    // Every page the broker counts is read before anything is told: a request not among the
    // first rows may be on a later page.
    const ParseRecv& list = *answers_[asking_];
    const auto read = static_cast<std::int64_t>(list.sData.size());
    if (list.bsucflag && added > 0 && read < list.ntotalnum && read < kMostLookupRows) {
        askPage(static_cast<std::int32_t>(read), list.strpos);
        return true;
    }
    if (!sendNext()) finish();
    return true;
}

void OwedRequestsTeller::finish() {
    out_ = false;
    const std::string account = state_->inputSave.accout;
    std::string found;
    // Those whose answer came unseen (refused ones are not looked up), and those a lookup
    // before told unseen: their outcome known, each a group of its own.
    std::string answered;
    std::string toldBefore;
    // The lookups that failed, in the order asked: the requests they leave unknown.
    std::vector<std::pair<std::string, std::string>> failed;
    std::vector<OwedRequest> kept;
    // Those the box tells: out of the lookups, in the file until the box is closed.
    std::vector<OwedRequest> told;
    const std::int32_t day = today(clocks_);
    // What identical requests were told when more than one row could be each: how many
    // requests, and how many rows.
    std::map<std::string, std::pair<std::size_t, std::size_t>> alike;
    bool joined = false;  // one of the account's joined while this run's lookups were out
    for (std::size_t i = 0; i < state_->owedRequests.size(); ++i) {
        OwedRequest& o = state_->owedRequests[i];
        if (o.account != account || i >= asked_) {
            joined = joined || o.account == account;
            kept.push_back(std::move(o));
            continue;
        }
        if (const std::optional<std::string> refused = o.refusalSaid()) {
            answered += "\r" + OwedRequestsKept::named(o) + "\r" + *refused;
            told.push_back(std::move(o));
            continue;
        }
        const bool transfer = o.kind == OwedRequest::Kind::Transfer;
        const bool repayment = o.kind == OwedRequest::Kind::Repayment;
        std::string& heading = o.toldByLookup ? toldBefore : OwedRequestsKept::answeredUnshown(o) ? answered : found;
        const char* page = repayment ? "信用融资合约查询"
            : !lookupOf(o)           ? "资金股份"
            : transfer               ? "资金流水"
                                     : "历史委托";
        if (const std::optional<std::string> said = o.answerSaid(page); said && (sentEarlier(o, day) || !lookupOf(o))) {
            // Its answer came and went unseen: what it said, where no list of today tells more.
            heading += "\r" + toldNamed(o) + "\r" + *said;
            told.push_back(std::move(o));
            continue;
        }
        // No day's list holds a repayment: where to look is the same whatever day it went.
        if (sentEarlier(o, day) && !repayment) {
            found += "\r" + toldNamed(o) + "\r" + earlierDayText(o);
            told.push_back(std::move(o));
            continue;
        }
        const std::optional<std::string> lookup = lookupOf(o);
        if (!lookup) {
            found += "\r" + toldNamed(o) + "\r" +
                (o.kind == OwedRequest::Kind::FundCancel ? "基金委托的撤单结果仍未知,请在基金的“当日委托”中查看"
                     : o.kind == OwedRequest::Kind::Repayment
                     ? "现金还款不在当日委托中,结果仍未知,请在“信用融资合约查询”中查看未还金额是否已减少"
                     : "资金账号间的转账不在转账记录中,结果仍未知,请在“资金股份”中查看");
            told.push_back(std::move(o));
            continue;
        }
        const auto answer = answers_.find(*lookup);
        if (answer != answers_.end() && answer->second && answer->second->bsucflag) {
            const ParseRecv& records = *answer->second;
            OwedRequest::Told row;
            const std::string said = (lookup->empty() ? o.outcomeIn(records, state_->answeredNumbers, &row)
                                                      : o.outcomeInTransfers(records, state_->answeredNumbers, &row))
                                         .value_or(std::string());
            heading += "\r" + toldNamed(o) + "\r" + said;
            if (!row.name.empty()) toldAs(o, row, now(clocks_));
            // Identical requests named the same rows: whether they and the rows are as many.
            if (row.alike > 1) {
                auto& [requests, rows] = alike[said];
                ++requests;
                rows = row.alike;
            }
            told.push_back(std::move(o));
            continue;
        }
        // Nothing is known yet: it stays owed, and the next return of the session asks again.
        auto group = std::find_if(failed.begin(), failed.end(), [&](const auto& f) { return f.first == *lookup; });
        if (group == failed.end()) {
            const std::string reason = answer != answers_.end() && answer->second ? answer->second->psErrorData : "";
            group = failed.insert(
                failed.end(),
                {*lookup,
                 lookup->empty() ? "查询当日委托失败(" + reason + "),以下请求的结果仍未知,请在“当日委托”中查看:"
                                 : "查询转账记录失败(" + reason + "),以下转账的结果仍未知,请在“资金流水”中查看:"});
        }
        group->second += "\r" + toldNamed(o);
        kept.push_back(std::move(o));
    }
    for (const auto& [said, counts] : alike) {
        if (counts.first != counts.second) continue;
        const bool transfer = said.starts_with("转账记录");
        found += "\r以上" + std::to_string(counts.first) + "笔相同的" + (transfer ? "转账" : "委托") + "," +
            (transfer ? "转账记录" : "当日委托") + "中与之相同的也是" + std::to_string(counts.second) + "笔";
    }
    state_->owedRequests = std::move(kept);
    answers_.clear();
    std::uint64_t box = 0;
    if (!told.empty() && told_) told_();
    if (!told.empty()) {
        box = state_->owedBeingTold.empty() ? 1 : state_->owedBeingTold.rbegin()->first + 1;
        state_->owedBeingTold.emplace(box, std::move(told));
    }
    const char* lead = occasion_ == Occasion::login ? "登录后,查得以下结果未知的请求:"
        : occasion_ == Occasion::reconnection       ? "连接恢复后,查得以下结果未知的请求:"
                                                    : "查得以下结果未知的请求:";
    std::string text = found.empty() ? std::string() : lead + found;
    if (!answered.empty()) text += (text.empty() ? "" : "\r") + std::string(kAnsweredLead) + answered;
    if (!toldBefore.empty()) text += (text.empty() ? "" : "\r") + std::string(kToldLead) + toldBefore;
    for (const auto& f : failed) text += (text.empty() ? "" : "\r") + f.second;
    if (!text.empty()) tell(text, failed.empty(), box);
    // The session answers: those that joined meanwhile are looked up now.
    if (joined) lookUp(Occasion::answering);
}

void OwedRequestsTeller::toldAs(OwedRequest& owed, const OwedRequest::Told& row, const LocalTime& at) {
    // No later lookup, of this run or the next (the file keeps it), tells that row as another
    // request's: the broker holds one order for it. Kept with what the request asked, so that
    // a lookup whose list shows it otherwise (without its number, or with one) counts it
    // against the identical rows. Should the box go unseen (a kill, the session left from the
    // lock), the request is told by that row again, as a lookup's finding.
    if (owed.kind == OwedRequest::Kind::Transfer)
        state_->answeredNumbers.toldSerial(owed.account, row.name, at, AnsweredNumbers::asked(owed));
    else
        state_->answeredNumbers.toldContract(owed.account, row.name, at, AnsweredNumbers::asked(owed));
    if (owed.contract.empty()) owed.toldByLookup = true;
    owed.contract = row.name;
}

void OwedRequestsTeller::tell(const std::string& text, bool information, std::uint64_t box) {
    // From the window system's loop, not from the trade loop's turn that brought the answer:
    // the box waits for the trader, and the trade link goes on meanwhile. The requests told
    // have left the owed list: the box is tied to the application, not to the pane, which
    // may go before it opens. Once the trader has closed it they leave the file too.
    platform::ui::MainThread::post(
        QCoreApplication::instance(),
        [owner = owner_, text, information, box, hub = state_, alive = state_->owedAlive.watch()] {
            showLookupTold(owner, text, information, box, hub, alive);
        });
}

}  // namespace etrade
