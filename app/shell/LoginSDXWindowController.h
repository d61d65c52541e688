#pragma once
// The investor-suitability window: the risk evaluation questionnaire ("风险测评", the web
// application's page "sdx/fxcp.html") in a window of its own, 750 by 600, titled and
// closable. It reports exactly one outcome to its listener: "qorSDXCheckOK" when the page
// reports its completion, "qorSDXCheckErr" when the user closes the window and confirms
// with "关闭" in the sheet that asks first. Closing ends the opener's modal session.
//
// The window owns the controller and the page host: both go with the window once it has
// closed, so the opener keeps no reference. Main thread only.

#include "shell/QorVCProtocol1.h"
#include "shell/ShellWindow.h"

#include "uikit/WeakDelegate.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>

namespace etrade {

class EGetData;
class QorWebViewController;
class qorMacAppDelegate;

class LoginSDXWindowController final : public QObject, public QorVCProtocol1 {
    Q_OBJECT
public:
    static constexpr int kWidth = 750;
    static constexpr int kHeight = 600;
    static inline const std::string kPage = "sdx/fxcp.html";
    static inline const std::string kCheckOK = "qorSDXCheckOK";
    static inline const std::string kCheckErr = "qorSDXCheckErr";

    // initWithMyWindow: builds the window over the main screen's frame (all zero without a
    // screen), titled "风险测评", and brings it to the front centred on the screen. The page
    // lies in the web application unpacked into the user's Caches folder (or `cachesFolder`);
    // its store and file transfers are the application delegate's, none without one.
    static LoginSDXWindowController* initWithMyWindow(EGetData* hub, const QRect& screen);
    static LoginSDXWindowController* initWithMyWindow(EGetData* hub, const QRect& screen,
                                                      qorMacAppDelegate* appdelegate,
                                                      const std::filesystem::path& cachesFolder);

    ShellWindow* window() const { return mainWindow_; }
    EGetData* mainGetdata() const { return mainGetdata_; }
    // The questionnaire page's host, the window's content.
    QorWebViewController* fxcpvc() const { return fxcpvc_; }
    // The page host's report; only "qorSDXCheckOK" decides anything.
    void OnPushVC(const std::map<std::string, std::string>& message) override;
    // Window delegate: true closes; else the closing sheet is shown and the window stays.
    bool windowShouldClose();
    void windowWillClose();
    // The closing sheet while it is open, else null.
    QMessageBox* closingSheet() const { return sheet_; }

    bool m_checkok = false;
    // Ends the application-modal session the opener began for the window.
    std::function<void()> sessionCode;
    QorVCProtocol1* vcdelegate() const { return vcdelegate_.get(); }
    void setVcdelegate(QorVCProtocol1* listener) { vcdelegate_ = listener; }

private:
    LoginSDXWindowController(EGetData* hub, ShellWindow* window);
    void initPara(const QRect& screen, qorMacAppDelegate* appdelegate, const std::filesystem::path& cachesFolder);
    void report(const std::string& outcome);
    void onSheetEnded(bool close);

    EGetData* mainGetdata_ = nullptr;
    QPointer<ShellWindow> mainWindow_;
    QPointer<QMessageBox> sheet_;
    QorWebViewController* fxcpvc_ = nullptr;
    DelegateRef<QorVCProtocol1> vcdelegate_;
};

}  // namespace etrade
