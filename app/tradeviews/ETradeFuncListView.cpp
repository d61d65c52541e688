/*
 * Shows the trade functions as a two-level tree and ties its rows to the pages they open. The
 * constructor reads the nodes from a property list, makes one tree item for each top-level node
 * and each of its children, and then lays out the tab and the tree. That order matters, because
 * the items are made from rootNode_ and the layout places the finished tree. A click or Return
 * goes through nodeOf to clickItem, which either toggles a group or calls OnSelNode. dealSelect
 * works the other way, from a page's type and id to a row. Both directions share rootNode_ and
 * items_, which is keyed by node address.
 */
#include "tradeviews/ETradeFuncListView.h"

#include "tradeviews/KeyboardGrid.h"
#include "tradeviews/TradeReceivers.h"

#include "records/AsyncRecver.h"

#include "shell/LoginSDXWindowController.h"
#include "shell/ShellWindow.h"
#include "shell/qorMacAppDelegate.h"
#include "uikit/BundleIcons.h"
#include "uikit/ZqsqConfirmView.h"
#include "uikit/ZqsqConfirmWindow.h"

#include "quote/HubState.h"
#include "records/ClientInfo.h"
#include "ui/BottomLeftFrame.h"

#include "foundation/ResourceLocator.h"
#include "foundation/StandardPaths.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTabBar>
#include <QTreeWidget>

namespace etrade {
namespace {

// Group names drawn with an open or closed mark instead of the plain indent.
const char* const kMarkedGroups[] = {"查询",           "新股申购 ", "银证业务", "科创板盘后买卖委托",
                                     "科创板盘后委托", "合约展期",  "其它业务"};

constexpr double kHeaderHeight = 26;
constexpr int kIconSize = 16;
constexpr double kBandHeight = 30;

// The comparison is exact, byte for byte: "新股申购 " matches only with its trailing space, and a
// group renamed in the resource loses its mark unless kMarkedGroups is changed with it.
bool isMarkedGroup(const std::string& name) {
    for (const char* marked : kMarkedGroups)
        if (name == marked) return true;
    return false;
}

// The tree as the keyboard works it: the arrows move among the rows (Left and Right close and
// open a group), Return or Enter does what a click does, and every other key (a typed code, a
// function key) goes on to the main window as from any pane. While it has the keys the row they
// are on is framed, starting from the row of the page shown.
class FunctionTreeWidget : public QTreeWidget {
public:
    // `run` must hold a callable, since keyPressEvent calls it without a check and an empty
    // std::function would throw.
    FunctionTreeWidget(QWidget* parent, std::function<void(QTreeWidgetItem*)> run)
        : QTreeWidget(parent), run_(std::move(run)) {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            event->accept();
            // Auto-repeat is swallowed, so that holding Return down does not open and close a
            // group over and over; the event stays accepted, and the main window does not see it
            // either.
            if (!event->isAutoRepeat() && currentItem()) run_(currentItem());
        } else if (KeyboardGrid::stepsAmongRows(event->key())) {
            QTreeWidget::keyPressEvent(event);
        } else {
            // An ignored key event passes to the parent widget. Handing it to QTreeWidget instead
            // would let its keyboard search take typed letters.
            event->ignore();
        }
    }

    void focusInEvent(QFocusEvent* event) override {
        // Selecting an item with setSelected does not make it the current one, so after dealSelect
        // the two can differ. The current item is brought to the selected one here, or to the
        // first row if nothing is selected or current. NoUpdate moves it without changing the
        // selection, so taking the focus never lights another row.
        const QList<QTreeWidgetItem*> chosen = selectedItems();
        if (!chosen.isEmpty() && currentItem() != chosen.front())
            setCurrentItem(chosen.front(), 0, QItemSelectionModel::NoUpdate);
        else if (!currentItem() && topLevelItemCount() > 0)
            setCurrentItem(topLevelItem(0), 0, QItemSelectionModel::NoUpdate);
        QTreeWidget::focusInEvent(event);
        viewport()->update();
    }

