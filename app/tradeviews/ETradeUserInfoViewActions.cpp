// What a row of the query page leads to: the context menu, the single-stock page, the
// hand-over to order entry, the look-up for the order form, repayment priorities and the
// contract-extension run.
#include "tradeviews/ETradeUserInfoView.h"

#include "quote/HubState.h"
#include "quote/TradeRequests.h"
#include "records/ClientInfo.h"
#include "ui/Alert.h"
#include "ui/MainThread.h"
#include "uikit/myTableView2.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpressionValidator>

#include <algorithm>

namespace etrade {
namespace {

constexpr std::int32_t kOrderEntryPage = 6101;
constexpr std::int32_t kSingleStockPage = 6001;
// A double-click is acted on this many milliseconds later by OnDoubleClick2, which reads the
// selection and trade type as they stand then, not as they stood at the click.
constexpr int kDoubleClickMs = 21;
constexpr std::int32_t kExtensionIndex = 147;

// Request indexes of the three priority changes. The senders below pass the same values as
// literals, so a change here must be made there too, or priorityDone words the wrong answer.
constexpr std::int32_t kPrioritySave = 152, kPriorityClear = 153, kPriorityOrder = 154;

// Where the broker lists what an extension or a priority change did: the trader looks there
// before asking again, since a second request may double the first.
constexpr const char* kExtensionLook = "请在“合约展期申请查询”中查看申请是否已受理,再决定是否重新申请,以免重复申请!";
constexpr const char* kPriorityLook = "请刷新“自定义负债偿还顺序”查看优先级是否已更改,再决定是否重新提交,以免重复提交!";

// An index other than 152 or 153 gets the wording of 154, so callers must pass priority requests
// only.
std::string priorityDone(std::int32_t reqIndex) {
    return reqIndex == kPrioritySave ? "保存优先级调整已提交!"
                                     : (reqIndex == kPriorityClear ? "优先级全部清空已提交!" : "顺序优先级设置已提交!");
}

// A late answer may still come (`serial`): the trader hears that it will be told.
std::string waitOrLook(std::uint64_t serial, const char* look) {
    // Only whether the serial is zero matters: zero means no late answer can be matched, and the
    // promise to tell of one is dropped. extensionUnknownText therefore passes a plain 1 or 0.
    return (serial != 0 ? std::string("收到迟到的应答时将另行告知;未收到之前,") : std::string()) + look;
}

bool oneOf(std::int32_t value, std::initializer_list<std::int32_t> values) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

// A missing key reads as empty text, so a row with neither "oldvalue" nor "newvalue" compares as
// unchanged when the priorities are saved.
std::string paramOf(const QueryRow& row, const char* key) {
    const auto it = row.param.find(key);
    return it == row.param.end() ? std::string() : it->second;
}

// The separator goes between entries only: "a" then "b" gives "a;b", with none at either end.
void appendEntry(std::string& list, const std::string& entry) {
    if (!list.empty()) list += ";";
    list += entry;
}

}  // namespace

// Column positions start at -1 or come from the answer's headings, and a row may have fewer cells
// than there are headings, so both ends are checked against the row itself.
bool ETradeUserInfoView::usable(std::int32_t position, const QueryRow& row) const {
    return position >= 0 && static_cast<std::size_t>(position) < row.cells.size();
}

// A missing column and an empty cell both read as empty text. Callers that must tell them apart
// ask usable() first.
std::string ETradeUserInfoView::cellAt(const QueryRow& row, std::int32_t position) const {
    return usable(position, row) ? row.cells[static_cast<std::size_t>(position)] : std::string();
}

std::vector<int> ETradeUserInfoView::selectedRows() const {
    std::vector<int> rows;
    if (QItemSelectionModel* s = table_->selectionModel())
        for (const QModelIndex& index : s->selectedRows()) rows.push_back(index.row());
    // Qt promises no order for the selected rows. selectedRow takes the first as the topmost, and
    // the extension run walks downward from it, so both rely on this sort.
    std::sort(rows.begin(), rows.end());
    return rows;
}

int ETradeUserInfoView::selectedRow() const {
    const std::vector<int> rows = selectedRows();
    return rows.empty() ? -1 : rows.front();
}

void ETradeUserInfoView::openOrderEntry(const std::string& code, std::int32_t kind, std::int32_t second) {
    if (OperProcessDelegate* opener = operProcessDelegate())
        opener->getTradeProcess(code, -1, kOrderEntryPage, kind, second, std::string());
}

// ---- context menu ----

QMenu* ETradeUserInfoView::contextMenuFor(int row) {
    // One menu belongs to the page and is refilled at each request, so the pointer returned
    // earlier shows the new items too. The item's tag travels as the action's data and comes back
    // to rightMenu.
    if (ntag() != 6 || row < 0) return nullptr;
    if (rightMenu_ == nullptr) rightMenu_ = new QMenu(this);
    rightMenu_->clear();
    const auto add = [this](const char* title, std::int32_t tag) {
        rightMenu_->addAction(QString::fromUtf8(title))->setData(tag);
    };
    add("买入", kMenuBuy);
    add("卖出", kMenuSell);
    const HubState* state = hubState();
    // The two margin items show only when client information is present and its m_bxyjyflag is
    // set.
    if (state && state->clientinfos && state->clientinfos->m_bxyjyflag) {
        add("融资买入", kMenuMarginBuy);
        add("融券卖出", kMenuShortSell);
    }
    rightMenu_->addSeparator();
    return rightMenu_;
}

void ETradeUserInfoView::rightMenu(std::int32_t itemTag, int row) {
    table_->selectRow(row);
    // On this trade type the code is read from the second cell whatever the headings said. The
    // position stays so until the next answer's headings are looked up or the page is reset.
    if (hubState() && hubState()->tradeType == 3) m_zqdmindex_ = 1;
    std::int32_t kind = -1;
    switch (itemTag) {
    case kMenuBuy: kind = 0; break;
    case kMenuSell: kind = 1; break;
    case kMenuMarginBuy: kind = 2; break;
    case kMenuShortSell: kind = 3; break;
    default: return;
    }
    // The row was taken before the menu opened, and the menu runs its own event loop, in which an
    // answer can replace the rows. It is checked again here against the rows now shown.
    if (row < 0 || row >= static_cast<int>(showDataArray_.size())) return;
    const QueryRow& r = showDataArray_[static_cast<std::size_t>(row)];
    if (usable(m_zqdmindex_, r)) openOrderEntry(cellAt(r, m_zqdmindex_), kind, -1);
}

// ---- clicks ----

void ETradeUserInfoView::singleClick() {
    // headerClicked raises this flag while its delayed re-sort is pending. A click that arrives in
    // that time is used up here, since the rows are about to change places.
    if (m_bclickcolflag_) {
        m_bclickcolflag_ = false;
        return;
    }
    const int r = selectedRow();
    // On the priority list only the first column opens the editor; a click on another column goes
    // on to the checks below like a click on other lists.
    if (ntag() == 151) {
        const QModelIndex current = table_->currentIndex();
        if (current.isValid() && current.column() == 0 && r >= 0) {
            startPriorityEdit(r);
            return;
        }
    }
    if (oneOf(ntag(), {60, 61, 2})) return;
    const std::int32_t T = hubState() ? hubState()->tradeType : 0;
    if (oneOf(T, {9, 10, 11, 12, 13, 124})) return;
    if (r < 0 || r >= static_cast<int>(showDataArray_.size())) return;
    const QueryRow& row = showDataArray_[static_cast<std::size_t>(r)];
    if (!usable(m_zqdmindex_, row)) return;
    if (OperProcessDelegate* opener = operProcessDelegate())
        opener->getHQProcess(cellAt(row, m_zqdmindex_), -1, kSingleStockPage, -1, 1);
}

void ETradeUserInfoView::doubleClick() {
    platform::ui::MainThread::after(kDoubleClickMs, this, [this] { OnDoubleClick2(); });
}

// Callers make sure that the hub state exists. The column position is handed over with a copy of
// the cells because it has meaning only for that row's layout.
void ETradeUserInfoView::handOverCollateral(const QueryRow& row) {
    DateSave& save = hubState()->saveDate;
    save.m_nkmslindex = m_nkmslindex_;
    save.arrayDataDBPHZ = row.cells;
    save.DBPHZ_ptgddm = cellAt(row, m_nptgddmindex_);
    if (usable(m_nzhlbindex_, row)) {
        save.DBPHZ_zhlb = cellAt(row, m_nzhlbindex_);
    } else {
        const std::string market = cellAt(row, m_nsclbindex_);
        // Without a usable account-kind column the market text decides: text beginning with "上海"
        // gives "1", and anything else, an absent market column included, gives "0".
        save.DBPHZ_zhlb = market.rfind("上海", 0) == 0 ? "1" : "0";
    }
}

// The positions and the cells must come from the same answer: the receiver looks up its fields in
// arrayData by these positions. A position may be -1 when the answer lacked that column.
void ETradeUserInfoView::handOverIpo(const QueryRow& row) {
    DateSave& save = hubState()->saveDate;
    save.m_nxgsg_nameindex = m_nxgsg_nameindex_;
    save.m_nxgsg_sgjgindex = m_nxgsg_sgjgindex_;
    save.m_nxgsg_sgxxindex = m_nxgsg_sgxxindex_;
    save.m_nxgsg_msgsindex = m_nxgsg_msgsindex_;
    save.m_nxgsg_sgsxindex = m_nxgsg_sgsxindex_;
    save.m_nxgsg_zhlbindex = m_nzhlbindex_;
    save.m_nxgsg_sclbindex = m_nsclbindex_;
    save.m_nxgsg_zdksindex = m_nxgsg_zdksindex_;
    save.m_nxgsg_kcbxgsgedindex = m_nxgsg_kcbxgsgedindex_;
    save.arrayData = row.cells;
}

void ETradeUserInfoView::OnDoubleClick2() {
    if (m_bclickcolflag_) {
        m_bclickcolflag_ = false;
        return;
    }
    HubState* state = hubState();
    if (state == nullptr) return;
    const std::int32_t T = state->tradeType;
    // The positions list passes on any trade type; other lists pass only on the types named here.
    if (ntag() != 6 && !oneOf(T, {14, 20, 21, 23, 24, 29, 30})) return;
    const int r = selectedRow();
    if (r < 0 || r >= static_cast<int>(showDataArray_.size())) return;
    const QueryRow& row = showDataArray_[static_cast<std::size_t>(r)];
    // The row handed over by an earlier double-click is dropped first, so the order form cannot
    // pair it with the new code. For type 24 handOverIpo fills it again below.
    state->saveDate.arrayData.reset();
    // Here the double-click means selling the holding: the trade type becomes 1 and the form opens
    // with kind 1. The excepted types keep their own forms and go through the switch below.
    if (isGotoMCView_ && !oneOf(T, {20, 21, 23, 24, 29, 30})) {
        if (!usable(m_zqdmindex_, row)) return;
        state->tradeType = 1;
        m_bdoubleclickflag_ = true;
        openOrderEntry(cellAt(row, m_zqdmindex_), 1, 1);
        return;
    }
    if (!usable(m_zqdmindex_, row)) return;
    state->saveDate.xwdm = cellAt(row, m_nxwdmindex_);
    state->saveDate.m_nzqdmindex = m_zqdmindex_;
    // Types without a case of their own open the form with the kind the switcher stored in
    // m_ngnid_ and no second value.
    std::int32_t kind = m_ngnid_;
    std::int32_t second = -1;
    switch (T) {
    case 3: kind = 3; break;
    case 2: kind = 2; break;
    case 14: kind = 0; break;
    case 21: kind = 21, second = 112; break;
    case 20: kind = 20, second = 110; break;
    case 23: kind = 23, second = 114; break;
    case 8:
        kind = 8;
        handOverCollateral(row);
        break;
    case 24:
        kind = 24, second = 123;
        handOverIpo(row);
        break;
    case 29:
    case 30: return;
    default: break;
    }
    m_bdoubleclickflag_ = true;
    openOrderEntry(cellAt(row, m_zqdmindex_), kind, second);
}

// ---- the order form's look-up ----

bool ETradeUserInfoView::GetZqInfo(const std::string& code, const std::string& gddm) {
    HubState* state = hubState();
    if (state == nullptr) return false;
    // Several rows can hold the same code under different holder accounts. The row whose account
    // equals `gddm` wins, otherwise the first match: with the code in rows 2 and 5, the account of
    // row 5 chooses 5, and an unknown or empty account chooses 2. Without an account column the
    // first match is taken at once.
    int first = -1;
    int chosen = -1;
    for (std::size_t i = 0; i < showDataArray_.size(); ++i) {
        const QueryRow& row = showDataArray_[i];
        if (!usable(m_zqdmindex_, row) || cellAt(row, m_zqdmindex_) != code) continue;
        if (first < 0) first = static_cast<int>(i);
        const std::string holder = cellAt(row, m_nptgddmindex_);
        if (!usable(m_nptgddmindex_, row) || (!holder.empty() && !gddm.empty() && holder == gddm)) {
            chosen = static_cast<int>(i);
            break;
        }
    }
    if (chosen < 0) chosen = first;
    if (chosen < 0) return false;
    const std::int32_t T = state->tradeType;
    if (ntag() != 6 && !oneOf(T, {14, 20, 21, 23, 24})) return false;
    const QueryRow& row = showDataArray_[static_cast<std::size_t>(chosen)];
    state->saveDate.arrayData.reset();
    if (isGotoMCView_ && !oneOf(T, {20, 21, 23, 24})) return false;
    if (!usable(m_zqdmindex_, row)) return false;
    state->saveDate.xwdm = cellAt(row, m_nxwdmindex_);
    // True tells the caller that a row was handed over, which happens on types 8 and 24 only.
    if (T == 8) {
        handOverCollateral(row);
        return true;
    }
    if (T == 24) {
        handOverIpo(row);
        return true;
    }
    return false;
}

std::int32_t ETradeUserInfoView::GetSelectRowCount() { return static_cast<std::int32_t>(selectedRows().size()); }

// ---- repayment priorities ----

void ETradeUserInfoView::startPriorityEdit(int row) {
    if (row < 0 || row >= static_cast<int>(showDataArray_.size())) return;
    m_nrowindex_ = row;
    if (m_inputview_ == nullptr) {
        // The editor is a child of the viewport because visualRect gives the cell's place in
        // viewport coordinates. It is made once and moved to each row edited.
        m_inputview_ = new QLineEdit(table_->viewport());
        m_inputview_->setProperty("tag", 999);
        m_inputview_->setStyleSheet(QStringLiteral("QLineEdit { background: white; color: black; }"));
        // Up to six digits match the range 0 to 999999. Empty text is accepted as well, which
        // matters because QLineEdit reports editingFinished only for acceptable text.
        m_inputview_->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}")), m_inputview_));
        connect(m_inputview_, &QLineEdit::editingFinished, this, [this] { endPriorityEdit(); });
    }
    m_inputview_->setText(QString::fromStdString(paramOf(showDataArray_[static_cast<std::size_t>(row)], "newvalue")));
    m_inputview_->setGeometry(table_->visualRect(model_->index(row, 0)));
    m_inputview_->show();
    m_inputview_->setFocus();
}

