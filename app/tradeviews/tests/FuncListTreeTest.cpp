/*
 * Builds ETradeFuncListView on a test harness and checks the tree it reads, the rows it draws, and
 * how clicks and selections move through it. Data flows from the resource root into nodes when a
 * list is constructed, then into tree rows, and a clicked leaf reaches a recording delegate as an
 * open-page call. Tests that set their own resource root must do so before building the list.
 * Nodes belong to the list, so references to them are good only while that list lives.
 * Highlighting through dealSelect and running through clickItem are separate paths: the first
 * opens no page, the second does.
 */
#include "tradeviews/ETradeFuncListView.h"

#include "TradeViewsHarness.h"

#include "foundation/ResourceLocator.h"
#include "testsupport/TempDir.h"

#include <QTabBar>
#include <QTest>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>

namespace tradeviewstest {
namespace {

class FuncListTreeTest : public ::testing::Test {
protected:
    // The account kind is set before construction because the constructor picks which tree to read
    // from it. The caller owns the list and the list gets plain pointers to the fixture's hub and
    // opener, so it must be destroyed before the fixture; a local variable in the test ensures
    // that.
    std::unique_ptr<ETradeFuncListView> makeList(bool credit) {
        h.setCredit(credit);
        auto list = std::make_unique<ETradeFuncListView>(h.hub.get(), QRectF(0, 0, 200, 285), nullptr,
                                                         ETradeFuncListView::Windows{});
        list->setOperProcessDelegate(&opener);
        list->show();
        return list;
    }
    static std::vector<std::string> names(const Node& parent) {
        std::vector<std::string> out;
        for (const auto& child : parent.children) out.push_back(child->name);
        return out;
    }
    // Uses at(), so a tree with too few first-level items throws and fails the test instead of
    // reading past the end.
    static const Node& top(const ETradeFuncListView& list, std::size_t i) { return *list.rootNode().children.at(i); }
    // Whether an icon shows anything at the tree's size.
    static bool drawn(const QIcon& icon) {
        if (icon.isNull()) return false;
        // A non-null icon may still be fully transparent, so the pixels decide. One pixel with
        // alpha above 0 is enough. The loops use the image's own size because a pixmap need not
        // come back at exactly the size asked for.
        const QImage image = icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y).alpha() > 0) return true;
        return false;
    }
    // A missing selection becomes a text of its own, so tests can compare names without checking
    // for null first.
    static std::string selected(const ETradeFuncListView& list) {
        const Node* node = list.selectedNode();
        return node ? node->name : std::string("<none>");
    }

    TradeViewsHarness h;
    RecordingMainView opener;
};

TEST_F(FuncListTreeTest, ReadsTwoLevelsOfTheOrdinaryTree) {
    auto list = makeList(false);
    EXPECT_EQ(list->segment()->tabText(0), QStringLiteral("    股  票    "));
    EXPECT_EQ(names(list->rootNode()),
              (std::vector<std::string>{"买入", "卖出", "查询", "撤单", "新股申购 ", "合约展期", "修改密码", "在线客服",
                                        "未知功能"}));
    const Node& query = top(*list, 2);
    EXPECT_TRUE(query.isGroup);
    // A group has no function of its own, so its id is -1; unknown names share that value, which
    // means -1 alone does not identify a group.
    EXPECT_EQ(query.ngnid, -1);
    EXPECT_EQ(names(query), (std::vector<std::string>{"资金股份", "当日委托", "当日成交"}));
    // Depth-first numbering; a second-level item's own children are never read.
    EXPECT_EQ(query.nnodeindex, 2);
    const Node& deals = *query.children[2];
    EXPECT_EQ(deals.nnodeindex, 5);
    EXPECT_EQ(deals.nParentNodeindex, 2);
    EXPECT_EQ(deals.level, 2);
    EXPECT_FALSE(deals.isGroup);
    EXPECT_TRUE(deals.children.empty());
    EXPECT_EQ(deals.ngnid, 211);
    // An empty "Children" makes a leaf with its own id.
    const Node& cancel = top(*list, 3);
    EXPECT_FALSE(cancel.isGroup);
    EXPECT_EQ(cancel.ngnid, 7);
    // 查询 has number 2 and its three children take 3, 4 and 5, so the next first-level item gets 6
    // although it is at position 3.
    EXPECT_EQ(cancel.nnodeindex, 6);
    EXPECT_EQ(top(*list, 0).image, "buy");
    EXPECT_EQ(top(*list, 8).ngnid, -1);
    // Position 8 has number 15: the eight items before it and the seven children of the three
    // groups are counted first.
    EXPECT_EQ(top(*list, 8).nnodeindex, 15);
}

