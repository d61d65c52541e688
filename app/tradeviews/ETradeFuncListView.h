#pragma once
// The trading function tree: the left column of the trading pane. It reads the account's
// tree (ordinary "gp" or credit "xy") from the resource "tradeFuncInfo.dict", runs a leaf
// when it is clicked (OnSelNode: sets the trade type and asks the page opener for the page,
// or shows the contract-extension notice, or asks for the risk capability first), and
// highlights the leaf of a page opened by other means (dealSelect). Main thread only.

#include "tradeviews/Node.h"

#include "shell/QorVCProtocol1.h"
#include "shell/showBodyDelegate.h"
#include "uikit/EUBase.h"
#include "uikit/WeakDelegate.h"

#include "foundation/NotificationCenter.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class QTabBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace etrade {

class LoginSDXWindowController;

class ETradeFuncListView : public EUBase, public QorVCProtocol1 {
    Q_OBJECT
public:
    static constexpr std::int16_t kRiskQueryIndex = 129;
    static constexpr std::int32_t kRowHeight = 20;
    static constexpr const char* kNoticeConfirmed = "WOfa_ZQSQ";

    // The windows the list opens, so that tests can stand in for them. `contractNotice` runs
    // the contract-extension notice modally (its confirm button posts "WOfa_ZQSQ");
    // `questionnaire` opens the suitability questionnaire for a listener; its page reaches the
    // application's store and file transfers through `app` (none when it is null).
    struct Windows {
        std::function<void(QWidget* owner)> contractNotice;
        std::function<void(EGetData* hub, showBodyDelegate* app, QorVCProtocol1* listener, QWidget* owner)>
            questionnaire;
        static Windows defaults();
        // The questionnaire's window as `questionnaire` opens it, not shown yet.
        static LoginSDXWindowController* questionnaireWindow(EGetData* hub, showBodyDelegate* app,
                                                             QorVCProtocol1* listener, QWidget* owner);
    };

    // One of the broker's web entries of the resource's "service" list.
    struct ServiceEntry {
        std::string name;
        std::string address;
    };

    ETradeFuncListView(EGetData* theData, const QRectF& frame, QWidget* parent = nullptr,
                       Windows windows = Windows::defaults(),
                       platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter());
    ~ETradeFuncListView() override;

    // The function id of a tree name; -1 for a name that has none.
    static std::int32_t GetGnIDFromName(const std::string& name);
    // The depth-first number of the first item with the id (0 when none has it), and that of
    // the item's group when it is a second-level item.
    std::int32_t GetGnIndex(std::int32_t id) const;
    std::int32_t GetGnIndex2(std::int32_t id) const;
    // The title a row is drawn with.
    static QString rowTitle(const Node& node, bool expanded);

    // Highlights the leaf of a page being opened (without running it).
    void dealSelect(std::int32_t typeID, std::int32_t paraOne);
    // The header's action: opens every group.
    void segmentClick();
    // A click on the row of the item: toggles a group, runs a leaf.
    void clickItem(const Node& node);

    // Runs a tree item, chosen by its name as a selection is.
    void OnSelNode(const Node& node);
    // Runs the function of that name as its tree item would, whether or not this account's
    // tree holds one (the credit tree has no day's orders, yet its pane opens them).
    void openFunction(const std::string& name);
    // Gives the keys to the tree, on the chosen row or else the first.
    void focusTree();
    void OnZqConfirm();
    void OnZqSqContinue();
    void OnFxNlpg();
    void OnFxConfirm(const std::string& message);
    using AsyncRecvDelegate::OnReceiveData;
    bool OnReceiveData(std::int32_t reqIndex, const std::shared_ptr<ParseRecv>& parser) override;
    void OnPushVC(const std::map<std::string, std::string>& message) override { (void)message; }

    // The application delegate, which serves the questionnaire's page.
    showBodyDelegate* showDelegate() const { return showDelegate_.get(); }
    void setShowDelegate(showBodyDelegate* delegate) { showDelegate_ = delegate; }

    void cleandata() { m_bfirstzqflag = false; }
    // Stops observing the notice's confirmation (the main view, at the end of the session).
    void removeObservers() { noticeObserver_.reset(); }

    const Node& rootNode() const { return *rootNode_; }
    QTreeWidget* funcList() const { return funcList_; }
    QTabBar* segment() const { return segment_; }
    const std::vector<ServiceEntry>& serviceEntries() const { return services_; }
    // The item of the selected row, or null.
    const Node* selectedNode() const;
    bool isExpanded(const Node& group) const;

    bool m_bfirstzqflag = false;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void readResource(bool credit);
    void buildTreeWidget();
    void reloadTitles();
    void setExpanded(const Node& group, bool expanded);
    void selectRow(std::int32_t row);
    // The page type a tree name opens; 0 when it opens none itself (a notice or a question
    // comes first) or is not a page's name.
    static std::int32_t pageTypeOf(const std::string& name);
    // The first item with the id that stands for page `typeID`, or null.
    const Node* pageItem(std::int32_t typeID, std::int32_t id) const;
    void dealBarView();
    void openPage(std::int32_t typeID, std::int32_t paraOne, std::int32_t paraTwo, const std::string& paraThree);
    bool openServiceEntry(const Node& node);
    const Node* nodeOf(const QTreeWidgetItem* item) const;

    Windows windows_;
    DelegateRef<showBodyDelegate> showDelegate_;
    std::unique_ptr<Node> rootNode_;
    std::vector<ServiceEntry> services_;
    QTabBar* segment_ = nullptr;
    QTreeWidget* funcList_ = nullptr;
    std::unordered_map<const Node*, QTreeWidgetItem*> items_;
    platform::ObserverToken noticeObserver_;
};

}  // namespace etrade