void ETradeUserInfoView::endPriorityEdit() {
    if (m_inputview_ == nullptr || m_nrowindex_ < 0 || m_nrowindex_ >= static_cast<int>(showDataArray_.size())) return;
    showDataArray_[static_cast<std::size_t>(m_nrowindex_)].param["newvalue"] = m_inputview_->text().toStdString();
    // The index is cleared before the editor goes: Return and the loss of focus can each report
    // the end of the same edit, and the second report then stops at the check above.
    m_nrowindex_ = -1;
    hidePriorityEditor();
    reloadGrid();
}

void ETradeUserInfoView::hidePriorityEditor() {
    if (m_inputview_ == nullptr) return;
    // Hiding a focused editor can report editingFinished. priorityAnswer comes here with
    // m_nrowindex_ possibly still set, and unblocked signals would write the cleared text over
    // that row's value.
    m_inputview_->blockSignals(true);
    m_inputview_->clear();
    m_inputview_->hide();
    m_inputview_->blockSignals(false);
}

void ETradeUserInfoView::sendPriorities(std::int32_t reqIndex, const std::string& text) {
    if (TradeRequests* trade = tradeRequests())
        trade->sendTradeWTData(static_cast<std::int16_t>(reqIndex), windowIndex(), sessionId(), text, "", 0, 0, true,
                               0);
}

