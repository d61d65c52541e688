/*
 * Builds five panels, for collateral transfer, return of securities, cash repayment, new-share
 * subscription and contract extension, and recolours them together. build() puts them all at the
 * page's origin, so they cover one another when shown at once. Positions are bottom-up, counted
 * down from the hooks' height in rows of 26. Clicks go out through the hooks, and the widgets
 * belong to the page through Qt's parent ownership.
 */
#include "tradeviews/WtSidePanels.h"

#include "tradeviews/WtControls.h"
#include "tradeviews/WtStepper.h"

#include "ui/Fonts.h"
#include "uikit/CustonTextField.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace etrade {
namespace {

constexpr int kPanelCaptionTag = 564;

// Filling its own background lets the panel cover what lies under it, and makes the Window colour
// set by recolour() visible.
QWidget* panelOf(QWidget* page, double width, double height) {
    auto* panel = new QWidget(page);
    panel->setAutoFillBackground(true);
    WtControls::place(panel, 0, 0, width, height);
    return panel;
}

void addCaptions(QWidget* panel, const WtSidePanelHooks& hooks, std::initializer_list<const char*> titles) {
    int i = 0;
    for (const char* title : titles) {
        QLabel* label = WtControls::caption(panel, title, kPanelCaptionTag + i);
        // The first row sits 35 below the top and each next one 26 lower: with a height of 300 the
        // captions start at 265, 239 and 213 from the bottom. The controls in build() follow the
        // same rows with small offsets.
        WtControls::place(label, hooks.leftBlankWidth, hooks.height - 26 * (i + 1) - 9, 70, 26);
        ++i;
    }
}

QPushButton* addButton(QWidget* panel, const WtSidePanelHooks& hooks, const char* title, double y) {
    QPushButton* button = WtControls::button(panel, title);
    WtControls::place(button, 140, y, 70, 22);
    // The hook is copied into the lambda, so the hooks need not outlive build(). With the panel as
    // context, the connection ends when the panel is destroyed.
    QObject::connect(button, &QPushButton::clicked, panel, [hook = hooks.orderClicked] {
        if (hook) hook();
    });
    return button;
}

QComboBox* addCombo(QWidget* panel, int tag, const std::vector<std::string>& items, const std::string& title) {
    QComboBox* box = WtControls::combo(panel, tag, title);
    for (const std::string& item : items) box->addItem(QString::fromStdString(item));
    const int at = box->findText(QString::fromStdString(title));
    // findText gives -1 for a title that is not among the items, which leaves no item selected.
    box->setCurrentIndex(at);
    return box;
}

QLabel* bigDisplay(QWidget* panel, const char* title) {
    QLabel* label = WtControls::display(panel, title);
    label->setAutoFillBackground(false);
    label->setFont(platform::ui::Fonts::systemFont(15));
    return label;
}

}  // namespace

void WtSidePanels::recolour(bool dark) const {
    const QColor colour = ground(dark);
    for (QWidget* panel : all()) {
        if (!panel) continue;
        // A changed copy of the panel's own palette is set back, so its other colours stay.
        QPalette p = panel->palette();
        p.setColor(QPalette::Window, colour);
        panel->setPalette(p);
    }
}