    void focusOutEvent(QFocusEvent* event) override {
        QTreeWidget::focusOutEvent(event);
        viewport()->update();
    }

    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override {
        QTreeWidget::currentChanged(current, previous);
        // The whole viewport is repainted because the frame has to vanish from the previous row as
        // well as appear on the new one.
        viewport()->update();
    }

    void paintEvent(QPaintEvent* event) override {
        // The rows are painted first, so that the frame lies on top of them; with no current item
        // it gets an empty rectangle.
        QTreeWidget::paintEvent(event);
        if (hasFocus())
            KeyboardGrid::drawFocusFrame(viewport(), currentItem() ? visualItemRect(currentItem()) : QRect());
    }

private:
    std::function<void(QTreeWidgetItem*)> run_;
};

}  // namespace

// The two windows are held as callables, so whoever constructs the view can pass others in their
// place.
ETradeFuncListView::Windows ETradeFuncListView::Windows::defaults() {
    Windows windows;
    windows.contractNotice = [](QWidget*) {
        auto notice = ZqsqConfirmWindow::initWithMyWindow2();
        notice->mainView2()->ShowInfo();
        notice->m_bmodalflag = true;
        notice->RunModal();
    };
    windows.questionnaire = [](EGetData* hub, showBodyDelegate* app, QorVCProtocol1* listener, QWidget* owner) {
        questionnaireWindow(hub, app, listener, owner)->window()->showWithModality(Qt::ApplicationModal);
    };
    return windows;
}

LoginSDXWindowController* ETradeFuncListView::Windows::questionnaireWindow(EGetData* hub, showBodyDelegate* app,
                                                                           QorVCProtocol1* listener, QWidget* owner) {
    // The owner's screen is preferred, then the primary one; with no screen at all the controller
    // gets an empty rectangle. The dynamic_cast gives null when `app` is not a qorMacAppDelegate.
    QScreen* screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    auto* controller = LoginSDXWindowController::initWithMyWindow(hub, screen ? screen->geometry() : QRect(),
                                                                  dynamic_cast<qorMacAppDelegate*>(app),
                                                                  platform::StandardPaths::caches());
    // The listener is set before the controller is returned, and so before the default callable
    // shows its window.
    controller->setVcdelegate(listener);
    return controller;
}

ETradeFuncListView::ETradeFuncListView(EGetData* theData, const QRectF& frame, QWidget* parent, Windows windows,
                                       platform::NotificationCenter& center)
    : EUBase(frame, theData, parent), windows_(std::move(windows)) {
    const double W = frame.width();
    const double H = frame.height();
    // One flag decides both the tab's title and which tree readResource loads. It is read once
    // here, so a later change of the flag does not alter a view already built.
    const bool credit = hubState() && hubState()->clientinfos && hubState()->clientinfos->m_bxyjyflag;

    segment_ = new QTabBar(this);
    segment_->setExpanding(true);
    segment_->setDrawBase(false);
    segment_->addTab(credit ? QStringLiteral("    信  用    ") : QStringLiteral("    股  票    "));
    segment_->setCurrentIndex(0);
    // One tab leaves the keys nothing to choose, and the bar draws no mark when it has them:
    // Tab passes it by.
    segment_->setFocusPolicy(Qt::NoFocus);
    connect(segment_, &QTabBar::tabBarClicked, this, [this](int) { segmentClick(); });
    platform::ui::BottomLeftFrame::place(segment_, QRectF(0, H - kHeaderHeight, W, kHeaderHeight));

    m_bfirstzqflag = false;
    noticeObserver_ = center.addObserver(kNoticeConfirmed, [this](const platform::Notification&) { OnZqSqContinue(); });
    // The index handed out here is the one the destructor passes to RemoveWinObjs, so it must be
    // kept unchanged for as long as the view lives.
    if (AsyncRecver* receivers = tradeReceivers(tradeRequests())) tradeindex = receivers->SetWinobjs(this);

    readResource(credit);
    buildTreeWidget();
    dealBarView();
}

