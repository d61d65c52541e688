/*
 * Checks where the order entry page puts its controls, which of them a trade type shows, and what
 * its captions, code field and price fields say or accept. A test mostly takes a page already
 * opened for a type from makePage, or builds ETradeWTView by hand when the state before opening
 * matters. It then drives the page through open, type or direct setters and reads back frames,
 * parents and texts. Page and test share the fixture's hub, h.hub, through which trade type and
 * account pass. Expected y values count upward from the bottom edge, which is why they are written
 * as the height minus a distance.
 */
#include "OrderEntryFixture.h"

#include "tradeviews/WtOrderKinds.h"

#include "ui/ControlTags.h"
#include "uitestsupport/PixelProbe.h"
#include "uikit/myTableView2.h"

#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace tradeviewstest {
namespace {

class OrderEntryLayoutTest : public OrderEntryFixture {};

TEST_F(OrderEntryLayoutTest, BuildsTheFormWithTagsAndFrames) {
    // Built by hand and not opened, so what follows are the constructor's defaults: no trade type
    // and no registered page, both told by -1.
    ETradeWTView page(QRectF(0, 0, 400, kHeight), h.hub.get(), 1, false);
    const double H = kHeight;
    EXPECT_EQ(page.tradeindex, -1);
    EXPECT_EQ(page.ntag(), -1);
    EXPECT_FLOAT_EQ(page.leftBlankWidth, 2);
    // The captions carry the tags 564 to 570 and stack downward in rows of 26: the first has y = H
    // - 35, the seventh y = H - 191.
    for (int i = 0; i < 7; ++i) {
        auto* label = page.caption(564 + i);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(text(label), page.titleLabelArray[static_cast<std::size_t>(i)]);
        EXPECT_EQ(frameOf(label), QRectF(2, H - 26 * (i + 1) - 9, 70, 26));
    }
    using platform::ui::ControlTags;
    // Controls are looked up from the page by these numbers, so a changed tag would find another
    // control or none.
    EXPECT_EQ(ControlTags::viewWithTag(&page, 1), page.gddmCombobox);
    EXPECT_EQ(ControlTags::viewWithTag(&page, 2), page.bjfsCombobox);
    EXPECT_EQ(ControlTags::viewWithTag(&page, 3), page.gppriceText);
    EXPECT_EQ(ControlTags::viewWithTag(&page, 4), page.gpcodeText);
    EXPECT_EQ(ControlTags::viewWithTag(&page, 5), page.gpnumText);
    // 571 is the tag right after the seven captions; its label exists from the start but has no
    // text yet.
    EXPECT_EQ(text(page.caption(571)), "");
    EXPECT_EQ(ETradeWTView::comboTitle(page.bjfsCombobox), "限价委托");
    EXPECT_EQ(frameOf(page.bjfsCombobox), QRectF(70, H - 83, 200, 26));
    EXPECT_EQ(frameOf(page.doneButton), QRectF(140, H - 211, 70, 22));
    EXPECT_EQ(page.m_szsjwtfsmc.size(), 6u);
    EXPECT_EQ(page.m_shsjwtfsmc.size(), 3u);

    // The first layout places the form for the page's size: the combo box narrows.
    page.setFrame(QRectF(0, 0, 400, H));
    EXPECT_EQ(frameOf(page.bjfsCombobox), QRectF(70, H - 83, 140, 26));
    // The table starts 2 to the right of the 230 wide form and ends at 232 + 166 = 398, 2 short of
    // the page's edge.
    EXPECT_EQ(frameOf(page.myTableView), QRectF(232, H - 247, 166, 242));
}

// The five levels, the limits, the price and the close (卖五 … 昨收) each in a row of its own:
// every row of the table within it, a blank line of ground between one row's text and the next.
TEST_F(OrderEntryLayoutTest, TheFiveLevelRowsKeepApart) {
    auto page = makePage(WtOrderKinds::kBuy);
    page->show();
    myTableView2* table = page->myTableView;
    const int rows = table->model()->rowCount();
    ASSERT_EQ(rows, 14);
    const QRect viewport = table->viewport()->rect();
    for (int row = 0; row < rows; ++row)
        EXPECT_TRUE(viewport.contains(table->visualRect(table->model()->index(row, 0)))) << "row " << row;
    // Painted into an image, because text of one row running into the next shows in the pixels and
    // not in the row rectangles.
    QImage image(page->size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    page->render(&image);
    // Row positions are relative to the viewport while the image is the whole page's, so the
    // viewport's corner is added to them.
    const QPoint origin = table->viewport()->mapTo(page.get(), QPoint());
    // The titles' column, short of its right edge where no title reaches.
    const QRect titles(origin.x(), origin.y(), table->columnWidth(0) - 6, viewport.height());
    // One pixel at the strip's right end near the top stands for the background colour, so it has
    // to stay clear of any text.
    const QColor ground = image.pixelColor(titles.right(), titles.top() + 2);
    auto blankLine = [&](int y) {
        const QRect line(titles.left(), origin.y() + y, titles.width(), 1);
        // A line is blank when as many of its pixels have the ground colour as it is wide; a
        // single pixel of a glyph makes it fail.
        return platform::ui::test::countColour(image, line, ground) == line.width();
    };
    for (int row = 1; row < rows; ++row) {
        const int top = table->rowViewportPosition(row);
        // The last line of the upper row or the first line of the lower one is enough. The loop
        // starts at 1 because row 0 has no neighbour above.
        EXPECT_TRUE(blankLine(top - 1) || blankLine(top)) << "rows " << row - 1 << " and " << row;
    }
}

// The fast window's page indents its captions by 5 where the pane's uses 2. Its table counts as
// shown, yet is 16 wide and has no rows, so showType alone does not tell whether levels can be
// read.
TEST_F(OrderEntryLayoutTest, FastWindowKeepsItsCaptionIndentAndNarrowTable) {
    auto page = makePage(WtOrderKinds::kBuy, true);
    EXPECT_FLOAT_EQ(page->leftBlankWidth, 5);
    EXPECT_EQ(page->showType, 1);
    EXPECT_EQ(frameOf(page->myTableView).width(), 16);
    EXPECT_EQ(page->numberOfRows(), 0);
    EXPECT_EQ(frameOf(page->caption(564)).x(), 5);
}

TEST_F(OrderEntryLayoutTest, OutlinesTheTableOnlyInThePaneBesideTheForm) {
    auto page = makePage(WtOrderKinds::kBuy);
    // The outline is 168 wide from x = 230, so it ends at 398 like the table, and its top edge
    // lies at kHeight - 3.
    EXPECT_EQ(page->outlineFrame(), QRectF(230, kHeight - 241, 400 - 232, 238));
    for (const std::int32_t type : {WtOrderKinds::kCashRepay, WtOrderKinds::kSubscribe}) {
        // The same page is reopened, so an outline that was there has to go away with a type that
        // has no table.
        open(*page, type);
        EXPECT_TRUE(page->outlineFrame().isEmpty()) << type;
    }
    // Here the table counts as shown and there is still no outline, so the outline depends on more
    // than showType.
    EXPECT_TRUE(makePage(WtOrderKinds::kBuy, true)->outlineFrame().isEmpty());
}

TEST_F(OrderEntryLayoutTest, AHandedOverCodeIsQueriedWhenThePageAppears) {
    // Opened step by step rather than with makePage, since the code has to be handed over before
    // the page appears.
    ETradeWTView page(QRectF(0, 0, 400, kHeight), h.hub.get(), 1, false);
    h.hub->tradeType = WtOrderKinds::kBuy;
    page.cleanscreen();
    page.setNtag(WtOrderKinds::kBuy);
    page.setGpcodeText("600000", -1);
    // Handing the code over does not yet make it the current one; onviewWillAppear does that, so
    // the setter has to run before it.
    EXPECT_TRUE(page.m_strzqdm.empty());
    page.onviewWillAppear();
    EXPECT_EQ(page.m_strzqdm, "600000");
    page.DisableGpCode();
    EXPECT_TRUE(page.gpcodeText->isReadOnly());
    page.EnableGpCode();
    EXPECT_FALSE(page.gpcodeText->isReadOnly());
}

TEST_F(OrderEntryLayoutTest, ResizeMovesPanelsToTheTopButNotTheSubscriptionPanel) {
    auto page = makePage(WtOrderKinds::kCollateral);
    page->setFrame(QRectF(0, 0, 400, kHeight + 50));
    // With y counted from the bottom, a panel that stays at the top of a page 50 taller moves to y
    // = 50. The subscription panel stays at 0, so its top is then 50 below the page's.
    EXPECT_EQ(frameOf(page->panels.DBPHZView), QRectF(0, 50, 230, kHeight));
    EXPECT_EQ(frameOf(page->panels.XGSGView), QRectF(0, 0, 230, kHeight));
    // A control in a panel keeps its panel frame.
    EXPECT_EQ(page->gpcodeText->parentWidget(), page->panels.DBPHZView);
    // The frame is relative to the panel, whose height did not change, so the page's growth does
    // not enter it.
    EXPECT_EQ(frameOf(page->gpcodeText), QRectF(70, kHeight - 107, 70, 22));
}

TEST_F(OrderEntryLayoutTest, QuotationWayListsFollowTradeTypeAndKindOfCode) {
    struct Case {
        std::int32_t ntag;
        bool kcb, cyb;
        std::vector<std::string> sz, sh;
        // The market expected after the rebuild; 7 means that the planted value was left alone.
        std::int32_t setcode;
    };
    // The trade type goes before the kind of code: 28 with both flags set still has way 10 alone.
    // With an ordinary type, kcb widens the Shanghai list from three ways to six, and cyb adds 10
    // to the end of the Shenzhen one.
    const std::vector<Case> cases = {
        {0, false, false, {"0", "1", "2", "3", "4", "5"}, {"0", "4", "6"}, 7},
        {27, false, false, {"10"}, {"10"}, 1},
        {28, true, true, {"10"}, {"10"}, 1},
        {0, true, false, {"0", "1", "2", "3", "4", "5"}, {"0", "1", "2", "4", "6", "10"}, 1},
        {1, false, true, {"0", "1", "2", "3", "4", "5", "10"}, {"0", "4", "6"}, 0},
    };
    // One page serves the cases in turn, so entries left over from the case before would show as a
    // wrong list.
    ETradeWTView page(QRectF(0, 0, 400, kHeight), h.hub.get(), 1, false);
    for (const Case& c : cases) {
        page.setNtag(c.ntag);
        page.bkcbflag = c.kcb;
        page.bcybflag = c.cyb;
        // The rebuild sets 0 or 1 in these cases, so starting from 7 tells a market that was set
        // from one left untouched.
        page.m_setcode = 7;
        page.ReinitSjwtfs();
        EXPECT_EQ(page.m_nszsjwtfsdm, c.sz) << c.ntag;
        EXPECT_EQ(page.m_nshsjwtfsdm, c.sh) << c.ntag;
        EXPECT_EQ(page.m_szsjwtfsmc.size(), c.sz.size());
        EXPECT_EQ(page.m_shsjwtfsmc.size(), c.sh.size());
        EXPECT_EQ(page.m_setcode, c.setcode) << c.ntag;
    }
    // The last case has cyb set, so this is the name that goes with the added seventh Shenzhen
    // way, code 10.
    EXPECT_EQ(page.m_szsjwtfsmc.back(), "盘后定价委托");
}

TEST_F(OrderEntryLayoutTest, CodeFieldActsAtExactlySixDigits) {
    auto page = makePage(WtOrderKinds::kBuy);
    page->gppriceText->setText("9.99");
    // Five digits change nothing: the price stays and no code is taken. The sixth takes the code,
    // empties the price and marks the first query as due.
    type(*page, "60000");
    EXPECT_EQ(page->gppriceText->text(), "9.99");
    EXPECT_TRUE(page->m_strzqdm.empty());
    type(*page, "600000");
    EXPECT_EQ(page->m_strzqdm, "600000");
    EXPECT_TRUE(page->gppriceText->text().isEmpty());
    EXPECT_TRUE(page->m_bfirstqueryflag);
    // A seventh character, a letter or a point cannot be typed.
    page->gpcodeText->end(false);
    // insert() passes through the field's limits as a key press does, so the seventh character is
    // turned away and the six stay.
    page->gpcodeText->insert("1");
    EXPECT_EQ(page->codeText(), "600000");
    // Room is made first: at six characters a letter would be refused for length alone, which
    // would prove nothing about the characters allowed.
    page->gpcodeText->backspace();
    for (const char* refused : {"a", "."}) page->gpcodeText->insert(refused);
    EXPECT_EQ(page->codeText(), "60000");
}

// A price or amount keeps what was typed, decimals beyond the code's included: the order's
// check refuses them in words, never cutting them to another price.
TEST_F(OrderEntryLayoutTest, TypedAndFilledPricesKeepTheirDecimals) {
    // clear() and insert() edit the field under its validator as a user's typing does, while
    // setText() fills it from code. The decimals have to survive both ways.
    const auto typeInto = [](QLineEdit* field, const QString& text) {
        field->clear();
        field->insert(text);
    };
    auto page = makePage(WtOrderKinds::kBuy);
    struct Case {
        QString text;
        bool typed;
        QString kept;
    };
    const Case cases[] = {{"12.345", true, "12.345"}, {"12.3", true, "12.3"},    {"1234", true, "1234"},
                          {"0.000", true, "0.000"},   {"0.000", false, "0.000"}, {"12.345", false, "12.345"}};
    for (const Case& c : cases) {
        if (c.typed)
            typeInto(page->gppriceText, c.text);
        else
            page->gppriceText->setText(c.text);
        EXPECT_EQ(page->gppriceText->text(), c.kept) << c.text.toStdString() << (c.typed ? " typed" : " filled");
    }
    // The repayment panel has a price field of its own. The 5.5 set beforehand shows that typing
    // there does not reach the order price.
    page->gppriceText->setText("5.5");
    typeInto(page->panels.xjhkpriceText, "1.239");
    EXPECT_EQ(page->panels.xjhkpriceText->text(), "1.239");
    EXPECT_EQ(page->gppriceText->text(), "5.5");
    page->panels.xjhkpriceText->setText("1.239");
    EXPECT_EQ(page->panels.xjhkpriceText->text(), "1.239");
}

// What the layout for one trade type shows.
struct KindCase {
    std::int32_t type;
    bool fast;
    const char* panel;  // none: the main form
    // Null when a panel is named, as are the next two: the main form's texts are then not checked.
    const char* priceCaption;
    const char* maxCaption;
    const char* button;
    // Red button text marks the buy side, green the sell side. The flag also tells whether a funds
    // row is expected.
    bool red;
    // 215 with the funds row and 189 without it, a difference of one row of 26.
    double buttonY;  // from the top: H - y
    // Whether the table is left unhidden, which showType has to mirror as 1 or 0.
    bool table;
};

TEST_F(OrderEntryLayoutTest, LaysOutEveryTradeType) {
    // In the fast window the types tried keep to the main form with its table, even 8 and 24,
    // which use a panel in the pane. Type 2 reads 最大可买 there, against 最大可融 in the pane.
    const std::vector<KindCase> cases = {
        {0, false, nullptr, "买入价格:", "最大可买:", "买入下单", true, 215, true},
        {1, false, nullptr, "卖出价格:", "最大可卖:", "卖出下单", false, 189, true},
        {2, false, nullptr, "买入价格:", "最大可融:", "买入下单", true, 215, true},
        {3, false, nullptr, "卖出价格:", "最大可卖:", "卖出下单", false, 189, true},
        {8, false, "DBPHZView", nullptr, nullptr, nullptr, false, 0, true},
        {20, false, nullptr, "卖出价格:", "最大可卖:", "卖出下单", false, 189, true},
        {21, false, nullptr, "买入价格:", "最大可买:", "买入下单", true, 215, true},
        {22, false, "XJHKView", nullptr, nullptr, nullptr, false, 0, false},
        {23, false, "XQHQView", nullptr, nullptr, nullptr, false, 0, true},
        {24, false, "XGSGView", nullptr, nullptr, nullptr, false, 0, false},
        {27, false, nullptr, "买入价格:", "最大可买:", "买入下单", true, 215, true},
        {28, false, nullptr, "卖出价格:", "最大可卖:", "卖出下单", false, 189, true},
        {29, false, "HYZQView", nullptr, nullptr, nullptr, false, 0, false},
        {30, false, "HYZQView", nullptr, nullptr, nullptr, false, 0, false},
        {0, true, nullptr, "买入价格:", "最大可买:", "买入下单", true, 215, true},
        {1, true, nullptr, "卖出价格:", "最大可卖:", "卖出下单", false, 189, true},
        {2, true, nullptr, "买入价格:", "最大可买:", "买入下单", true, 215, true},
        {8, true, nullptr, "卖出价格:", "最大可卖:", "卖出下单", false, 189, true},
        {24, true, nullptr, "买入价格:", "最大可买:", "买入下单", true, 215, true},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + (c.fast ? " fast" : " pane"));
        // A fresh page for each case, so that controls moved or hidden for one type cannot pass
        // for the layout of another.
        auto page = makePage(c.type, c.fast);
        const double H = page->height();
        std::map<std::string, QWidget*> panels = {{"DBPHZView", page->panels.DBPHZView},
                                                  {"XQHQView", page->panels.XQHQView},
                                                  {"XJHKView", page->panels.XJHKView},
                                                  {"XGSGView", page->panels.XGSGView},
                                                  {"HYZQView", page->panels.HYZQView}};
        // The hidden panels are checked along with the shown one. With no panel named the left
        // side of && is already false, so all five have to be hidden, and the name is not compared
        // with a null pointer.
        for (const auto& [name, panel] : panels) EXPECT_EQ(!panel->isHidden(), c.panel && name == c.panel) << name;
        EXPECT_EQ(!page->myTableView->isHidden(), c.table);
        EXPECT_EQ(page->showType, c.table ? 1 : 0);
        // A panel takes shared controls out of the main form, so the form's parents, captions and
        // frames are checked only when no panel is named.
        if (!c.panel) {
            EXPECT_EQ(page->gpcodeText->parentWidget(), page.get());
            EXPECT_EQ(text(page->caption(567)), c.priceCaption);
            EXPECT_EQ(text(page->caption(569)), c.maxCaption);
            EXPECT_EQ(page->doneButton->text().toStdString(), c.button);
            const QColor colour = page->doneButton->palette().color(QPalette::ButtonText);
            EXPECT_EQ(colour, c.red ? QColor(255, 0, 0) : QColor(0, 160, 0));
            EXPECT_EQ(frameOf(page->doneButton), QRectF(140, H - c.buttonY, 70, 22));
            // The sell form has no funds row.
            EXPECT_EQ(frameOf(page->moneynumText).isEmpty(), !c.red);
            EXPECT_EQ(page->gpnumdwLabel->text(), "股");
        }
    }
}

// The buy form's order button answers a click anywhere on it, on a page where no code was
// looked up yet (the first after a login) and beside a repo's days line: the click on an empty
// form asks for the code.
TEST_F(OrderEntryLayoutTest, TheOrderButtonTakesClicksAllOverIt) {
    for (const bool daysShown : {false, true}) {
        SCOPED_TRACE(daysShown ? "days line shown" : "as built");
        // A new page without a code for both rounds, so that a click that gets through ends in the
        // alert asking for one.
        auto page = makePage(WtOrderKinds::kBuy);
        page->show();
        if (daysShown) {
            page->gztsLabel->setText(QStringLiteral("实际占款天数：1"));
            page->gztsLabel->show();
        }
        const QRect button = page->doneButton->geometry();
        // The centre, a point near the lower left corner and one near the right edge: a label
        // lying over part of the button would be missed by the centre alone.
        for (const QPoint at : {button.center(), QPoint(button.left() + 3, button.bottom() - 3),
                                QPoint(button.right() - 3, button.top() + 8)}) {
            // childAt gives the topmost visible child at the point, so a label covering the button
            // would be returned in its place.
            QWidget* hit = page->childAt(at);
            ASSERT_NE(hit, nullptr) << at.x() << "," << at.y();
            EXPECT_EQ(hit, page->doneButton) << hit->metaObject()->className() << " at " << at.x() << "," << at.y();
            const std::size_t before = h.alerts.shown().size();
            // The click goes to the widget that was hit, with the point turned from the page's
            // coordinates into that widget's own.
            QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(page.get(), at));
            // One more alert and no further one: the click has to reach the order handling once.
            ASSERT_EQ(h.alerts.shown().size(), before + 1) << at.x() << "," << at.y();
            EXPECT_EQ(h.alerts.shown().back().text, QStringLiteral("请输入股票代码"));
        }
    }
}