void ETradeUserInfoView::SaveYxjSz() {
    // An edit still open when saving is asked for has not reached its row yet, so its text is
    // taken over first.
    if (m_inputview_ && m_inputview_->isVisible() && m_nrowindex_ >= 0 &&
        m_nrowindex_ < static_cast<int>(showDataArray_.size()))
        showDataArray_[static_cast<std::size_t>(m_nrowindex_)].param["newvalue"] = m_inputview_->text().toStdString();
    // A gathers the new values and B the rows reset to 0. If X goes from 1 to 2 and Y from 2 to 1,
    // A is "X2;Y1" and B is "Y0;X0", where X and Y stand for the rows' "xtparam".
    std::string A;
    std::string B;
    int n = 0;
    for (const QueryRow& row : showDataArray_) {
        if (row.cells.empty()) continue;
        const std::string edited = paramOf(row, "newvalue");
        if (paramOf(row, "oldvalue") == edited) continue;
        appendEntry(A, paramOf(row, "xtparam") + edited);
        ++n;
        // A priority taken by an edited row is given up by the row that held it.
        for (const QueryRow& other : showDataArray_) {
            if (&other == &row || other.cells.empty() || paramOf(other, "oldvalue") != edited) continue;
            appendEntry(B, paramOf(other, "xtparam") + "0");
            ++n;
        }
    }
    if (n == 0) {
        platform::ui::Alert::show(QStringLiteral("请先设置还款顺序,然后提交保存!"), false, this);
        return;
    }
    // The resets go ahead of the new values, so a number is given up before another row takes it;
    // the priorities may not repeat.
    sendPriorities(152, B.empty() ? A : B + ";" + A);
}

