#pragma once
// The password page: changes the trading or the fund password of the logged-in account.
// It checks the typed passwords (the current trading password against the one kept since
// the login), sends the change (request 13 or 127) and, once the trading password has
// changed, has the hub keep the new one in its protected form only, so that later
// requests, the trading lock and this page's own check use it. No password is logged.
// Main thread only.

#include "tradeviews/TimedOutRequests.h"
#include "tradeviews/TradePages.h"

#include "uikit/getFocusDelegate.h"

#include "foundation/NotificationCenter.h"
#include "foundation/Secret.h"

#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QComboBox;
class QLabel;
class QPushButton;

namespace etrade {

class CustomSecureTextField;
struct ParseRecv;

class ETradePasswordView : public PasswordPage, public getFocusDelegate {
    Q_OBJECT
public:
    static constexpr std::int32_t kTradePasswordIndex = 13;
    static constexpr std::int32_t kFundPasswordIndex = 127;
    // Field tags, also the focus tags of the alerts.
    static constexpr int kOldTag = 1;
    static constexpr int kNewTag = 2;
    static constexpr int kConfirmTag = 3;
    // The most characters a password takes.
    static constexpr int kMaxLength = 12;
    static inline const std::string kNotification = "Notification_PassChange";
    static inline const std::string kNotification1 = "Notification_PassChange1";

    ETradePasswordView(const QRectF& frame, EGetData* theData, QWidget* parent = nullptr);
    ~ETradePasswordView() override;

    QLabel* showTipsLabel = nullptr;
    QLabel* xzmmlxLabel = nullptr;
    QComboBox* xgmmxlComboBox = nullptr;
    QLabel* oldPasswordLabel = nullptr;
    CustomSecureTextField* oldPasswordText = nullptr;
    QLabel* newPasswordLabel = nullptr;
    CustomSecureTextField* newPasswordText = nullptr;
    QLabel* newPasswordConfirmLabel = nullptr;
    CustomSecureTextField* newPasswordConfirmText = nullptr;
    QPushButton* doneButton = nullptr;

    const QStringList& m_xgmmlxArr() const { return m_xgmmlxArr_; }
    const QStringList& m_xgmmlxArrDM() const { return m_xgmmlxArrDM_; }
    // 0 the trading password, 1 the fund password.
    std::int32_t nxgmmlx() const { return nxgmmlx_; }
    bool IsCanQueryOther() const { return !m_bbusy_; }

    void setFrame(const QRectF& frame);
    void dealOutLook();
    void onviewWillAppear() override;
    void cleanscreen() override;
    void disableAllText();
    void enableAllText();
    void startanimate();
    void stopanimate();
    void comboBoxSelectionDidChange(int index);
    void doneButtonClick();
    using PasswordPage::OnReceiveData;
    bool OnReceiveData(std::int32_t reqIndex, const std::shared_ptr<ParseRecv>& parser) override;
    // The answer of a change given up (its outcome told unknown): told as late news, and a
    // trading password in doubt is settled by it.
    bool OnLateAnswer(std::int32_t reqIndex, const std::shared_ptr<ParseRecv>& parser) override;
    void OnLateAnswerGone(std::int32_t reqIndex, std::uint64_t serial) override;
    void OnPassConfirm(const platform::Notification& notification);
    void OnPassConfirm1(const platform::Notification& notification);
    void handleResult(bool confirmed, std::int32_t tag);
    void dealErrorFocus(const std::string& text);

    void getEnter(int tag) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    // The captions follow the appearance.
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The checks of the change; false after the refusal was shown.
    bool doXGMM();
    // The request.
    void doXGMM1();
    void setCaptions(std::int32_t kind);
    void tell(const QString& text, std::int32_t tag);
    // Shows a change's late answer (see OnLateAnswer).
    void tellLate(std::int32_t reqIndex, const std::shared_ptr<ParseRecv>& parser);
    // The answer that ended the change out: unknown, a success or a refusal.
    void dealChangeAnswer(std::int32_t reqIndex, const ParseRecv& p);
    // The window index after an ending or a late answer (TimedOutRequests::settle).
    void settleIndexes();
    // The change going out now, of `reqIndex`, is written ahead (HubState::passwordChangesOut)
    // before it goes; struck off the hub's once it ended, true when it was there.
    void writeChangeAhead(std::int32_t reqIndex);
    bool strikeChangeOut();

    QRectF viewRect_;
    std::int32_t nxgmmlx_ = 0;
    QStringList m_xgmmlxArr_;
    QStringList m_xgmmlxArrDM_;
    bool m_bbusy_ = false;
    bool alertFlag_ = false;
    // The new trading password as sent: kept by the hub once the server has taken it, even
    // when the fields were emptied meanwhile (a change of kind while the answer is out).
    platform::Secret<std::string> sentPassword_;
    // The hash of the current password the change out was sent with (never the password).
    std::uint64_t sentCurrentMark_ = 0;
    // The change out, and those given up, for their late answers to name.
    TimedOutRequests timedOut_;
    // The change on the wire as written ahead; none otherwise. The page going with it out
    // leaves it with the hub: its answer will never reach anyone.
    std::optional<PasswordChangeOut> changeOut_;
    platform::ObserverToken observer_;
    platform::ObserverToken observer1_;
};

}  // namespace etrade