TEST_F(OrderEntryLayoutTest, PanelsTakeTheSharedControls) {
    auto page = makePage(WtOrderKinds::kSubscribe);
    // The account box and the code and quantity fields exist once per page and are reparented into
    // the panel of the open type, so their frames are read in that panel's coordinates.
    EXPECT_EQ(page->gddmCombobox->parentWidget(), page->panels.XGSGView);
    EXPECT_EQ(frameOf(page->gpnumText), QRectF(70, kHeight - 213, 120, 26));
    // The same page goes on to the next type, so this also checks that a control leaves the panel
    // it was in before.
    open(*page, WtOrderKinds::kExtendFinancing);
    EXPECT_EQ(page->gpnumText->parentWidget(), page->panels.HYZQView);
    EXPECT_EQ(frameOf(page->gpnumText), QRectF(70, kHeight - 31, 140, 22));
    open(*page, WtOrderKinds::kCashRepay);
    EXPECT_EQ(page->panels.xjhkpriceText->parentWidget(), page->panels.XJHKView);
    EXPECT_FALSE(page->panels.xjhkpriceText->isHidden());
    // Twice in a row moves the controls only once and back to the form afterwards.
    open(*page, WtOrderKinds::kCollateral);
    open(*page, WtOrderKinds::kCollateral);
    EXPECT_EQ(page->gpcodeText->parentWidget(), page->panels.DBPHZView);
    EXPECT_EQ(frameOf(page->gddmCombobox), QRectF(70, kHeight - 57, 140, 26));
    open(*page, WtOrderKinds::kBuy);
    EXPECT_EQ(page->gpcodeText->parentWidget(), page.get());
    EXPECT_FALSE(page->gpcodeText->isHidden());
    // The repayment field is put out of sight through its parent, so the parent is asked and not
    // the field.
    EXPECT_EQ(page->panels.xjhkpriceText->parentWidget()->isHidden(), true);
}