ETradeFuncListView::~ETradeFuncListView() {
    if (AsyncRecver* receivers = tradeReceivers(tradeRequests())) receivers->RemoveWinObjs(tradeindex);
}

// A file or key that cannot be found still gives rootNode_ an empty tree rather than none, which
// is why the loops over its children need no null check. The services are read afterwards, and an
// entry without both a name and an address is left out.
void ETradeFuncListView::readResource(bool credit) {
    const auto path = platform::ResourceLocator::path("tradeFuncInfo", "dict");
    const auto plist = path ? platform::PropertyList::readFile(*path) : std::nullopt;
    const platform::PlistValue* tree = plist ? plist->find(credit ? "xy" : "gp") : nullptr;
    const auto* items = tree ? tree->get<platform::PlistValue::Array>() : nullptr;
    rootNode_ = Node::buildTree(items ? *items : platform::PlistValue::Array{}, &ETradeFuncListView::GetGnIDFromName);
    const platform::PlistValue* service = plist ? plist->find("service") : nullptr;
    const auto* entries = service ? service->get<platform::PlistValue::Array>() : nullptr;
    if (!entries) return;
    for (const platform::PlistValue& entry : *entries) {
        const auto* name = entry.find("Name");
        const auto* address = entry.find("Image");
        if (!name || !address || name->toText().empty() || address->toText().empty()) continue;
        services_.push_back({name->toText(), address->toText()});
    }
}

void ETradeFuncListView::buildTreeWidget() {
    funcList_ = new FunctionTreeWidget(this, [this](QTreeWidgetItem* item) {
        if (const Node* node = nodeOf(item)) clickItem(*node);
    });
    funcList_->setHeaderHidden(true);
    funcList_->setColumnCount(1);
    funcList_->setRootIsDecorated(false);
    funcList_->setIndentation(10);
    // Qt measures one row and uses its height for all of them. This holds because every item gets
    // the same kRowHeight hint below; a row of another height would need this turned off.
    funcList_->setUniformRowHeights(true);
    // clickItem already toggles a group on a click, and Qt's own double-click toggle would flip it
    // once more.
    funcList_->setExpandsOnDoubleClick(false);
    funcList_->setSelectionMode(QAbstractItemView::SingleSelection);
    // A Tab stop of its own: the keys reach every function from here.
    funcList_->setFocusPolicy(Qt::StrongFocus);
    funcList_->setTabKeyNavigation(false);
    funcList_->setFrameShape(QFrame::NoFrame);
    funcList_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    funcList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    funcList_->header()->setStretchLastSection(true);
    // The keys are the addresses of nodes owned by the tree, so rootNode_ must not be rebuilt
    // while items_ is in use. Two levels are walked; a node nested deeper would get no row.
    for (const auto& top : rootNode_->children) {
        auto* item = new QTreeWidgetItem(funcList_);
        items_[top.get()] = item;
        for (const auto& child : top->children) items_[child.get()] = new QTreeWidgetItem(item);
    }
    funcList_->setIconSize(QSize(kIconSize, kIconSize));
    bool anyIcon = false;
    for (const auto& [node, item] : items_) {
        item->setSizeHint(0, QSize(0, kRowHeight));
        // An image the resource names but the program lacks leaves the row without one.
        if (node->image.empty()) continue;
        const QIcon icon = BundleIcons::named(QString::fromStdString(node->image));
        item->setIcon(0, icon);
        anyIcon = anyIcon || !icon.isNull();
    }
    // Rows without an icon keep their text where the others' begins, so that the two levels
    // still read apart.
    if (anyIcon) {
        QPixmap blank(kIconSize, kIconSize);
        blank.fill(Qt::transparent);
        for (const auto& [node, item] : items_)
            if (item->icon(0).isNull()) item->setIcon(0, QIcon(blank));
    }
    reloadTitles();
    connect(funcList_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) {
        if (const Node* node = nodeOf(item)) clickItem(*node);
    });
    // The titles carry the open or closed mark in their text, so they are rewritten on each
    // change, including one made by setExpanded from code.
    connect(funcList_, &QTreeWidget::itemExpanded, this, [this] { reloadTitles(); });
    connect(funcList_, &QTreeWidget::itemCollapsed, this, [this] { reloadTitles(); });
}

