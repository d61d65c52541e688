#pragma once
// The collateral-transfer login panel: before the first collateral transfer of a credit
// login it asks for the ordinary account's fund account and password, sends the check
// (request 125) and, on success, keeps the ordinary account's holder accounts in the hub
// (gddmDBPHZ) and gives the page body back. It covers the body right of the function tree
// while the client state's flag m_DBPHZblocking is on.
//
// The fund account takes digits only; the password goes straight into the hub's protected
// store (never a plain field of a record, never logged) and is wiped at the trade logout.
// Main thread only.

#include "tradeviews/LockScreenPanel.h"

#include "uikit/CustonTextField.h"
#include "uikit/getFocusDelegate.h"

#include "foundation/NotificationCenter.h"

#include <cstdint>
#include <string>

class QLabel;
class QPushButton;

namespace etrade {

class DBPHZLockScreen : public LockScreenPanel, public getFocusDelegate {
    Q_OBJECT
public:
    static constexpr int kAccountTag = 0;
    static constexpr int kPasswordTag = 1;
    // The function tree's width, left of the panel.
    static constexpr double kTreeWidth = 200;
    static inline const std::string kNotification = "Notification_DbpChange";

    // Registers with the trade connection's answer registry (tradeindex) and observes
    // kNotification on the default centre.
    DBPHZLockScreen(const QRectF& frame, EGetData* theData, QWidget* parent = nullptr);

    QLabel* nameLabel1 = nullptr;
    CustonTextField* ptGDDMText = nullptr;
    QLabel* nameLabel2 = nullptr;
    CustomSecureTextField* passwordText = nullptr;
    QPushButton* doneButton = nullptr;
    QLabel* hintLabel = nullptr;

    void onviewWillAppear() override;
    // "确定": stores the fund account and the protected password and sends the check.
    void doneButtonClick();
    using LockScreenPanel::OnReceiveData;
    bool OnReceiveData(std::int32_t reqIndex, const std::shared_ptr<ParseRecv>& parser) override;
    // Shows the notification's text.
    void OnDbpConfirm(const platform::Notification& notification);
    void handleResult(bool confirmed, std::int32_t tag);
    void dealErrorFocus(const std::string& text);
    void removeObservers() override { observer_.reset(); }

    // Return in the password field sends the check.
    void getEnter(int tag) override;

protected:
    bool wanted() const override;
    QRect areaIn(const QSize& host) const override;
    void layoutControls() override;

private:
    void takeHolders(const ParseRecv& answer);
    // While the check is out the button says so and takes no press.
    void setBusy(bool busy);
    // What a refusal tells: the server's text, or which request timed out.
    static std::string refusalText(const ParseRecv& answer);

    platform::ObserverToken observer_;
    // The hint label keeps the place it was given at creation.
    bool placedOnce_ = false;
    bool busy_ = false;
};

}  // namespace etrade
