/*
 * Draws a search box with the typed text on top and the matching stocks below, and opens the page
 * of the one chosen. Matches come from the code tables through searchTheStock() or from a server
 * answer through OnReceiveData(). Both refill m_keyData, which the table model reads directly, so
 * a change to it has to be followed by reload(). selectIndex is the highlighted row, shared by the
 * keys, the mouse, the text colours and the bar that the pane paints itself.
 */
#include "quoteviews/EUKey.h"

#include "quoteviews/ChartTexts.h"
#include "quoteviews/QuoteTableModel.h"
#include "quoteviews/EuTableView.h"

#include "quote/CodeTables.h"
#include "quote/InfoCodec.h"
#include "quote/QuoteRequests.h"
#include "quote/RequestCodes.h"
#include "records/StockInfo.h"
#include "ui/Fonts.h"
#include "ui/QtAppearance.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>

namespace etrade {

namespace {

// The highest typeID that openResult() sends to getHQProcess(): 6099 still goes there, 6100 goes
// to getTradeProcess().
constexpr std::int32_t kLastQuotePage = 6099;

// A code-table text as shown: its fixed-width field keeps the NUL padding of a short name,
// which would draw as boxes.
QString shownText(const std::string& text) { return QString::fromStdString(text.substr(0, text.find('\0'))); }

}  // namespace

// Holds no rows of its own: texts and colours are asked of the pane at each call, so they follow
// m_keyData and selectIndex as they stand at that moment.
class EUKey::Model : public QuoteTableModel {
public:
    Model(const EUKey& pane, QObject* parent) : QuoteTableModel(parent), pane_(pane) {}
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(pane_.m_keyData.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : kColumnCount; }
    QVariant data(const QModelIndex& index, int role) const override {
        switch (role) {
        case Qt::DisplayRole: return pane_.cellText(index.row(), index.column());
        case Qt::ForegroundRole: return pane_.textColour(index.row());
        case Qt::TextAlignmentRole:
            return QVariant::fromValue((index.column() == kCode ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
        case Qt::FontRole: return platform::ui::Fonts::systemFont(13);
        default: return {};
        }
    }

private:
    const EUKey& pane_;
};

EUKey::EUKey(const QRectF& frame, EGetData* theData, QWidget* parent) : KeyboardSearchPane(frame, theData, parent) {
    textField_ = new QLabel(this);
    textField_->setFont(platform::ui::Fonts::systemFont(13));
    colourText();
    textField_->setIndent(3);
    model_ = new Model(*this, this);
    table_ = new EuTableView(0, kRowHeight, this);
    table_->horizontalHeader()->hide();
    table_->setModel(model_);
    // Widths come after setModel(), since the header has no columns to size before it.
    table_->setColumnWidth(kCode, 70);
    table_->setColumnWidth(kName, 100);
    table_->setM_delegate(this);
    // The list scrolls only to keep the highlight in sight.
    table_->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setFocusPolicy(Qt::StrongFocus);
    // The resize comes last because resizeEvent() places textField_ and table_, which must exist
    // by then.
    resize(static_cast<int>(frame.width()), static_cast<int>(frame.height()));
}

void EUKey::resizeEvent(QResizeEvent* event) {
    EUBase::resizeEvent(event);
    textField_->setGeometry(0, 0, width(), 20);
    table_->setGeometry(0, 20, width(), std::max(0, height() - 20));
}

// The model goes first, so that showSelection() checks and scrolls against the new row count.
void EUKey::reload() {
    model_->reload();
    showSelection();
}

// An empty key or absent code tables leave the rows of the last search standing. Otherwise the
// highlight goes to row 0 even when nothing matched, which the range checks on selectIndex allow
// for.
void EUKey::searchTheStock() {
    const std::string key = text().toStdString();
    if (key.empty() || !codeTables()) return;
    m_keyData.clear();
    codeTables()->getSearchResult(key, m_keyData);
    selectIndex = 0;
    reload();
}

// Answers to other requests, or without content, leave the list as it is. A picking answer
// replaces the rows, and one without STOCK empties them.
void EUKey::OnReceiveData(std::int32_t funcCode, std::int32_t, const HqResultData& hqResult) {
    if (funcCode != hqfunc::kStockPicking || !hqResult.hasAnswer()) return;
    PyxgResult dict;
    QuoteRequests::getPYXGAns(hqResult, dict);
    m_keyData.clear();
    if (dict.STOCK)
        for (const StockInfo& s : *dict.STOCK) m_keyData.push_back(ProcessInfo::ofStock(s));
    reload();
}

void EUKey::clear() {
    textField_->clear();
    clearResults();
}

void EUKey::clearResults() {
    m_keyData.clear();
    // -1 stands for no highlight: no bar is painted and openResult() ignores it.
    selectIndex = -1;
    reload();
}

QString EUKey::cellText(int row, int column) const {
    if (row < 0 || row >= static_cast<int>(m_keyData.size())) return {};
    const ProcessInfo& p = m_keyData[static_cast<std::size_t>(row)];
    return shownText(column == kCode ? p.showcode : column == kName ? p.gpname : std::string());
}

// Wraps at both ends. With 3 rows, Down from 2 gives 0 and Up from 0 gives 2; from -1, Down gives
// 0 and Up gives 2.
void EUKey::moveHighlight(int step) {
    const int count = static_cast<int>(m_keyData.size());
    if (step > 0) selectIndex = selectIndex + 1 >= count ? 0 : selectIndex + 1;
    if (step < 0) selectIndex = selectIndex <= 0 ? count - 1 : selectIndex - 1;
    showSelection();
}

void EUKey::showSelection() {
    if (selectIndex >= 0 && selectIndex < model_->rowCount())
        table_->scrollTo(model_->index(selectIndex, 0), QAbstractItemView::EnsureVisible);
    // Repaints even when no row is in range, so that a bar painted earlier disappears.
    update();
}

void EUKey::openResult(int row) {
    if (row < 0 || row >= static_cast<int>(m_keyData.size())) return;
    OperProcessDelegate* oper = operProcessDelegate();
    if (!oper) return;
    const ProcessInfo& p = m_keyData[static_cast<std::size_t>(row)];
    if (p.typeID > kLastQuotePage)
        oper->getTradeProcess(p.gpcode, p.setcode, p.typeID, p.paraOne, p.paraTwo, std::any(std::string()));
    else
        oper->getHQProcess(p.gpcode, p.setcode, p.typeID, p.paraOne, p.paraTwo);
}

void EUKey::dealKeyBoardEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Down: moveHighlight(1); break;
    case Qt::Key_Up: moveHighlight(-1); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // With nothing listed, Enter closes the keyboard box instead of opening a page.
        if (m_keyData.empty()) {
            if (OperProcessDelegate* oper = operProcessDelegate()) oper->closeKeyBoard();
        } else {
            openResult(selectIndex);
        }
        break;
    default: break;
    }
}

// A click only moves the highlight; opening takes a double click or Enter.
void EUKey::singleClick(EuTableView&, int row) {
    if (row < 0 || row >= static_cast<int>(m_keyData.size())) return;
    selectIndex = row;
    setFocus(Qt::MouseFocusReason);
    update();
}

void EUKey::doubleClick(EuTableView&, int row) { openResult(row); }

QColor EUKey::textColour(int row) const {
    // Red on the light appearance's blue bar hardly reads (2.2:1): the chosen row is white there.
    if (!platform::ui::QtAppearance::paletteIsDark()) return row == selectIndex ? QColor(Qt::white) : ChartTexts::red();
    // Red on the dark ground, and more so on a blue bar, hardly reads: the rows take the
    // palette's text, the chosen one its highlighted text.
    return QGuiApplication::palette().color(row == selectIndex ? QPalette::HighlightedText : QPalette::Text);
}

// Has to match textColour(): the blue bar carries white text, the palette's Highlight carries its
// HighlightedText.
QColor EUKey::barColour() const {
    return platform::ui::QtAppearance::paletteIsDark() ? QGuiApplication::palette().color(QPalette::Highlight)
                                                       : QColor(0, 0, 255);
}

QColor EUKey::ground() const {
    return platform::ui::QtAppearance::paletteIsDark() ? QGuiApplication::palette().color(QPalette::Base)
                                                       : QColor(Qt::white);
}

// The label's colour is set explicitly and would not follow a change of appearance, so
// changeEvent() calls this again.
void EUKey::colourText() {
    QPalette p = textField_->palette();
    p.setColor(QPalette::WindowText,
               platform::ui::QtAppearance::paletteIsDark() ? QGuiApplication::palette().color(QPalette::Text)
                                                           : QColor(Qt::black));
    textField_->setPalette(p);
}

void EUKey::changeEvent(QEvent* event) {
    KeyboardSearchPane::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) colourText();
}

