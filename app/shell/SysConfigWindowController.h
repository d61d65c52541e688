#pragma once
// The settings window's controller: puts the settings view into the window it is given
// and refills it each time the sheet is shown.

#include "shell/ShellWindows.h"

#include <QPointer>

namespace etrade {

class EGetData;
class EUSysConfig;
class ShellWindow;
class showBodyDelegate;

class SysConfigWindowController final : public SheetWindowControl {
public:
    SysConfigWindowController(ShellWindow* window, EGetData* eGetData);
    ~SysConfigWindowController() override;

    void setShowDelegate(showBodyDelegate* delegate) override;
    void refreshContent() override;

    EUSysConfig* mainView() const;
    EGetData* mainGetdata() const { return mainGetdata_; }

private:
    QPointer<ShellWindow> window_;
    EGetData* mainGetdata_ = nullptr;
    QPointer<EUSysConfig> mainView_;
};

}  // namespace etrade