// items_ maps only from node to item, so the way back is a linear search; an item that is not in
// the map gives null.
const Node* ETradeFuncListView::nodeOf(const QTreeWidgetItem* item) const {
    for (const auto& [node, candidate] : items_)
        if (candidate == item) return node;
    return nullptr;
}

QString ETradeFuncListView::rowTitle(const Node& node, bool expanded) {
    const QString name = QString::fromStdString(node.name);
    if (node.level == 1) {
        if (isMarkedGroup(node.name)) return (expanded ? QStringLiteral("－ ") : QStringLiteral("＋ ")) + name;
        return QStringLiteral("    ") + name;
    }
    // The size is in UTF-16 units, so a name of four Chinese characters counts as 4 and gets the
    // wider indent of seven spaces, while one of five or six gets three.
    return (name.size() == 4 ? QStringLiteral("       ") : QStringLiteral("   ")) + name;
}

void ETradeFuncListView::reloadTitles() {
    for (const auto& [node, item] : items_) item->setText(0, rowTitle(*node, item->isExpanded()));
}

bool ETradeFuncListView::isExpanded(const Node& group) const {
    const auto it = items_.find(&group);
    return it != items_.end() && it->second->isExpanded();
}

void ETradeFuncListView::setExpanded(const Node& group, bool expanded) {
    const auto it = items_.find(&group);
    if (it != items_.end()) it->second->setExpanded(expanded);
}

const Node* ETradeFuncListView::selectedNode() const {
    const auto selected = funcList_->selectedItems();
    return selected.isEmpty() ? nullptr : nodeOf(selected.front());
}

void ETradeFuncListView::resizeEvent(QResizeEvent* event) {
    EUBase::resizeEvent(event);
    dealBarView();
}

void ETradeFuncListView::dealBarView() {
    const double W = width();
    const double H = height();
    // These frames count y upwards from the bottom edge: with a height of 500 the tab starts at
    // 474 and reaches the top, and the tree starts at 0.
    platform::ui::BottomLeftFrame::place(segment_, QRectF(0, H - kHeaderHeight, W, kHeaderHeight));
    platform::ui::BottomLeftFrame::place(funcList_, QRectF(0, 0, W, H - 25));
}

void ETradeFuncListView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // QPainter counts y downwards from the top, unlike the frames in dealBarView, so this band
    // lies behind the tab and not at the foot of the tree.
    painter.fillRect(QRectF(0, 0, width(), kBandHeight), QColor(210, 210, 210));
}

// Gives the node's own index, the first match in tree order. An unknown id gives 0, which a caller
// cannot tell from a node whose index is 0.
std::int32_t ETradeFuncListView::GetGnIndex(std::int32_t id) const {
    for (const auto& top : rootNode_->children) {
        if (top->ngnid == id) return top->nnodeindex;
        for (const auto& child : top->children)
            if (child->ngnid == id) return child->nnodeindex;
    }
    return 0;
}

// Differs from GetGnIndex for a child, where it gives the index of the parent group; a top-level
// node still gives its own.
std::int32_t ETradeFuncListView::GetGnIndex2(std::int32_t id) const {
    for (const auto& top : rootNode_->children) {
        if (top->ngnid == id) return top->nnodeindex;
        for (const auto& child : top->children)
            if (child->ngnid == id) return child->nParentNodeindex;
    }
    return 0;
}

