#pragma once
// The five side panels of the order-entry page and their own controls. Each panel sits at
// the page's left edge; the page shows one at a time and moves its shared controls in.

#include <QColor>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;

namespace etrade {

class CustonTextField;
class WtStepper;
class getFocusDelegate;

struct WtSidePanels {
    QWidget* DBPHZView = nullptr;  // collateral transfer, 230 wide
    QComboBox* HZFXCombobox = nullptr;
    QComboBox* PTgddmCombobox = nullptr;

    QWidget* XQHQView = nullptr;  // return of securities, 230 wide

    QWidget* XJHKView = nullptr;  // cash repayment, 230 wide
    QComboBox* BZCombobox = nullptr;
    QLabel* kyjeLabel = nullptr;
    QLabel* xhkeLabel = nullptr;
    QPushButton* xhkeAllMoneyButton = nullptr;
    CustonTextField* xjhkpriceText = nullptr;
    WtStepper* xjhkpriceStepper = nullptr;

    QWidget* XGSGView = nullptr;  // new-share subscription, 230 wide
    QLabel* sgjgLabel = nullptr;
    QLabel* sgxxLabel = nullptr;
    QLabel* sgsxLabel = nullptr;

    QWidget* HYZQView = nullptr;  // contract extension, 225 wide

    // The order buttons of the panels, in panel order.
    std::vector<QPushButton*> buttons;

    std::vector<QWidget*> all() const { return {DBPHZView, XQHQView, XJHKView, XGSGView, HYZQView}; }
    // Panel backgrounds in the dark and the light appearance.
    void recolour(bool dark) const;
    static QColor ground(bool dark) { return dark ? QColor(104, 105, 106) : QColor(231, 231, 231); }
};

// What the panels need of the page that builds them.
struct WtSidePanelHooks {
    double height = 0;  // the page's height at creation
    double leftBlankWidth = 2;
    getFocusDelegate* focus = nullptr;  // of the repayment amount field
    std::function<void()> orderClicked;
    std::function<void()> repayAllClicked;
    std::function<void()> repayStepped;
};

class WtSidePanelBuilder {
public:
    // Builds the panels as children of `page`, in the order they stack.
    static WtSidePanels build(QWidget* page, const WtSidePanelHooks& hooks, const std::vector<std::string>& hzfx,
                              const std::vector<std::string>& bz);
};

}  // namespace etrade