TEST_F(OrderEntryLayoutTest, CreditGuaranteeLineSitsUnderTheButton) {
    // Credit is switched on before the pages are built and opened, so they see it from the start.
    h.setCredit(true);
    // At height 285 the line lies at 285 - 247 = 38 for a buy and one row of 26 higher, at 64, for
    // a sell. At 250 a buy would come to 3 and is held at 5; at 230 a sell comes to 9 and stays
    // there.
    for (const auto& [type, height, y] : std::vector<std::tuple<std::int32_t, double, double>>{
             {0, 285, 285 - 247}, {1, 285, 285 - 221}, {0, 250, 5}, {1, 230, 9}}) {
        ETradeWTView page(QRectF(0, 0, 400, height), h.hub.get(), 1, false);
        open(page, type);
        EXPECT_EQ(page.m_wcdbbl->parentWidget(), &page);
        EXPECT_EQ(frameOf(page.m_wcdbbl), QRectF(2, y, 208, 22)) << type << " " << height;
    }
    // The credit assets request asks for the guarantee ratio.
    EXPECT_FALSE(sent(155).empty());
}

TEST_F(OrderEntryLayoutTest, ClearingKeepsAHandedOverPriceOnce) {
    auto page = makePage(WtOrderKinds::kBuy);
    // A price handed over this way survives one clearing: the first cleanscreen2 spares it, the
    // second empties it.
    page->setGppriceText("10.50");
    page->cleanscreen2();
    EXPECT_EQ(page->gppriceText->text(), "10.50");
    page->cleanscreen2();
    EXPECT_TRUE(page->gppriceText->text().isEmpty());

    auto after = makePage(WtOrderKinds::kAfterHoursBuy);
    after->cleanscreen();
    // After clearing, the box names the after-hours way while the way code is 0, so for this type
    // the code cannot be told from the title.
    EXPECT_EQ(ETradeWTView::comboTitle(after->bjfsCombobox), "盘后定价委托");
    EXPECT_EQ(after->m_nsjwtfsdm, 0);
}

