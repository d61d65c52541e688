#pragma once
// The login view: the one view of the login window. The user chooses "独立行情" (quotes
// only: the quote start-up begins at once) or "行情交易" (quotes and trading: the account
// form, then "登 录"). The view fills its form from the broker configuration and the
// remembered logins, moves the keyboard focus through the form, shows one status line,
// follows the dark appearance and disables its controls while a start-up runs.
//
// The quote start-up (EULoginQuoteStart.cpp) brings the quote channel into use before the
// main window opens: host data, then the Shenzhen and Shanghai code lists (from the cache
// when their sizes match, else in pages of 500), then the version check. It is a chain of
// states each left by one answer, so no more than one request is ever outstanding; a
// failure enables the form again and nothing more is sent until the user starts again.
//
// The trade login (EULoginTrade.cpp) checks the form, connects to a trade site of the
// ordinary or credit list, runs the key handshake and sends the login; its answers
// (EULoginAnswers.cpp) store the remembered login and accounts, fetch the holder accounts
// unless today's are cached, and hand over to the quote start-up or the trading pane.
//
// Main thread only. The view holds the data hub and the application delegate without
// owning them; it tells the hub when it goes, so no search end reaches it afterwards, and
// leaves the trade answer registry.

#include "shell/CustomCellBackground.h"
#include "shell/QorVCProtocol1.h"
#include "shell/showBodyDelegate.h"

#include "uikit/CustonTextField.h"
#include "uikit/EUBase.h"
#include "uikit/WeakDelegate.h"
#include "uikit/customTextFieldFormatter.h"
#include "uikit/getFocusDelegate.h"

#include "trade/QorT2EEEx.h"
#include "trade/SSLDelegate.h"

#include "quote/asynclogindelegate.h"
#include "records/ConfigRecords.h"
#include "records/GpdmlInfo.h"
#include "records/JyConfig.h"
#include "records/LoginInfo.h"
#include "records/TradeSiteInfo.h"

#include "ui/Alert.h"
#include "ui/QtAppearance.h"

#include "foundation/Clock.h"
#include "foundation/NotificationCenter.h"

#include <QRectF>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;