const Node* ETradeFuncListView::pageItem(std::int32_t typeID, std::int32_t id) const {
    const auto opens = [&](const Node& node) {
        if (node.ngnid != id) return false;
        // A name with page type 0 puts no limit on the type, so the id alone decides. With typeID
        // 7, a node of type 0 or 7 matches and one of type 120 is passed over. The first match in
        // tree order wins.
        const std::int32_t page = pageTypeOf(node.name);
        return page == 0 || page == typeID;
    };
    for (const auto& top : rootNode_->children) {
        if (opens(*top)) return top.get();
        for (const auto& child : top->children)
            if (opens(*child)) return child.get();
    }
    return nullptr;
}

void ETradeFuncListView::dealSelect(std::int32_t typeID, std::int32_t paraOne) {
    if (segment_->currentIndex() != 0) {
        segment_->setCurrentIndex(0);
        reloadTitles();
    }
    if (paraOne >= 0) {
        // A page the tree has no item for leaves no other item lit, and an id that two pages
        // share lights only the item of the page shown.
        if (const Node* item = pageItem(typeID, paraOne)) {
            // The node index counts the children of closed groups too, whereas selectRow counts
            // only rows on show, so the children of closed groups further up are taken off. For
            // node 5 in group 4, below a closed group 0 with three children, the row is 5 - 3 = 2:
            // the closed group is row 0, the node's own group row 1 and the node row 2.
            std::int32_t row = item->nnodeindex;
            const std::int32_t group = item->level == 1 ? item->nnodeindex : item->nParentNodeindex;
            for (const auto& top : rootNode_->children) {
                if (top->nnodeindex != group) {
                    if (top->isGroup && !isExpanded(*top)) row -= static_cast<std::int32_t>(top->children.size());
                    continue;
                }
                if (row != group && !isExpanded(*top)) setExpanded(*top, true);
                break;
            }
            selectRow(row);
        } else {
            funcList_->clearSelection();
        }
    }
    // This runs whichever branch was taken above, so tradeType receives paraOne even when it is
    // negative or has no row in the tree.
    if (typeID == 6101 && hubState()) hubState()->tradeType = paraOne;
}

void ETradeFuncListView::selectRow(std::int32_t row) {
    funcList_->clearSelection();
    std::int32_t at = 0;
    // itemBelow skips the children of closed groups, so a group must be opened before its rows are
    // counted here. A row past the last leaves nothing selected. setSelected does not emit
    // itemClicked, so lighting a row does not open its page again.
    for (QTreeWidgetItem* item = funcList_->topLevelItemCount() ? funcList_->topLevelItem(0) : nullptr; item;
         item = funcList_->itemBelow(item), ++at) {
        if (at == row) {
            item->setSelected(true);
            funcList_->scrollToItem(item);
            return;
        }
    }
}

// Gaining the focus runs focusInEvent, which puts the current row on the selected one.
void ETradeFuncListView::focusTree() { funcList_->setFocus(Qt::ShortcutFocusReason); }

void ETradeFuncListView::segmentClick() {
    reloadTitles();
    for (const auto& top : rootNode_->children)
        if (top->isGroup && !isExpanded(*top)) setExpanded(*top, true);
}

void ETradeFuncListView::clickItem(const Node& node) {
    const auto it = items_.find(&node);
    if (it == items_.end()) return;
    // A mouse click has usually selected the row already, but Return can arrive on a row that is
    // current without being selected, as focusInEvent leaves the first one.
    if (!it->second->isSelected()) {
        funcList_->clearSelection();
        it->second->setSelected(true);
    }
    // A group only opens or closes and never reaches OnSelNode; a top-level node that is not a
    // group goes on to it as a child does.
    if (node.level == 1 && node.isGroup) {
        setExpanded(node, !isExpanded(node));
        return;
    }
    OnSelNode(node);
}

}  // namespace etrade