void ETradeUserInfoView::ClearAllYxjSz() {
    std::string text;
    for (const QueryRow& row : showDataArray_) {
        // Rows already at 0 need no request. When no row has a priority, nothing is sent.
        if (row.cells.empty() || TradeRequests::answerNumber(paramOf(row, "oldvalue")) == 0) continue;
        appendEntry(text, paramOf(row, "xtparam") + "0");
    }
    if (!text.empty()) sendPriorities(153, text);
}

void ETradeUserInfoView::SxYxjSz() {
    // The rows are numbered from 1 in the order shown, so a sort of the grid decides the result.
    // Rows a, b and c send "a0;b0;c0;a1;b2;c3": the old numbers are all released before the new
    // ones are given. Rows without cells are passed over and leave no gap.
    std::string numbered;
    std::string zeroed;
    int k = 0;
    for (const QueryRow& row : showDataArray_) {
        if (row.cells.empty()) continue;
        const std::string key = paramOf(row, "xtparam");
        appendEntry(numbered, key + std::to_string(++k));
        appendEntry(zeroed, key + "0");
    }
    if (k > 0) sendPriorities(154, zeroed + ";" + numbered);
}

void ETradeUserInfoView::priorityAnswer(std::int32_t reqIndex, const ParseRecv& answer) {
    // A refusal is told in the answer's own words; success and an unknown outcome replace them
    // below. The text is a copy, as the alert opens after this call has returned.
    std::string text = answer.psErrorData;
    if (answer.bsucflag)
        text = priorityDone(reqIndex);
    else if (answer.IsOutcomeUnknown())
        text = "还款优先级设置结果未知:请求已发出,但未能及时收到证券系统的应答(" + answer.psErrorData + ")。\r" +
            waitOrLook(answer.requestSerial, kPriorityLook);
    hidePriorityEditor();
    refreshpage();
    // Told from the window system's loop, after the trade loop's turn that brought the answer.
    platform::ui::MainThread::post(
        this, [this, text] { platform::ui::Alert::show(QString::fromStdString(text), false, this); });
}