TEST_F(OrderEntryLayoutTest, CaptionsFollowTheKindOfCode) {
    struct Case {
        std::int32_t type;
        bool hg, zyrk, zyck, kcb, sjwt;
        const char* price;
        const char* max;
        const char* num;
        const char* button;
        bool priceShown;
    };
    // With hg set, zyck turns a buy into 出库 and zyrk a sell into 入库; with neither, type 0 reads 融资
    // and type 1 融券. Without hg, a market way on a buy keeps its price row only when kcb is set,
    // and the row is then called 保护限价.
    const std::vector<Case> cases = {
        {0, false, false, false, true, true, "保护限价:", "最大可买:", "买入数量:", "买入下单", true},
        {0, false, false, false, false, true, "买入价格:", "最大可买:", "买入数量:", "买入下单", false},
        {0, true, false, true, false, false, "出库价格:", "最大可出:", "出库数量:", "出库下单", true},
        {1, true, true, false, false, false, "入库价格:", "最大可入:", "入库数量:", "入库下单", true},
        {0, true, false, false, false, false, "融资价格:", "最大可融:", "融资数量:", "融资下单", true},
        {1, true, false, false, false, false, "融券价格:", "最大可融:", "融券数量:", "融券下单", true},
        {2, false, false, false, false, false, "买入价格:", "最大可融:", "买入数量:", "买入下单", true},
    };
    for (const Case& c : cases) {
        auto page = makePage(c.type);
        // The flags are set on the page directly, so dealTitleS is checked without a code typed or
        // an answer received.
        page->m_bolhg = c.hg;
        page->m_bzyrk = c.zyrk;
        page->m_bzyck = c.zyck;
        page->bkcbflag = c.kcb;
        page->m_bsjwtflag = c.sjwt;
        page->dealTitleS();
        EXPECT_EQ(text(page->caption(567)), c.price);
        EXPECT_EQ(text(page->caption(569)), c.max);
        EXPECT_EQ(text(page->caption(570)), c.num);
        EXPECT_EQ(page->doneButton->text().toStdString(), c.button);
        EXPECT_EQ(!frameOf(page->gppriceText).isEmpty(), c.priceShown);
        // The price field and the market label share one row: when one has a frame, the other's is
        // empty.
        EXPECT_EQ(frameOf(page->xjwtLabel).isEmpty(), c.priceShown);
    }
}

