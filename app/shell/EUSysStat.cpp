/*
 * Builds the status table once and fills each cell by asking the connection objects at that
 * moment. The constructor sets up the table and its two columns, then calls reloadData, which
 * walks the cells and gets their text from objectValue and, for the value column, valueOfRow.
 * Nothing is kept between reloads, so the table shows the state of the last reloadData until it is
 * called again. The close button and the closing keys both end in cancelButtonClick, which leaves
 * the closing to the delegate.
 */
#include "shell/EUSysStat.h"

#include "quote/EComm.h"
#include "quote/HubSites.h"
#include "quote/HubState.h"
#include "quote/QuoteRequests.h"
#include "quote/TradeConnection.h"
#include "quote/TradeRequests.h"
#include "ui/KeyCodes.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableWidget>

namespace etrade {

namespace {

// These numbers are in the numbering that KeyCodes::fromQt returns, not Qt::Key values, so compare
// them only with its result.
constexpr int kReturnKey = 36;
constexpr int kEscapeKey = 53;
constexpr int kKeypadEnterKey = 76;
constexpr int kButtonWidth = 60;
constexpr int kButtonHeight = 30;

// The port follows the host in brackets: host "abc" with port 8000 gives "abc(8000)".
QString siteAddress(const TradeSite& site) {
    return QStringLiteral("%1(%2)").arg(QString::fromStdString(site.ip)).arg(site.nport);
}

bool closesPane(const QKeyEvent& event) {
    const int code = platform::ui::KeyCodes::fromQt(event);
    return code == kReturnKey || code == kEscapeKey || code == kKeypadEnterKey;
}

}  // namespace

EUSysStat::EUSysStat(EGetData* theData, const QRectF& frame, QWidget* parent)
    : EUBase(frame, parent), titleArray{QStringLiteral("程序名"), QStringLiteral("行情主站"),
                                        QStringLiteral("行情地址"), QStringLiteral("交易主站"),
                                        QStringLiteral("交易地址")} {
    setEGetData(theData);
    setFocusPolicy(Qt::StrongFocus);
    const int W = static_cast<int>(frame.width());
    const int H = static_cast<int>(frame.height());

    cancelButton = new QPushButton(QStringLiteral("关 闭"), this);
    cancelButton->setGeometry(W - 70, H - kButtonHeight, kButtonWidth, kButtonHeight);
    connect(cancelButton, &QPushButton::clicked, this, [this] { cancelButtonClick(); });

    // The row count comes from titleArray, so a title added there also needs a case in valueOfRow,
    // or its value stays empty. Five rows of kRowHeight 20 take 100 pixels, and the columns 70 +
    // 220 = 290; with both scroll bars off, whatever exceeds the frame is cut off.
    myTableView = new QTableWidget(static_cast<int>(titleArray.size()), 0, this);
    myTableView->setGeometry(1, 0, W, H - kButtonHeight);
    myTableView->setFrameShape(QFrame::NoFrame);
    myTableView->horizontalHeader()->hide();
    myTableView->verticalHeader()->hide();
    myTableView->verticalHeader()->setDefaultSectionSize(kRowHeight);
    myTableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    myTableView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    myTableView->setSelectionMode(QAbstractItemView::NoSelection);
    myTableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The table refuses focus, so clicking a cell does not take the keyboard away from the pane,
    // whose key handlers close it.
    myTableView->setFocusPolicy(Qt::NoFocus);
    myTableView->setStyleSheet(QStringLiteral("QTableWidget { background: transparent; gridline-color: #c0c0c0; }"));
    // Both columns must exist before reloadData, which loops over the columns present.
    addColumn(QStringLiteral("name"), QString(), 70);
    addColumn(QStringLiteral("value"), QString(), 220);
    reloadData();
}

// Appends a column and stores its identifier in the header item under Qt::UserRole. The header is
// hidden, but reloadData reads the identifier back from it to decide what the column holds.
void EUSysStat::addColumn(const QString& identifier, const QString& title, int width) {
    const int column = myTableView->columnCount();
    myTableView->insertColumn(column);
    auto* header = new QTableWidgetItem(title);
    header->setData(Qt::UserRole, identifier);
    myTableView->setHorizontalHeaderItem(column, header);
    myTableView->setColumnWidth(column, width);
}

// Rows 1 and 2 share one lookup for the quote server, rows 3 and 4 one for the trade server; the
// first of each pair shows the name, the second the address.
QString EUSysStat::valueOfRow(int row) const {
    const QuoteRequests* quotes = quoteRequests();
    HubSites* sites = hubSites();
    const HubState* state = hubState();
    const TradeRequests* trade = tradeRequests();
    switch (row) {
    case 0: return QStringLiteral("鸿屿证券网上交易");
    case 1:
    case 2: {
        // The connection is fetched only when sites exists too, so a non-null comm also guards the
        // call on sites below.
        const EComm* comm = quotes && sites ? quotes->g_pEComm() : nullptr;
        const std::optional<TradeSite> site =
            comm && comm->connFlag ? sites->GetHqLoginSite(1) : std::optional<TradeSite>();
        if (!site) return row == 1 ? QStringLiteral("未连接行情主站") : QString();
        return row == 1 ? QString::fromStdString(site->sname) : siteAddress(*site);
    }
    case 3:
    case 4: {
        // A nonzero nyybsHT selects the credit login site and the credit wording of the
        // unconnected text; without a state the ordinary trade site is used.
        const bool credit = state && state->nyybsHT != 0;
        const TradeConnection* connection = trade && sites ? trade->g_TradeComm() : nullptr;
        std::optional<TradeSite> site;
        if (connection && connection->m_bconokflag)
            site = credit ? sites->GetXYJyLoginSite(true) : sites->GetJyLoginSite(true);
        if (!site) {
            // Only the name row tells that there is no connection; the address row stays blank.
            if (row == 4) return QString();
            return credit ? QStringLiteral("未连接信用主站") : QStringLiteral("未连接交易主站");
        }
        return row == 3 ? QString::fromStdString(site->sname) : siteAddress(*site);
    }
    default: return QString();
    }
}

QString EUSysStat::objectValue(const QString& column, int row) const {
    if (column == QLatin1String("name")) return row >= 0 && row < titleArray.size() ? titleArray[row] : QString();
    if (column == QLatin1String("value")) return valueOfRow(row);
    return QString();
}

// Makes a new item for every cell; setItem takes ownership and deletes the one it replaces, so
// repeated reloads do not pile up items.
void EUSysStat::reloadData() {
    for (int column = 0; column < myTableView->columnCount(); ++column) {
        const QString identifier = myTableView->horizontalHeaderItem(column)->data(Qt::UserRole).toString();
        const Qt::Alignment align = identifier == QLatin1String("value") ? Qt::AlignRight : Qt::AlignLeft;
        for (int row = 0; row < myTableView->rowCount(); ++row) {
            auto* item = new QTableWidgetItem(objectValue(identifier, row));
            item->setTextAlignment(align | Qt::AlignVCenter);
            myTableView->setItem(row, column, item);
        }
    }
}

// The pane does not hide itself: without a delegate this does nothing.
void EUSysStat::cancelButtonClick() {
    if (auto* d = showDelegate()) d->closeSysStat();
}

// The base hands key presses to the page dispatcher; this pane answers its own keys.
void EUSysStat::keyPressEvent(QKeyEvent* event) { event->accept(); }

// Closing happens on release; keyPressEvent only accepts the press so that it goes no further.
void EUSysStat::keyReleaseEvent(QKeyEvent* event) {
    if (closesPane(*event)) cancelButtonClick();
}

}  // namespace etrade