WtSidePanels WtSidePanelBuilder::build(QWidget* page, const WtSidePanelHooks& hooks,
                                       const std::vector<std::string>& hzfx, const std::vector<std::string>& bz) {
    WtSidePanels s;
    const double H0 = hooks.height;

    s.DBPHZView = panelOf(page, 230, H0);
    // Of these six rows only the first and the third get a control here, two rows of 26 apart: at
    // H0 - 31 and H0 - 83.
    addCaptions(s.DBPHZView, hooks, {"划转方向:", "信用股东:", "普通股东:", "证券代码:", "最大可划:", "划转数量:"});
    s.HZFXCombobox = addCombo(s.DBPHZView, 0, hzfx, "划入信用账户");
    WtControls::place(s.HZFXCombobox, 70, H0 - 31, 140, 26);
    s.PTgddmCombobox = addCombo(s.DBPHZView, 7, {}, "");
    WtControls::place(s.PTgddmCombobox, 70, H0 - 83, 140, 26);
    // The buttons are collected in build order: transfer, return, repayment, subscription,
    // extension. Moving a panel's block changes its button's index.
    s.buttons.push_back(addButton(s.DBPHZView, hooks, "下  单", H0 - 192));

    s.XQHQView = panelOf(page, 230, H0);
    addCaptions(s.XQHQView, hooks, {"股东代码:", "证券代码:", "最大可还:", "还券数量:"});
    s.buttons.push_back(addButton(s.XQHQView, hooks, "下  单", H0 - 133));

    s.XJHKView = panelOf(page, 230, H0);
    addCaptions(s.XJHKView, hooks, {"币    种:", "可用金额:", "需还款额:", "还款金额:"});
    s.BZCombobox = addCombo(s.XJHKView, 0, bz, "人民币");
    WtControls::place(s.BZCombobox, 70, H0 - 31, 140, 26);
    s.kyjeLabel = bigDisplay(s.XJHKView, "0.00");
    WtControls::place(s.kyjeLabel, 70, H0 - 57, 140, 26);
    s.xhkeLabel = WtControls::display(s.XJHKView);
    // Only 100 wide instead of 140, because the button beside it takes the stretch from 170 to
    // 210.
    WtControls::place(s.xhkeLabel, 70, H0 - 81, 100, 22);
    s.xhkeAllMoneyButton = WtControls::button(s.XJHKView, "全部");
    WtControls::place(s.xhkeAllMoneyButton, 170, H0 - 81, 40, 22);
    QObject::connect(s.xhkeAllMoneyButton, &QPushButton::clicked, s.XJHKView, [hook = hooks.repayAllClicked] {
        if (hook) hook();
    });
    WtControls::place(WtControls::caption(s.XJHKView, "元"), 210, H0 - 87, 20, 26);
    s.xjhkpriceText = WtControls::numberInput(s.XJHKView, 3, WtControls::kUncut, true, hooks.focus);
    WtControls::place(s.xjhkpriceText, 70, H0 - 107, 120, 22);
    s.xjhkpriceStepper = new WtStepper(s.XJHKView);
    s.xjhkpriceStepper->setValue(50);
    s.xjhkpriceStepper->setIncrement(1);
    s.xjhkpriceStepper->setAction(hooks.repayStepped);
    // The stepper closes up to the field: 120 of text from 70, then 20 of stepper from 190, which
    // fills the usual width of 140.
    WtControls::place(s.xjhkpriceStepper, 190, H0 - 107, 20, 22);
    WtControls::place(WtControls::caption(s.XJHKView, "元", 100), 210, H0 - 113, 20, 26);
    s.buttons.push_back(addButton(s.XJHKView, hooks, "确定", H0 - 133));

    s.XGSGView = panelOf(page, 230, H0);
    addCaptions(
        s.XGSGView, hooks,
        {"股东代码:", "新股代码:", "申购价格:", "申购下限:", "申购上限:", "可用资金:", "最大可申:", "申购数量:"});
    s.sgjgLabel = bigDisplay(s.XGSGView, "0");
    WtControls::place(s.sgjgLabel, 70, H0 - 83, 140, 26);
    s.sgxxLabel = WtControls::display(s.XGSGView);
    WtControls::place(s.sgxxLabel, 70, H0 - 107, 140, 22);
    s.sgsxLabel = WtControls::display(s.XGSGView);
    WtControls::place(s.sgsxLabel, 70, H0 - 133, 140, 22);
    s.buttons.push_back(addButton(s.XGSGView, hooks, "申  购", H0 - 237));

    s.HYZQView = panelOf(page, 225, H0);
    addCaptions(s.HYZQView, hooks, {"展期天数:"});
    s.buttons.push_back(addButton(s.HYZQView, hooks, "展期申请", H0 - 60));
    return s;
}

}  // namespace etrade