TEST_F(FuncListTreeTest, TheShippedTreesShowAnIconOnEveryFirstLevelRow) {
    platform::ResourceLocator::setRoot(std::filesystem::path(ETRADE_SOURCE_DIR) / "resources");
    for (bool credit : {false, true}) {
        auto list = makeList(credit);
        EXPECT_EQ(list->funcList()->iconSize(), QSize(16, 16));
        // Without this check an empty tree would skip the loop and pass.
        ASSERT_GT(list->funcList()->topLevelItemCount(), 0);
        for (int i = 0; i < list->funcList()->topLevelItemCount(); ++i) {
            // Rows and nodes are paired by position, which relies on the view adding first-level
            // rows in node order.
            const Node& node = top(*list, static_cast<std::size_t>(i));
            const QTreeWidgetItem* row = list->funcList()->topLevelItem(i);
            EXPECT_FALSE(node.image.empty()) << node.name;
            EXPECT_TRUE(drawn(row->icon(0))) << node.name;
            // Second-level rows hold an empty place, so that their text stays indented.
            for (int c = 0; c < row->childCount(); ++c) {
                EXPECT_FALSE(row->child(c)->icon(0).isNull()) << node.name << " " << c;
                EXPECT_FALSE(drawn(row->child(c)->icon(0))) << node.name << " " << c;
            }
        }
    }
}

TEST_F(FuncListTreeTest, TheShippedTreesLeadToThePasswordPage) {
    platform::ResourceLocator::setRoot(std::filesystem::path(ETRADE_SOURCE_DIR) / "resources");
    for (bool credit : {false, true}) {
        auto list = makeList(credit);
        const Node* password = nullptr;
        for (const auto& node : list->rootNode().children)
            if (node->name == "修改密码") password = node.get();
        ASSERT_NE(password, nullptr) << credit;
        EXPECT_EQ(password->ngnid, 13);
        // The opener is shared by both passes, so calls from the ordinary account's list must go
        // before the credit list is clicked.
        opener.tradeCalls.clear();
        list->clickItem(*password);
        ASSERT_EQ(opener.tradeCalls.size(), 1u) << credit;
        EXPECT_EQ(opener.tradeCalls[0].typeID, 6107);
        EXPECT_EQ(opener.tradeCalls[0].pareOne, 13);
    }
}

// Each page a box or a status line sends the trader to opens from the shipped tree of the
// account that can meet that text: the transfer's answer names 转账查询, a request of unknown
// outcome 当日委托, 历史委托, 资金流水 or 资金股份, a cash repayment's 信用融资合约查询, and the
// pages' own words 历史成交 and 撤单.
TEST_F(FuncListTreeTest, EveryPageTheTextsNameOpensFromTheShippedTree) {
    platform::ResourceLocator::setRoot(std::filesystem::path(ETRADE_SOURCE_DIR) / "resources");
    // The last two fields are what the opened page must receive: its page type and the leaf's
    // function id. For example 当日委托 must arrive as 6104 with 12, while 历史委托 is 6102 with 57.
    const struct {
        const char* name;
        bool credit;
        std::int32_t typeID;
        std::int32_t pareOne;
    } cases[] = {
        {"转账查询", false, 6103, 143}, {"资金流水", false, 6102, 60},         {"当日委托", false, 6104, 12},
        {"历史委托", false, 6102, 57},  {"历史成交", false, 6102, 58},         {"资金股份", false, 6102, 6},
        {"撤单", false, 6104, 7},       {"信用融资合约查询", true, 6102, 103},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto list = makeList(c.credit);
        const Node* found = nullptr;
        // Walks the whole tree through a std::function, since a plain lambda cannot call itself by
        // name. The search does not stop at a match, so the last leaf with the name would win.
        // Groups are descended into but never chosen, as clicking one opens no page.
        const std::function<void(const Node&)> look = [&](const Node& parent) {
            for (const auto& child : parent.children) {
                // Second-level names may carry leading spaces, which are dropped for the
                // comparison. A name that is empty or all spaces gives npos, and this must be
                // tested before substr, which throws for such a position.
                const std::size_t text = child->name.find_first_not_of(' ');
                if (!child->isGroup && text != std::string::npos && child->name.substr(text) == c.name)
                    found = child.get();
                look(*child);
            }
        };
        look(list->rootNode());
        // A failed assertion ends the whole test, not just this pass; the scoped trace tells which
        // name was being looked for.
        ASSERT_NE(found, nullptr);
        opener.tradeCalls.clear();
        list->clickItem(*found);
        ASSERT_EQ(opener.tradeCalls.size(), 1u);
        EXPECT_EQ(opener.tradeCalls[0].typeID, c.typeID);
        EXPECT_EQ(opener.tradeCalls[0].pareOne, c.pareOne);
    }
}