namespace etrade {

class ETradeComm;
class LoginSDXWindowController;

class EULogin : public EUBase,
                public getFocusDelegate,
                public asynclogindelegate,
                public SSLDelegate,
                public QorVCProtocol1 {
    Q_OBJECT
public:
    // Tags of the form's controls, as the focus reports and the data source name them.
    static constexpr int kTagLoginMode = 1;
    static constexpr int kTagAccount = 2;
    static constexpr int kTagSecureMode = 3;
    static constexpr int kTagPassword = 4;
    static constexpr int kTagYz = 5;
    static constexpr int kTagAuthPass = 6;
    static constexpr int kTagBranch = 7;
    // The item role of an account row that holds the account alone, without its label.
    static constexpr int kAccountRole = Qt::UserRole + 1;
    static constexpr int kTagLogo = 1909;
    static constexpr int kTagModeCaption = 1910;
    static constexpr int kTagPasswordCaption = 1911;
    static constexpr int kTagSecureCaption = 1912;
    // Alert tags of the version check: a forced update ends the application, an offered
    // one goes on to the main window.
    static constexpr int kTagForcedUpdate = 10;
    static constexpr int kTagOfferedUpdate = 11;
    static constexpr int kCodePageSize = 500;
    static constexpr std::int16_t kStartupRequestIndex = 1;
    static constexpr int kAlertActionDelayMs = 100;
    // The account type (zhlx) a trade login goes out with when no login mode was chosen.
    static constexpr std::int32_t kAccountKindNone = 9;
    // Alert tags of the trade login: what gets the focus once the user confirmed.
    static constexpr int kTagAccountMissing = 0;
    static constexpr int kTagAccountLength = 1;
    static constexpr int kTagPasswordMissing = 2;
    static constexpr int kTagCodeMissing = 3;
    static constexpr int kTagCodeWrong = 4;
    static constexpr int kTagAuthMissing = 5;
    static constexpr int kTagNoNetworkOrSite = 6;
    static constexpr int kTagTimedOut = 7;
    static constexpr int kTagServerError = 8;
    // Notifications whose text the view shows, with the tags above.
    static inline const std::string kLGChange = "Notification_LGChange";
    static inline const std::string kLGChange1 = "Notification_LGChange1";
    static inline const std::string kLGChange2 = "Notification_LGChange2";
    // Offer the suitability questionnaire before the login completes: 3 only "开始评测", 4
    // also "稍后评测".
    static inline const std::string kLGChange3 = "Notification_LGChange3";
    static inline const std::string kLGChange4 = "Notification_LGChange4";
    // The account check (function 140) and the suitability check at login (function 322).
    static constexpr std::int32_t kAccountCheckIndex = 101;
    static constexpr std::int32_t kSuitabilityCheckIndex = 128;

    // Where the code lists of the last full download are kept between runs. The defaults
    // use the client state's cache; tests put their own in.
    struct CodeListCache {
        std::function<bool(GpdmlInfo& lists)> load;
        std::function<void(GpdmlInfo& lists)> save;
    };

    // `clock` gives the local time (status texts, the verification code's seed).
    EULogin(EGetData* theData, const QRectF& frame, std::shared_ptr<platform::SystemClock> clock = nullptr,
            QWidget* parent = nullptr);
    ~EULogin() override;

    // ---- Form ----
    // Refreshes the form before the window is shown.
    void onViewWillAppear();
    void darkModeChanged();
    bool isDarkMode() const;
    void InitLoginset();

    // Focus and Return reports of the account box and the text fields.
    void getFocus(int tag) override;
    void getEnter(int tag) override;

    // Data source of the four combo boxes, by tag.
    std::int32_t numberOfItemsInComboBox(int tag) const;
    std::optional<std::string> comboBoxObjectValueForItemAtIndex(int tag, std::int32_t index) const;
    // The user picked a row of the box with this tag.
    void comboBoxSelectionDidChange(int tag);
    void OnProcessAccount();

    void initTradePara();
    void initHQPara();
    void HandleButton();
    void enableAllButton();
    void disableAllbutton();
    bool IsCanQueryOther() const { return !m_bbusy; }
    void startanimate();
    void stopanimate();

    // ---- Trade login (EULoginTrade.cpp) ----
    // "登 录": starts a trade login unless the view is busy.
    void doneButtonClick();
    void doasynclogin();
    void xydoasynclogin();
    // Checks the form (the first fault shows its alert) and fills the login input.
    bool doLogin();
    void doasynclogin4();
    void DoAfterFindBest() override;
    void doasynclogin2();
    void StartLogin(bool ok) override;
    void doAfterLoginFailed();
    // The branch id the account number maps to; 0 when none.
    std::int32_t SetVirtualYybID();
    void initT2ee();
    QorT2EEEx* t2ee() const { return m_t2ee.get(); }

    // ---- Login answers (EULoginAnswers.cpp) ----
    bool OnReceiveData(std::int32_t reqIndex, const std::shared_ptr<ParseRecv>& parser) override;
    void dologinsuccess();
    // The view's notifications: the text is the notification's info (a std::string).
    void OnLgConfirm(const platform::Notification& note);
    void OnLgConfirm1(const platform::Notification& note);
    void OnLgConfirm2(const platform::Notification& note);
    // The investor-suitability window's outcome ("MSGTYPE").
    void OnPushVC(const std::map<std::string, std::string>& message) override;

    // ---- Further checks (EULoginChecks.cpp) ----
    void OnLgConfirm3(const platform::Notification& note);
    void OnLgConfirm4(const platform::Notification& note);
    // Opens the investor-suitability window, application-modal, with this view as listener.
    LoginSDXWindowController* openSuitabilityWindow();
    // The refused client's notice: 0 an outdated version, 1 a missing risk assessment; then
    // the form is idle and enabled again.
    void WOFALogin(std::int32_t kind);

    // ---- Buttons and alerts ----
    void cancelButtonClick();
    void txSetClick();
    void OnSaveZhClick() {}
    // Shows a message alert with a tag; its confirmation acts on the tag.
    void showAlert(const QString& text, int tag);
    void handleResult(platform::ui::AlertAnswer result, int tag);
    void dealErrorFocus(const std::string& tagText);

    // ---- Quote start-up ----
    void DoAfterFindHqBest() override;
    void getBaseInfo();
    void getSoftVerInfo();
    using EUBase::OnReceiveData;
    void OnReceiveData(std::int32_t reqid, std::int32_t funcId, const HqResultData& hqResult) override;

    // ---- State ----
    bool m_bLoginFlag = false;
    bool m_bbusy = false;
    std::int32_t m_nfirstindex = -1;
    std::int32_t m_ncurindex = -1;
    std::int32_t loginType = 0;
    bool initHQFlag = false;
    bool initJYFlag = false;
    bool alertFlag = false;
    bool bshowFlag = false;
    bool m_blogbgflag = false;
    std::int32_t nyybindex = 0;
    QRectF boxRect;
    std::optional<Yybs> m_pyyb;
    std::optional<LoginMode> m_ploginmode;
    std::optional<SecureMode> m_psecuremode;
    std::optional<LoginSet> m_ploginset;
    // The broker's web address in the update texts; empty names no address.
    std::string brokerWebAddress;
    CodeListCache codeListCache;

    showBodyDelegate* showDelegate() const { return showDelegate_.get(); }
    void setShowDelegate(showBodyDelegate* delegate) { showDelegate_ = delegate; }

    // ---- Controls (owned by the view through Qt's parent chain) ----
    QPushButton* hqButton = nullptr;
    QPushButton* txSetButton = nullptr;
    QLabel* loginTypeLabel = nullptr;
    QLabel* showTips = nullptr;
    QFrame* tradeBox = nullptr;
    QComboBox* zhlx_Combobox = nullptr;
    QComboBox* yyb_Combobox = nullptr;  // only with login modes and branches
    CustonComboBox* account_Combobox = nullptr;
    QComboBox* aqfs_Combobox = nullptr;
    QCheckBox* saveAccount = nullptr;
    CustomSecureTextField* password_Text = nullptr;
    CustonTextField* yz_Text = nullptr;
    CustonTextField* authpass_Text = nullptr;
    CustomCellBackground* m_yzmview = nullptr;
    QPushButton* doneButton = nullptr;
    QPushButton* cancelButton = nullptr;
    QPushButton* tradeButtonnew = nullptr;
    QLabel* logoView = nullptr;
    customTextFieldFormatter* formatter = nullptr;
    customTextFieldFormatter* formatter1 = nullptr;

    // The caption with one of the caption tags, or null.
    QLabel* captionWithTag(int tag) const;
    // The code or authentication field now in the box.
    QWidget* shownSecureField() const;
    // The status line's text.
    QString tips() const;

Q_SIGNALS:
    // The status line changed (each step of a start-up writes one).
    void tipsChanged(const QString& text);

protected:
    // Escape does what 取 消 does.
    void keyPressEvent(QKeyEvent* event) override;

private:
    // A configuration or answer text read as an integer: its leading number, truncated; 0
    // when it has none (EULoginQuoteStart.cpp).
    static std::int32_t textIntValue(const std::string& text);
    // Trade login helpers (EULoginTrade.cpp, EULoginAnswers.cpp).
    ETradeComm* tradeComm() const;
    TradeSiteInfo* tradeSites(bool credit) const;
    void startLogin(bool credit);
    // Runs a step of the trade login on the next pass of the loop, unless the attempt it
    // belongs to was cancelled by then.
    void nextLoginStep(void (EULogin::*step)());
    // After the handshake with the attempt's site failed on its link: the next site of the
    // list, each tried once per login; false when none is left or the failure was not the
    // site's link (a key refused, the proxy).
    bool walkOnToNextSite();
    void connectCurrentSite();
    // The controls stay disabled while the trade login waits, but "取 消" stays usable.
    void disableAllButCancel();
    // "取 消" while a trade login waits: the attempt ends here, and nothing of it (a late
    // answer, a time-out, the end of a site search) reaches the view afterwards.
    void cancelTradeLogin();
    void freshCode();
    void loginAbandoned();
    // The account as the user means it: what the account box holds, without a row's label.
    std::string accountText() const;
    void resetForm();
    void onLoginAnswer(const ParseRecv& answer);
    void onLoginFailed(const ParseRecv& answer);
    // What a refused login adds while the account's last trading password changes are in
    // doubt: how many passwords the broker may hold, which to try, and how many passwords
    // apart the account's refusals this run met (typing mistakes among them, for all it
    // knows). Empty otherwise.
    std::string passwordDoubtWords(const ParseRecv& refusal) const;
    // Says on the login window that the account ticked to be remembered was not, with the
    // remembered-login files whose saves failed.
    void tellUnremembered(const std::vector<std::string>& files);
    void onHolderAnswer(const ParseRecv& answer);
    void onAccountCheckAnswer(const ParseRecv& answer);
    void onSuitabilityCheckAnswer(const ParseRecv& answer);
    void askForSuitability(const QString& text, bool offerLater);
    void rememberLogin();
    void loadTradeParams(const std::optional<JyParamInfo>& configured);
    void postLGChange(const std::string& name, const std::string& text);
    void observeNotifications();

    // Form set-up and helpers (EULogin.cpp).
    const JyConfig* firstJyConfig() const;
    const LoginInfo* rememberedLogin() const;
    void buildControls();
    QLabel* makeCaption(const QString& text, int tag, const QRectF& frame);
    QPushButton* makeButton(const QString& text, const QRectF& frame, void (EULogin::*action)());
    QComboBox* makeCombo(int tag, const QRectF& frame, bool editable);
    CustonTextField* makeInputField(CustonTextField* field, int tag, const QRectF& frame);
    void placeInBox(QWidget* widget, const QRectF& frame);
    void placeModeButtons();
    void reloadComboItems(QComboBox* box, int tag);
    void setComboTitle(QComboBox* box, const std::string& text);
    std::optional<SecureMode> secureModeFor(std::int32_t ntype) const;
    void chooseSecureMode(const std::optional<SecureMode>& mode);
    void showSecureFields();
    void setTips(const QString& text);
    // A remembered login whose file is there but cannot be read leaves the account field
    // empty: the user hears why, once per login view.
    void tellUnreadableLogin();
    void setModeButtons(bool trade);
    void focusField(QWidget* field);
    std::vector<QWidget*> formControls() const;

    // Quote start-up (EULoginQuoteStart.cpp).
    void findHqSiteThenBaseInfo();
    bool sendStartupRequest(const Bytes& body);
    void requestNextCodePage();
    void onHostBaseData(const HqResultData& result);
    void onCodePage(const HqResultData& result);
    void finishCodeLists();
    void onVersion(const HqResultData& result);
    void quoteStartupFinished();
    void startupFailed(std::int32_t resultStat);
    // "取 消" while the start-up waits: the request is let go and the form is free again.
    void cancelQuoteStartup();
    // Every end of the start-up but its success: the form is free again, a trade login made
    // for it is logged out, and the status line says why.
    void quoteStartupEnded(const QString& text);
    // The last start-up request failed on a refused or dropped link, not on a silent server.
    bool startupLinkFailed();
    std::int32_t progressPercent() const;
    std::int32_t serverMinuteNow() const;

    std::shared_ptr<platform::SystemClock> clock_;
    DelegateRef<showBodyDelegate> showDelegate_;
    platform::ui::QtAppearance appearance_;
    QLabel* modeCaption_ = nullptr;
    QLabel* passwordCaption_ = nullptr;
    QLabel* secureCaption_ = nullptr;
    std::unique_ptr<QorT2EEEx> m_t2ee;
    std::vector<platform::ObserverToken> observers_;
    bool toldUnreadableLogin_ = false;
    // Set from "登 录" until the trade login ends (every end leaves the busy state).
    bool tradeLoginPending_ = false;
    // Counts cancelled attempts; a step scheduled for an earlier attempt does not run.
    std::uint64_t loginAttempt_ = 0;
    // What the handshake of the current site said when it failed; told once the login gives up.
    std::string handshakeFailure_;
    // Set while the quote start-up waits on its server, from its first request to its end.
    bool quoteStartupPending_ = false;
};

}  // namespace etrade
