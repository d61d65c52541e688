#pragma once
// The system status window's controller: puts the status pane into the window it is given
// and reloads its table each time the sheet is shown.

#include "shell/ShellWindows.h"

#include <QPointer>

namespace etrade {

class EGetData;
class EUSysStat;
class ShellWindow;
class showBodyDelegate;

class SysStatWindowController final : public SheetWindowControl {
public:
    SysStatWindowController(ShellWindow* window, EGetData* eGetData);
    ~SysStatWindowController() override;

    void setShowDelegate(showBodyDelegate* delegate) override;
    void refreshContent() override;

    EUSysStat* mainView() const;
    EGetData* mainGetdata() const { return mainGetdata_; }

private:
    QPointer<ShellWindow> window_;
    EGetData* mainGetdata_ = nullptr;
    QPointer<EUSysStat> mainView_;
};

}  // namespace etrade