// ---- contract extension ----

std::string ETradeUserInfoView::extensionUnknownText() const {
    // The counts add up to the number sent: 3 sent can read as 1 succeeded, 1 failed and 1
    // unknown.
    std::string text = "合约展期结果未知:发送" + std::to_string(m_ntotalnum_) + "笔,成功" + std::to_string(m_nsuc_) +
        "笔,失败" + std::to_string(m_nfail_) + "笔,结果未知" + std::to_string(unknownExtensions_) +
        "笔。\r结果未知的申请已发出,但未能及时收到证券系统的应答(" + unknownReason_ + ")。\r";
    if (m_nfail_ > 0) text += "失败的原因是:" + m_errinfo_ + "\r";
    return text + waitOrLook(unknownAnswerMayCome_ ? 1 : 0, kExtensionLook);
}

void ETradeUserInfoView::OnHyzq(std::int32_t days) {
    // One run at a time: the flag stays up from here until extensionAnswer has told the summary's
    // counts, and a second request meanwhile is ignored.
    if (m_bhyzqflag_) return;
    m_bhyzqflag_ = true;
    m_nzqts_ = days;
    const std::vector<int> rows = selectedRows();
    m_nselnum_ = static_cast<std::int32_t>(rows.size());
    // The rows are sorted, so if the first lies past the shown rows, all of them do. Nothing has
    // been sent yet, and the flag is given back for the next try.
    if (rows.empty() || rows.front() >= static_cast<int>(showDataArray_.size())) {
        m_bhyzqflag_ = false;
        return;
    }
    m_ncurindex_ = rows.front();
    // m_ntotalnum_ counts the requests sent, this first one included, while m_nselnum_ keeps the
    // number selected at the start as the run's limit.
    m_ntotalnum_ = 1;
    m_nsuc_ = 0;
    m_nfail_ = 0;
    unknownExtensions_ = 0;
    unknownReason_.clear();
    unknownAnswerMayCome_ = false;
    m_errinfo_.clear();
    startanimate();
    SendHyzq(m_ncurindex_);
}

