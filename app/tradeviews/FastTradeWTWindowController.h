#pragma once
// The fast order window's controller: one order-entry page for a single order of a given
// code, in a small window the application delegate makes once and keeps for the run. The
// delegate opens it (showFastWT) and closes it (closeFastWT); the controller tells the
// delegate when the window closes, whoever closed it.

#include "tradeviews/BodyDelegate.h"

#include "shell/ShellWindows.h"

#include "uikit/WeakDelegate.h"

#include <QPointer>
#include <QRectF>
#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace etrade {

class EGetData;
class ETradeWTView;
class OperProcessDelegate;
class OperZOZDelegate;
class ShellWindow;
class showBodyDelegate;

class FastTradeWTWindowController final : public FastOrderControl, public BodyDelegate {
public:
    // The page's frame in the window's content (bottom-up).
    static constexpr double kPageWidth = 250, kPageHeight = 230;

    // Adopts the window and puts an order-entry page for the fast window in it.
    FastTradeWTWindowController(ShellWindow* window, EGetData* data);
    ~FastTradeWTWindowController() override;
    FastTradeWTWindowController(const FastTradeWTWindowController&) = delete;
    FastTradeWTWindowController& operator=(const FastTradeWTWindowController&) = delete;

    // The shell's maker of the fast order window's controller.
    static std::function<std::unique_ptr<FastOrderControl>(ShellWindow* window, EGetData* data)> maker();

    // ---- FastOrderControl: the delegate's calls, handed to the page ----
    void setShowDelegate(showBodyDelegate* delegate) override;
    void setOperProcessDelegate(OperProcessDelegate* delegate) override;
    void setWatchListDelegate(OperZOZDelegate* delegate) override;
    void cleanscreen() override;
    void setNtag(std::int32_t tag) override;
    void dealBorS() override;
    void ResetFrame() override;
    void setCodeText(const std::string& code) override;
    std::string codeText() const override;
    void EnableGpCode() override;
    void DisableGpCode() override;
    bool codeEditable() const override;
    void setPriceText(const std::string& price) override;
    std::string priceText() const override;
    void setM_bprePriceflag(bool preset) override;
    void onviewWillAppear() override;
    void sessionEnded() override;

    // The page's order was accepted: the trading pane's lists are read again.
    void OnWtSuccess() override;
    // The pane's lists are read again, as after an order that went through.
    void OnLateAnswerCame() override { OnWtSuccess(); }

    // The window is closing: the delegate ends the window's modal session.
    void windowWillClose();

    ETradeWTView* fastWTView() const;
    EGetData* mainGetdata() const { return mainGetdata_; }
    showBodyDelegate* showDelegate() const { return showDelegate_.get(); }

private:
    QPointer<ShellWindow> window_;
    EGetData* mainGetdata_;
    DelegateRef<showBodyDelegate> showDelegate_;
    QPointer<ETradeWTView> fastWTView_;
};

}  // namespace etrade