TEST_F(FuncListTreeTest, AMissingOrBrokenIconLeavesItsRowWithoutOne) {
    platform::test::TempDir folder("func-icons");
    // Builds one item of the tree's property list. The optional last argument is a ready-made
    // Children entry, placed inside the item so that it becomes a group.
    const auto item = [](const char* name, const char* image, const std::string& children = {}) {
        return std::string("<dict><key>Name</key><string>") + name + "</string><key>Image</key><string>" + image +
            "</string>" + children + "</dict>";
    };
    // The five items cover different cases: a broken drawing, a good one, one with no file, an
    // image entry that is a web address instead of a file name, and a group whose child names a
    // good drawing.
    folder.write("tradeFuncInfo.dict",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>gp</key><array>" +
                     item("买入", "buy") + item("卖出", "sell") + item("撤单", "cancel") +
                     item("在线客服", "http://127.0.0.1/service/chat.html") +
                     item("查询", "query", "<key>Children</key><array>" + item("当日委托", "query") + "</array>") +
                     "</array></dict></plist>");
    // This drawing exists but its markup stops midway, so it fails in parsing, not in lookup. It
    // is written before the copies below because copy_file does not create the icons folder.
    folder.write("icons/buy.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"><circle");
    const std::filesystem::path shipped = std::filesystem::path(ETRADE_SOURCE_DIR) / "resources" / "icons";
    for (const char* drawing : {"sell.svg", "query.svg"})
        std::filesystem::copy_file(shipped / drawing, folder / ("icons/" + std::string(drawing)));
    // Comes after all files are in place and before the list is built, which is when the tree is
    // read.
    platform::ResourceLocator::setRoot(folder.path());
    auto list = makeList(false);
    const QTreeWidget& tree = *list->funcList();
    ASSERT_EQ(tree.topLevelItemCount(), 5);
    // In tree order: 卖出 and 查询 have usable drawings. The count of five checked above proves that a
    // bad icon does not drop its row.
    const bool shown[] = {false, true, false, false, true};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(drawn(tree.topLevelItem(i)->icon(0)), shown[i]) << i;
    // A second-level row is not limited to the empty place: it shows a drawing when its item names
    // one that loads.
    EXPECT_TRUE(drawn(tree.topLevelItem(4)->child(0)->icon(0)));
}

TEST_F(FuncListTreeTest, ACreditAccountReadsItsOwnTree) {
    auto list = makeList(true);
    EXPECT_EQ(list->segment()->tabText(0), QStringLiteral("    信  用    "));
    EXPECT_EQ(names(list->rootNode()),
              (std::vector<std::string>{"担保品买入", "担保品卖出", "融资买入", "融券卖出", "查询"}));
    // The id comes from the name table, not from the position: the second child of 查询 gets 102.
    EXPECT_EQ(top(*list, 4).children.at(1)->ngnid, 102);
}

TEST_F(FuncListTreeTest, NamesGiveFunctionIds) {
    // The lookup is static and compares the full text, so these cases need no list. Changing a
    // name's spacing in a tree file can therefore cut it off from its id.
    const std::pair<std::string, std::int32_t> cases[] = {
        {"买入", 0},
        {"担保品卖出", 1},
        {"    科创板盘后定价买入", 27},
        {"科创板盘后定价卖出", 28},
        {"股东列表", 2},
        {"融券卖出", 3},
        {"担保品划转撤单", 119},
        {"直接还款", 22},
        {"直接还券", 23},
        {"盘后委托撤单", 138},
        {"资金股份", 6},
        {"当日成交", 211},
        {"    历史委托查询", 57},
        {"    交割单", 142},
        {"对账单", 35},
        {"中签查询", 15},
        {"    待缴款查询", 122},
        {"    资产负债查询", 102},
        {"    信用合约查询", 103},
        {"    融券标的证券查询", 156},
        {"委托汇总", 162},
        {"转账查询", 143},
        {"修改密码", 13},
        {"    合约展期申请", 29},
        {"可展期合约查询", 148},
        {"合约展期申请查询", 145},
        {"    风险能力评估", 150},
        {"自定义负债偿还顺序", 151},
        // Leading spaces count: exactly four, or none where the name has none.
        {"历史委托查询", -1},
        {"  交割单", -1},
        {"风险能力评估", -1},
        {"在线客服", -1},
        {"", -1},
    };
    for (const auto& [name, id] : cases) EXPECT_EQ(ETradeFuncListView::GetGnIDFromName(name), id) << name;
}

// GetGnIndex gives the item's own depth-first number and GetGnIndex2 that of its first-level
// ancestor. For 211 these are 5 and 2; 撤单 is itself on the first level, so both give 6.
TEST_F(FuncListTreeTest, IndexLookupsFindTheItemAndItsGroup) {
    auto list = makeList(false);
    EXPECT_EQ(list->GetGnIndex(211), 5);
    EXPECT_EQ(list->GetGnIndex2(211), 2);
    EXPECT_EQ(list->GetGnIndex(7), 6);
    EXPECT_EQ(list->GetGnIndex2(7), 6);
    // An unknown id gives 0, which is also the number of the first item, so callers cannot tell
    // the two apart from the result.
    EXPECT_EQ(list->GetGnIndex(999), 0);
    EXPECT_EQ(list->GetGnIndex2(999), 0);
}

TEST_F(FuncListTreeTest, RowTitlesFollowLevelLengthAndState) {
    const Node plain = treeNode("买入", 1);
    // The trailing space is the sole difference from the next node, and it decides whether the
    // title gets an open or closed mark.
    const Node marked = treeNode("新股申购 ", 1);
    const Node unmarked = treeNode("新股申购", 1);
    const Node four = treeNode("资金股份", 2);
    const Node longer = treeNode("    信用资产查询", 2);
    const Node shorter = treeNode("撤单", 2);
    EXPECT_EQ(ETradeFuncListView::rowTitle(plain, false), QStringLiteral("    买入"));
    EXPECT_EQ(ETradeFuncListView::rowTitle(marked, true), QStringLiteral("－ 新股申购 "));
    EXPECT_EQ(ETradeFuncListView::rowTitle(marked, false), QStringLiteral("＋ 新股申购 "));
    EXPECT_EQ(ETradeFuncListView::rowTitle(unmarked, false), QStringLiteral("    新股申购"));
    // A four-character name gets seven spaces, other second-level names three. The longer name
    // below brings four of its own, so 3 + 4 = 7 and both texts start in the same column.
    EXPECT_EQ(ETradeFuncListView::rowTitle(four, false), QStringLiteral("       资金股份"));
    EXPECT_EQ(ETradeFuncListView::rowTitle(longer, false), QStringLiteral("       信用资产查询"));
    EXPECT_EQ(ETradeFuncListView::rowTitle(shorter, false), QStringLiteral("   撤单"));
}

TEST_F(FuncListTreeTest, DealSelectCountsOnlyTheRowsShown) {
    auto list = makeList(false);
    // All groups closed: 修改密码 (item 13) is row 6 once the seven hidden children are left out.
    list->dealSelect(6107, 13);
    EXPECT_EQ(selected(*list), "修改密码");
    // A leaf inside a closed group opens it.
    list->dealSelect(6102, 211);
    EXPECT_TRUE(list->isExpanded(top(*list, 2)));
    EXPECT_EQ(selected(*list), "当日成交");
    // With 查询 open, a leaf of the next closed group: only 合约展期's own children stay hidden.
    list->dealSelect(6101, 24);
    EXPECT_TRUE(list->isExpanded(top(*list, 4)));
    // The group's name ends in a space and the leaf's does not, so this also proves that the leaf
    // is lit and not its group.
    EXPECT_EQ(selected(*list), "新股申购");
    EXPECT_EQ(h.hub->tradeType, 24);
    // Two groups are open now, so 修改密码 sits on a lower row than in the first call; the row has to
    // be worked out again from the current state.
    list->dealSelect(6107, 13);
    EXPECT_EQ(selected(*list), "修改密码");
    // A negative parameter changes no selection.
    list->dealSelect(6102, -1);
    EXPECT_EQ(selected(*list), "修改密码");
    EXPECT_TRUE(opener.tradeCalls.empty());  // highlighting runs nothing
}

// The lit item is the page in view's: a page without an item (the bank page of a tree that
// has no bank item) lights none, and an id shared by two pages lights only its own page's.
TEST_F(FuncListTreeTest, DealSelectLightsOnlyThePageInViewsItem) {
    struct Case {
        bool credit;
        std::int32_t typeID, id;
        std::string lit;
    };
    const Case cases[] = {
        {false, 6103, 14, "<none>"}, {false, 6102, 999, "<none>"}, {false, 6101, 7, "<none>"},
        {true, 6101, 2, "融资买入"}, {true, 6102, 2, "<none>"},    {true, 6101, 0, "担保品买入"},
    };
    for (const Case& c : cases) {
        auto list = makeList(c.credit);
        list->dealSelect(6101, 0);
        ASSERT_EQ(selected(*list), c.credit ? "担保品买入" : "买入");
        list->dealSelect(c.typeID, c.id);
        EXPECT_EQ(selected(*list), c.lit) << c.typeID << " " << c.id;
    }
}

TEST_F(FuncListTreeTest, ClickingAGroupTogglesItAndTheHeaderOpensAll) {
    auto list = makeList(false);
    list->clickItem(top(*list, 2));
    EXPECT_TRUE(list->isExpanded(top(*list, 2)));
    // The title is rewritten on each toggle, since the mark is part of the row's text.
    EXPECT_EQ(list->funcList()->topLevelItem(2)->text(0), QStringLiteral("－ 查询"));
    list->clickItem(top(*list, 2));
    EXPECT_FALSE(list->isExpanded(top(*list, 2)));
    EXPECT_EQ(list->funcList()->topLevelItem(2)->text(0), QStringLiteral("＋ 查询"));
    EXPECT_TRUE(opener.tradeCalls.empty());
    list->segmentClick();
    // Positions 2, 4 and 5 are the tree's three groups, all closed before the header is clicked.
    for (std::size_t i : {2u, 4u, 5u}) EXPECT_TRUE(list->isExpanded(top(*list, i))) << i;
}

// Sends real mouse events instead of calling clickItem, because the second click changes no
// selection: a list that reacted to selection changes would run the leaf just once.
TEST_F(FuncListTreeTest, EveryClickOnALeafRunsItAlsoOnTheSelectedRow) {
    auto list = makeList(false);
    QTreeWidget* tree = list->funcList();
    // visualItemRect answers in viewport coordinates, so the clicks must go to the viewport and
    // not to the tree widget itself.
    const QRect row = tree->visualItemRect(tree->topLevelItem(0));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, row.center());
    ASSERT_EQ(opener.tradeCalls.size(), 2u);
    EXPECT_EQ(opener.tradeCalls[1].typeID, 6101);
    EXPECT_EQ(selected(*list), "买入");
}

}  // namespace
}  // namespace tradeviewstest