TEST_F(OrderEntryLayoutTest, NamesShareholderAccountTypes) {
    // A number without a name gives an empty string: -1, and also 24 and 25, which lie between the
    // named 21 and 26.
    const std::vector<std::pair<std::int32_t, std::string>> cases = {
        {0, "深A"},        {1, "沪A"},     {3, "沪B"}, {14, "三板港"}, {21, "郑交所"}, {26, "中金所"},
        {39, "新三板B股"}, {41, "深港通"}, {24, ""},   {25, ""},       {-1, ""}};
    for (const auto& [type, name] : cases) EXPECT_EQ(ETradeWTView::GetGDTypeStr(type), name) << type;
}

TEST_F(OrderEntryLayoutTest, AppearingRegistersAndChoosesAnAccount) {
    ETradeWTView page(QRectF(0, 0, 400, kHeight), h.hub.get(), 1, false);
    // A stale place in the account list, so the 0 found afterwards has to come from the opening.
    page.ngdIndex = 5;
    open(page, WtOrderKinds::kBuy);
    EXPECT_GT(page.tradeindex, 0);
    EXPECT_EQ(page.ngdIndex, 0);
    ASSERT_TRUE(page.m_gdmx);
    EXPECT_EQ(h.hub->inputSave.gddm, "0012345678");
    const std::int32_t first = page.tradeindex;
    open(page, WtOrderKinds::kBuy);
    // A reopened page gets a new index, so code that matches answers by it has to read it again
    // after an opening.
    EXPECT_NE(page.tradeindex, first);
    page.RemoveObjs();
    // Removal brings back the -1 of a page not yet opened.
    EXPECT_EQ(page.tradeindex, -1);
}

TEST_F(OrderEntryLayoutTest, DirectionChangeReopensCollateralTransfer) {
    auto page = makePage(WtOrderKinds::kCollateral);
    page->HZFXChange();
    // The change is carried out by a single call to the opener, which is asked for type 8, the
    // collateral transfer, once more.
    ASSERT_EQ(opener.tradeCalls.size(), 1u);
    EXPECT_EQ(opener.tradeCalls[0].typeID, 6101);
    EXPECT_EQ(opener.tradeCalls[0].pareOne, 8);
    EXPECT_EQ(opener.tradeCalls[0].paraTwo, 1);
    EXPECT_EQ(opener.tradeCalls[0].setcode, -1);
}

}  // namespace
}  // namespace tradeviewstest