void ETradeUserInfoView::SendHyzq(int row) {
    TradeRequests* trade = tradeRequests();
    if (trade == nullptr || row < 0 || row >= static_cast<int>(showDataArray_.size())) return;
    const QueryRow& r = showDataArray_[static_cast<std::size_t>(row)];
    // A column the list lacks goes out as empty text. The days are those stored by OnHyzq, the
    // same for each row of the run.
    trade->sendTradeWTData(kExtensionIndex, windowIndex(), sessionId(), cellAt(r, m_nhybhindex_),
                           cellAt(r, m_nkcrqindex_), TradeRequests::answerNumber(cellAt(r, m_nzhlbindex_)), 93, true,
                           m_nzqts_);
}

void ETradeUserInfoView::extensionAnswer(const ParseRecv& answer) {
    if (!m_bhyzqflag_) return;
    if (answer.bsucflag) {
        ++m_nsuc_;
    } else if (answer.IsOutcomeUnknown()) {
        // Not a failure: the broker may have taken it.
        ++unknownExtensions_;
        unknownReason_ = answer.psErrorData;
        // One unknown request that can still be answered late is enough for the summary to promise
        // further news, so later answers cannot take this back.
        unknownAnswerMayCome_ = unknownAnswerMayCome_ || answer.requestSerial != 0;
    } else {
        ++m_nfail_;
        // The summary has room for one reason: the latest failure that came with a tip.
        if (answer.btipflag) m_errinfo_ = answer.psErrorData;
    }
    // The finished row leaves the selection, so the grid shows what is still to be done.
    if (QItemSelectionModel* s = table_->selectionModel())
        s->select(model_->index(m_ncurindex_, 0), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    // Requests go one at a time, each sent by the answer to the one before. With rows 2, 5 and 7
    // selected, OnHyzq sends 2, the first answer sends 5, the second sends 7, and the third finds
    // 3 of 3 sent and goes on to the summary. Rows deselected meanwhile are not sent, and the run
    // ends sooner.
    if (m_ntotalnum_ < m_nselnum_) {
        for (int next : selectedRows()) {
            if (next <= m_ncurindex_ || next >= static_cast<int>(showDataArray_.size())) continue;
            m_ncurindex_ = next;
            ++m_ntotalnum_;
            SendHyzq(next);
            return;
        }
    }
    const std::int32_t N = m_ntotalnum_;
    QString text;
    // Unknown outcomes are tested first: with 2 successes, 1 unknown and no failure, the last
    // branch would otherwise report all 3 as successful.
    if (unknownExtensions_ > 0) {
        text = QString::fromStdString(extensionUnknownText());
    } else if (m_nfail_ == N)
        text = QStringLiteral("合约展期申请处理失败,发送%1笔,失败%2笔,原因是:\r%3")
                   .arg(N)
                   .arg(N)
                   .arg(QString::fromStdString(m_errinfo_));
    else if (m_nfail_ > 0)
        text = QStringLiteral("合约展期申请已提交,部分申请处理失败,发送%1笔,成功%2笔,失败%3笔,原因是:\r%4")
                   .arg(N)
                   .arg(m_nsuc_)
                   .arg(m_nfail_)
                   .arg(QString::fromStdString(m_errinfo_));
    else if (N == 1)
        text = QStringLiteral("合约展期申请已提交");
    else
        text = QStringLiteral("合约展期申请已提交,发送%1笔,成功%2笔").arg(N).arg(N);
    // The run is closed before the list is asked for again, so that ending its busy state cannot
    // touch the new query's. The list is fetched only if an extension succeeded.
    stopanimate();
    m_bhyzqflag_ = false;
    if (m_nsuc_ > 0) refreshpage();
    // Told from the window system's loop, after the trade loop's turn that brought the answer.
    platform::ui::MainThread::post(this, [this, text] { platform::ui::Alert::show(text, false, this); });
}

// ---- late news of an extension or a priority change ----

void ETradeUserInfoView::tellActionLate(std::int32_t reqIndex, const std::shared_ptr<ParseRecv>& parser) {
    const bool extension = reqIndex == kExtensionIndex;
    std::string text;
    // A null parser means the answer will never come, so this case must stay ahead of those that
    // read it. The outcome remains unknown, and the trader is sent to the broker's list.
    if (!parser) {
        text = extension ? std::string("合约展期结果仍未知:该申请的应答已不会到达。\r") + kExtensionLook
                         : std::string("还款优先级设置结果仍未知:该请求的应答已不会到达。\r") + kPriorityLook;
    } else if (extension) {
        text = "收到迟到的合约展期应答:\r" +
            (parser->bsucflag ? std::string("合约展期申请已提交")
                              : "合约展期申请处理失败,原因是:\r" + parser->psErrorData);
    } else {
        text = "收到迟到的还款优先级设置应答:\r" + (parser->bsucflag ? priorityDone(reqIndex) : parser->psErrorData);
    }
    platform::ui::Alert::show(QString::fromStdString(text), false, this);
}

}  // namespace etrade
