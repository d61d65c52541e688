/*
 * Places the order page's controls and words them for the kind of order, the side and the busy
 * state. One set of controls serves every kind: dealBorS first gathers them in a hidden holder,
 * then hands them either to the page or to one side panel, and whatever is not handed on stays out
 * of sight. Coordinates start at the bottom left, so rows are written as the height less an offset
 * and must be placed again after each resize. dealTitleS later rewords the captions for repo and
 * market orders, and the busy title of the order button outlasts any of this until stopanimate.
 */
#include "tradeviews/ETradeWTView.h"

#include "tradeviews/PaletteColours.h"
#include "tradeviews/WtControls.h"
#include "tradeviews/WtStepper.h"

#include "ui/BottomLeftFrame.h"
#include "uikit/CustonTextField.h"
#include "uikit/NSLabel.h"
#include "uikit/myTableView2.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

namespace etrade {
namespace {

// Offsets here are measured from the page's top edge and would be wrong inside a panel of another
// height, so a control that is not on the page is left alone.
void placeIfOn(const ETradeWTView& page, QWidget* control, double x, double y, double w, double h) {
    if (page.onPage(control)) WtControls::place(control, x, y, w, h);
}

}  // namespace

// Marks the page busy and locks the order button. The flag is set even when there is no button
// yet, so titleOrderButton can still rely on it.
void ETradeWTView::startanimate() {
    m_bbusy = true;
    if (!doneButton) return;
    const std::string shown = doneButton->text().toStdString();
    // A second start while already busy must not save the sending title as the idle one, or
    // stopanimate would put that back for good.
    if (shown != kSendingTitle) idleTitle_ = shown;
    doneButton->setText(QString::fromUtf8(kSendingTitle));
    // Disabled with the keys, the button hands them to the window's next control, which may
    // be the list beside the form, where a digit opens the search: noted for the answer's box.
    const bool hadKeys = window()->focusWidget() == doneButton;
    doneButton->setEnabled(false);
    if (!hadKeys) return;
    keysHanded_ = true;
    handedKeysTo_ = window()->focusWidget();
}

// The saved title returns only if the button still shows the sending one; any other title was set
// meanwhile and is kept.
void ETradeWTView::stopanimate() {
    m_bbusy = false;
    if (!doneButton) return;
    // A layout while the order was out kept the title of the new kind for now (titleOrderButton).
    if (doneButton->text().toStdString() == kSendingTitle) doneButton->setText(QString::fromStdString(idleTitle_));
    doneButton->setEnabled(true);
}

// The title and colour go on first, because the colour must hold while busy too. The new title
// then waits in idleTitle_ and the sending text goes back on top.
void ETradeWTView::titleOrderButton(const std::string& title, const QColor& colour) {
    WtControls::setButtonTitle(doneButton, title, colour);
    if (!m_bbusy) return;
    // The page shown again with its order out: the button goes on saying so.
    idleTitle_ = title;
    doneButton->setText(QString::fromUtf8(kSendingTitle));
}

void ETradeWTView::setFrame(const QRectF& frame) {
    platform::ui::BottomLeftFrame::place(this, frame);
    viewRect = frame;
    // Called directly because Qt sends no resize event when the size is unchanged, while the
    // layout is still wanted. The handler never reads the event, so null will do.
    resizeEvent(nullptr);
}

void ETradeWTView::resizeEvent(QResizeEvent*) {
    const double H = height();
    viewRect.setSize(size());
    dealBarView();
    for (QWidget* panel : {panels.DBPHZView, panels.XJHKView, panels.XQHQView, panels.HYZQView}) {
        // Each panel keeps its size and hangs from the top edge: a panel 180 high on a page 400
        // high gets y = 220, which puts its top at 400.
        const QRectF f = WtControls::frameOf(panel);
        WtControls::place(panel, 0, H - f.height(), f.width(), f.height());
    }
    // Comes after dealBarView, whose fixed rows are the buying layout; dealBorS then moves them
    // for the actual kind and side.
    dealBorS();
    update();
    model_->reload();
}

void ETradeWTView::dealBarView() {
    const double H = height();
    const double W = width();
    // Caption rows are 26 apart, the first at H - 35. Index 3, the price, lands at H - 113 and
    // index 4, the funds, at H - 139, the same places dealBorS uses for a buy, so the two must be
    // changed together.
    for (int i = 0; i < kCaptionCount; ++i)
        if (QLabel* label = caption(kCaptionTag + i))
            WtControls::place(label, leftBlankWidth, H - 26 * (i + 1) - 9, 70, 26);
    placeIfOn(*this, gddmCombobox, 70, H - 31, 140, 26);
    placeIfOn(*this, gpcodeText, 70, H - 55, 70, 22);
    placeIfOn(*this, gpnameLabel, 140, H - 57, 70, 26);
    placeIfOn(*this, bjfsCombobox, 70, H - 83, 140, 26);
    placeIfOn(*this, gppriceText, 70, H - 109, 120, 22);
    placeIfOn(*this, priceStepper, 190, H - 109, 20, 22);
    if (QLabel* unit = caption(kUnitTag)) placeIfOn(*this, unit, 210, H - 113, 20, 26);
    placeIfOn(*this, moneynumText, 70, H - 135, 140, 22);
    placeIfOn(*this, maxbuysellLabel, 70, H - 161, 100, 22);
    placeIfOn(*this, allnumButton, 170, H - 161, 40, 22);
    placeIfOn(*this, gpnumdwLabel, 210, H - 165, 20, 26);
    placeIfOn(*this, gpnumText, 70, H - 187, 120, 26);
    placeIfOn(*this, numStepper, 190, H - 187, 20, 22);
    placeIfOn(*this, gpnumdwLabel2, 210, H - 191, 20, 26);
    placeIfOn(*this, doneButton, 140, H - 213, 70, 22);
    // At W = 400 the table is 166 wide; less 105 for the first two columns, 61 remain for the
    // volumes. From W = 414 on they have their full 75, and at 339 or less they shrink to nothing.
    WtControls::place(myTableView, 232, H - 247, W - 234, 242);
    // The pane leaves the table less than the three columns' width: the volumes take what
    // is left rather than being cut off.
    myTableView->setColumnWidth(2, static_cast<int>(std::clamp(W - 234 - 105, 0.0, 75.0)));
}

// Moves a control to a new holder and gives it the same frame numbers there. A control already in
// place is left untouched, which spares it the hiding and showing that would cost it the keys.
void ETradeWTView::adopt(QWidget* holder, QWidget* control) {
    if (control->parentWidget() == holder) return;
    control->setParent(holder);
    // A control moved between views comes back hidden; one placed with an empty frame
    // stays hidden until it gets a size. Its frame now counts in the new holder.
    if (!platform::ui::BottomLeftFrame::hiddenByFrame(control) && holder != aside_) control->show();
    if (const auto frame = platform::ui::BottomLeftFrame::frameOf(control))
        platform::ui::BottomLeftFrame::place(control, *frame);
}

// Gathers every shared control before a layout hands them out again. Without this, a control the
// new kind has no use for would stay visible in the panel of the previous kind.
void ETradeWTView::takeSharedControls() {
    for (QWidget* c : std::initializer_list<QWidget*>{
             gddmCombobox, gpcodeText, numStepper, moneynumText, maxbuysellLabel, allnumButton, gpnumdwLabel, gpnumText,
             gpnumdwLabel2, gpnameLabel, bjfsCombobox, panels.xjhkpriceText, panels.xjhkpriceStepper, gppriceText,
             priceStepper, xjwtLabel, m_wcdbbl})
        adopt(aside_, c);
}

// Lays the page out for the current kind and side. Gathering comes first, then either one side
// panel takes over completely or the page takes the controls back, hides all panels and places the
// rows itself.
void ETradeWTView::dealBorS() {
    const double H = height();
    const std::int32_t T = hubTradeType();
    WtControls::setTitle(gpnumdwLabel, "股");
    takeSharedControls();
    // Placed while still in the holder: adopt carries the frame along, so these are the defaults
    // wherever the controls go next.
    WtControls::place(gpcodeText, 70, H - 55, 70, 22);
    WtControls::place(gddmCombobox, 70, H - 31, 140, 26);
    const bool panelKind = T == WtOrderKinds::kCollateral || T == WtOrderKinds::kCashRepay ||
        T == WtOrderKinds::kReturnSecurities || T == WtOrderKinds::kSubscribe || T == WtOrderKinds::kExtendFinancing ||
        T == WtOrderKinds::kExtendShort;
    // The fast order window has no side panels; there these kinds use the page's own rows further
    // down.
    if (!m_bsdmmgnflag && panelKind) {
        layoutSidePanel(T);
        return;
    }
    for (QWidget* c : std::initializer_list<QWidget*>{
             gddmCombobox, gpcodeText, numStepper, moneynumText, maxbuysellLabel, allnumButton, gpnumdwLabel, gpnumText,
             gpnumdwLabel2, gpnameLabel, bjfsCombobox, gppriceText, priceStepper, xjwtLabel})
        adopt(this, c);
    // The ratio label joins the page for credit logins outside the fast window; otherwise it stays
    // in the holder, unseen.
    if (creditLogin() && !m_bsdmmgnflag) adopt(this, m_wcdbbl);
    for (QWidget* panel : panels.all()) panel->hide();
    myTableView->show();
    showType = 1;

    // These three kinds get this far only in the fast order window. Returning securities and
    // repaying cash have no price side and end here, while collateral goes on to the buy or sell
    // rows.
    if (T == WtOrderKinds::kCollateral) {
        WtControls::place(gpcodeText, 70, H - 55, 70, 22);
        WtControls::place(gddmCombobox, 70, H - 31, 140, 26);
        WtControls::place(gpnameLabel, 140, H - 57, 70, 26);
    } else if (T == WtOrderKinds::kReturnSecurities) {
        WtControls::place(maxbuysellLabel, 70, H - 133, 100, 22);
        WtControls::place(allnumButton, 170, H - 133, 40, 22);
        WtControls::place(gpnumdwLabel, 210, H - 139, 20, 26);
        WtControls::place(gpnumText, 70, H - 161, 120, 26);
        WtControls::place(numStepper, 190, H - 159, 20, 22);
        WtControls::place(gpnumdwLabel2, 210, H - 165, 20, 26);
        return;
    } else if (T == WtOrderKinds::kCashRepay) {
        WtControls::place(panels.xjhkpriceText, 70, H - 109, 120, 22);
        WtControls::place(panels.xjhkpriceStepper, 190, H - 109, 20, 22);
        return;
    }

    const double lbw = leftBlankWidth;
    const bool buy = IsBuyGn();
    const QColor colour = sideColour();
    QLabel* priceCaption = caption(kCaptionTag + 3);
    WtControls::setTextColor(priceCaption, colour);
    WtControls::setTitle(priceCaption, buy ? "买入价格:" : "卖出价格:");
    WtControls::place(priceCaption, lbw, H - 113, 70, 26);
    QLabel* fundsCaption = caption(kCaptionTag + 4);
    QLabel* maxCaption = caption(kCaptionTag + 5);
    QLabel* numCaption = caption(kCaptionTag + 6);
    WtControls::setTextColor(numCaption, colour);
    double buttonY = 0;
    if (buy) {
        WtControls::place(fundsCaption, lbw, H - 139, 70, 26);
        WtControls::place(moneynumText, 70, H - 135, 140, 22);
        WtControls::setTitle(maxCaption, "最大可买:");
        WtControls::place(maxCaption, lbw, H - 165, 70, 26);
        WtControls::place(maxbuysellLabel, 70, H - 161, 100, 22);
        WtControls::place(allnumButton, 170, H - 161, 40, 22);
        WtControls::place(gpnumdwLabel, 210, H - 165, 20, 26);
        WtControls::setTitle(numCaption, "买入数量:");
        WtControls::place(numCaption, lbw, H - 191, 70, 26);
        WtControls::place(gpnumText, 70, H - 187, 120, 22);
        WtControls::place(numStepper, 190, H - 187, 20, 22);
        WtControls::place(gpnumdwLabel2, 210, H - 191, 20, 26);
        titleOrderButton("买入下单", colour);
        buttonY = H - 215;
    } else {
        // An empty frame hides the funds row, which selling does not need, and every row below
        // moves up by 26: the maximum's caption from H - 165 to H - 139, the button from H - 215
        // to H - 189.
        WtControls::place(fundsCaption, 0, 0, 0, 0);
        WtControls::place(moneynumText, 0, 0, 0, 0);
        WtControls::setTitle(maxCaption, "最大可卖:");
        WtControls::place(maxCaption, lbw, H - 139, 70, 26);
        WtControls::place(maxbuysellLabel, 70, H - 135, 100, 22);
        WtControls::place(allnumButton, 170, H - 135, 40, 22);
        WtControls::place(gpnumdwLabel, 210, H - 139, 20, 26);
        WtControls::setTitle(numCaption, "卖出数量:");
        WtControls::place(numCaption, lbw, H - 165, 70, 26);
        WtControls::place(gpnumText, 70, H - 161, 120, 22);
        WtControls::place(numStepper, 190, H - 161, 20, 22);
        WtControls::place(gpnumdwLabel2, 210, H - 165, 20, 26);
        titleOrderButton("卖出下单", colour);
        buttonY = H - 189;
    }
    WtControls::place(doneButton, 140, buttonY, 70, 22);
    // Comes after the side's wording, which would overwrite it. dealTitleS repeats the same
    // exception.
    if (!m_bsdmmgnflag && T == WtOrderKinds::kMarginBuy) WtControls::setTitle(maxCaption, "最大可融:");
    // The label sits 32 below the button but never under 5 from the bottom. On a page 240 high a
    // buy has the button at 25, giving -7 and so 5; a sell has it at 51, giving 19. Its right edge
    // is always 210.
    if (creditLogin()) WtControls::place(m_wcdbbl, lbw, std::max(5.0, buttonY - 32), 210 - lbw, 22);
}

// Fills one side panel and hides the rest. It relies on dealBorS having emptied the old panel, and
// each branch must set the shown panel, since it is used without a test at the end.
void ETradeWTView::layoutSidePanel(std::int32_t T) {
    const double H = height();
    QWidget* shown = nullptr;
    // The way list and the price field are not in this set, so panels filled through it never show
    // them.
    const auto moveIn = [this](QWidget* panel) {
        for (QWidget* c :
             std::initializer_list<QWidget*>{gddmCombobox, gpcodeText, numStepper, moneynumText, maxbuysellLabel,
                                             allnumButton, gpnumdwLabel, gpnumText, gpnumdwLabel2, gpnameLabel})
            adopt(panel, c);
    };
    if (T == WtOrderKinds::kCollateral) {
        shown = panels.DBPHZView;
        // Rows here count from the panel's own height, since the controls are now its children and
        // no longer the page's.
        const double h = WtControls::frameOf(shown).height();
        myTableView->show();
        showType = 1;
        moveIn(shown);
        WtControls::place(gddmCombobox, 70, h - 57, 140, 26);
        WtControls::place(gpcodeText, 70, h - 107, 70, 22);
        WtControls::place(gpnameLabel, 140, h - 109, 70, 26);
        WtControls::place(maxbuysellLabel, 70, h - 135, 100, 22);
        WtControls::place(allnumButton, 170, h - 135, 40, 22);
        WtControls::place(gpnumdwLabel, 210, h - 139, 20, 26);
        WtControls::place(gpnumText, 70, h - 161, 120, 22);
        WtControls::place(numStepper, 190, h - 161, 20, 22);
        WtControls::place(gpnumdwLabel2, 210, h - 165, 20, 26);
    } else if (T == WtOrderKinds::kReturnSecurities) {
        shown = panels.XQHQView;
        const double h = WtControls::frameOf(shown).height();
        myTableView->show();
        showType = 1;
        // The same controls as in moveIn except the funds field, which returning securities does
        // not use and which stays hidden in the holder.
        for (QWidget* c :
             std::initializer_list<QWidget*>{gddmCombobox, gpcodeText, gpnameLabel, maxbuysellLabel, allnumButton,
                                             gpnumdwLabel, gpnumText, numStepper, gpnumdwLabel2})
            adopt(shown, c);
        WtControls::place(gddmCombobox, 70, h - 31, 140, 26);
        WtControls::place(gpcodeText, 70, h - 55, 70, 22);
        WtControls::place(gpnameLabel, 140, h - 57, 70, 26);
        WtControls::place(maxbuysellLabel, 70, h - 81, 100, 22);
        WtControls::place(allnumButton, 170, h - 81, 40, 22);
        WtControls::place(gpnumdwLabel, 210, h - 87, 20, 26);
        WtControls::place(gpnumText, 70, h - 109, 120, 26);
        WtControls::place(numStepper, 190, h - 107, 20, 22);
        WtControls::place(gpnumdwLabel2, 210, h - 113, 20, 26);
    } else if (T == WtOrderKinds::kCashRepay) {
        shown = panels.XJHKView;
        myTableView->hide();
        showType = 0;
        // No placing is needed: adopt sets these two again with the frames they already have.
        adopt(shown, panels.xjhkpriceText);
        adopt(shown, panels.xjhkpriceStepper);
        panels.xjhkpriceText->setFocus();
    } else if (T == WtOrderKinds::kExtendFinancing || T == WtOrderKinds::kExtendShort) {
        shown = panels.HYZQView;
        myTableView->hide();
        showType = 0;
        // The quantity field alone moves in, to take the days hyzqdoBuySell reads. With no stepper
        // beside it, it gets the full 140 of width.
        adopt(shown, gpnumText);
        WtControls::place(gpnumText, 70, H - 31, 140, 22);
    } else {
        // Subscription is what remains of the kinds dealBorS sends here. A kind added to its list
        // without a branch of its own would end up in this panel.
        shown = panels.XGSGView;
        myTableView->hide();
        showType = 0;
        moveIn(shown);
        WtControls::place(gddmCombobox, 70, H - 31, 140, 26);
        WtControls::place(gpcodeText, 70, H - 55, 70, 22);
        WtControls::place(gpnameLabel, 140, H - 57, 70, 26);
        WtControls::place(moneynumText, 70, H - 159, 140, 22);
        WtControls::place(maxbuysellLabel, 70, H - 185, 100, 22);
        WtControls::place(allnumButton, 170, H - 185, 40, 22);
        WtControls::place(gpnumdwLabel, 210, H - 191, 20, 26);
        WtControls::place(gpnumText, 70, H - 213, 120, 26);
        WtControls::place(numStepper, 190, H - 211, 20, 22);
        WtControls::place(gpnumdwLabel2, 210, H - 217, 20, 26);
    }
    for (QWidget* panel : panels.all()) panel->setVisible(panel == shown);
    shown->raise();
}

// Undoes what dealTitleS does for a market order: the price field, stepper and unit return, and
// the label that stood in their place is hidden by an empty frame.
void ETradeWTView::restorePriceRow() {
    const double H = height();
    WtControls::place(gppriceText, 70, H - 109, 120, 22);
    WtControls::place(priceStepper, 190, H - 109, 20, 22);
    if (QLabel* unit = caption(kUnitTag)) WtControls::setTitle(unit, "元");
    WtControls::place(xjwtLabel, 0, 0, 0, 0);
}

// Red for buying and green for selling, as is usual on Chinese markets, fitted to the light or
// dark palette.
QColor ETradeWTView::sideColour() const {
    return onPalette(IsBuyGn() ? WtControls::red() : WtControls::green(), isDark());
}

// Changes colours alone, leaving words and frames as they are, so the repo and market wording from
// dealTitleS survives.
void ETradeWTView::recolourSideTexts() {
    const QColor colour = sideColour();
    for (const int tag : {kCaptionTag + 3, kCaptionTag + 6}) {
        if (QLabel* label = caption(tag)) WtControls::setTextColor(label, colour);
    }
    if (doneButton) WtControls::setTextColor(doneButton, colour);
}

// Words the captions and the button from the security's flags. The star market's protection price
// wins over the repo wording, and within repo the pledge flags choose between moving bonds and
// financing or lending. The frames are left alone apart from the price row.
void ETradeWTView::dealTitleS() {
    const double H = height();
    const bool buy = IsBuyGn();
    const QColor colour = sideColour();
    const bool repo = m_bolhg;
    const bool starMarket = bkcbflag && m_bsjwtflag;
    std::string price, max, num, button;
    if (buy) {
        price = starMarket ? "保护限价:" : repo ? (m_bzyck ? "出库价格:" : "融资价格:") : "买入价格:";
        max = repo ? (m_bzyck ? "最大可出:" : "最大可融:") : "最大可买:";
        // A margin buy shows what can be financed, whatever was chosen above, except in the fast
        // order window.
        if (!m_bsdmmgnflag && hubTradeType() == WtOrderKinds::kMarginBuy) max = "最大可融:";
        num = repo ? (m_bzyck ? "出库数量:" : "融资数量:") : "买入数量:";
        button = repo ? (m_bzyck ? "出库下单" : "融资下单") : "买入下单";
    } else {
        price = starMarket ? "保护限价:" : repo ? (m_bzyrk ? "入库价格:" : "融券价格:") : "卖出价格:";
        max = repo ? (m_bzyrk ? "最大可入:" : "最大可融:") : "最大可卖:";
        num = repo ? (m_bzyrk ? "入库数量:" : "融券数量:") : "卖出数量:";
        button = repo ? (m_bzyrk ? "入库下单" : "融券下单") : "卖出下单";
    }
    QLabel* priceCaption = caption(kCaptionTag + 3);
    WtControls::setTextColor(priceCaption, colour);
    WtControls::setTitle(priceCaption, price);
    WtControls::setTitle(caption(kCaptionTag + 5), max);
    QLabel* numCaption = caption(kCaptionTag + 6);
    WtControls::setTextColor(numCaption, colour);
    WtControls::setTitle(numCaption, num);
    titleOrderButton(button, colour);
    // A market order has no price to type, so its label takes over the row. With bkcbflag set the
    // field stays, because there the market order carries a protection price that must be entered.
    if (!m_bsjwtflag || bkcbflag) {
        restorePriceRow();
    } else {
        WtControls::place(gppriceText, 0, 0, 0, 0);
        WtControls::place(priceStepper, 0, 0, 0, 0);
        if (QLabel* unit = caption(kUnitTag)) WtControls::setTitle(unit, "");
        WtControls::place(xjwtLabel, 70, H - 109, 140, 22);
    }
}

}  // namespace etrade