// The order matters: the ground fills the whole pane and would cover a bar or frame painted before
// it.
void EUKey::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), ground());
    paintBar(painter);
    paintFrame(painter);
}

void EUKey::paintBar(QPainter& painter) const {
    if (selectIndex < 0 || selectIndex >= model_->rowCount()) return;
    // The bar lies under the highlighted row wherever the list has scrolled.
    QRect bar = table_->visualRect(model_->index(selectIndex, 0));
    if (!bar.isValid()) return;
    // visualRect() answers in viewport coordinates, so the top is mapped to the pane. The bar
    // spans the pane's full width, not just the columns, and is cut to the table so that a
    // half-scrolled row does not spill over the text field.
    bar = QRect(0, table_->viewport()->mapTo(this, bar.topLeft()).y(), width(), table_->rowHeight(selectIndex));
    painter.fillRect(bar.intersected(table_->geometry()), barColour());
}

void EUKey::paintFrame(QPainter& painter) const {
    // The text field's bezel on the other desktop; here the theme's own frame colour edges the
    // box and parts the text from the list.
    painter.setPen(palette().color(QPalette::Mid));
    // Row 19 is the last of the text field's 20 pixels; the table starts at 20.
    painter.drawLine(0, 19, width() - 1, 19);
    // A one-pixel outline reaches one pixel past the rectangle's size, hence the -1 to keep the
    // right and bottom edges inside the pane.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace etrade
