#pragma once
// The settings window's controller: puts the settings view into the window it is given
// and refills it each time the sheet is shown. In its two notice modes it shows the
// confirmation view instead, titled "合约展期客户须知" or "公告", and closing the window
// ends the modal run the caller started.

#include "shell/ShellWindows.h"

#include "records/ZqsqConfirm.h"

#include <QPointer>

#include <memory>

class QEventLoop;

namespace etrade {

class EGetData;
class EUSysConfig;
class ShellWindow;
class ZqsqConfirmView;
class showBodyDelegate;

class SysConfigWindowController final : public SheetWindowControl {
public:
    SysConfigWindowController(ShellWindow* window, EGetData* eGetData);
    ~SysConfigWindowController() override;

    // The notice modes, without a data hub: the contract-extension notice and the notice.
    static std::unique_ptr<SysConfigWindowController> initWithMyWindow2(ShellWindow* window);
    static std::unique_ptr<SysConfigWindowController> initWithMyWindow3(ShellWindow* window);

    void setShowDelegate(showBodyDelegate* delegate) override;
    void refreshContent() override;

    EUSysConfig* mainView() const;
    ZqsqConfirmView* mainView2() const;
    EGetData* mainGetdata() const { return mainGetdata_; }

    // Shows the window in front, application-modal, and returns once it has closed. The
    // caller sets m_bmodalflag first.
    void runModal();
    // The window closes: ends the modal run when m_bmodalflag is set, then clears the flag.
    void windowWillClose();

    bool m_bmodalflag = false;

private:
    // What the confirmation view closes: the controller's window.
    class NoticeWindow final : public ZqsqConfirm::Window {
    public:
        explicit NoticeWindow(QPointer<ShellWindow>& window) : window_(window) {}
        void close() override;

    private:
        QPointer<ShellWindow>& window_;
    };

    explicit SysConfigWindowController(ShellWindow* window);
    static std::unique_ptr<SysConfigWindowController> notice(ShellWindow* window, const char* title);

    QPointer<ShellWindow> window_;
    EGetData* mainGetdata_ = nullptr;
    QPointer<EUSysConfig> mainView_;
    QPointer<ZqsqConfirmView> mainView2_;
    NoticeWindow noticeWindow_{window_};
    QPointer<QEventLoop> loop_;
};

}  // namespace etrade
