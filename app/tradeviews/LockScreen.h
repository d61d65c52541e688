#pragma once
// The trading lock panel: it covers the trading pane while the client state's lock flag is
// on and unlocks for the trading password of the session. The entry is checked against the
// kept password's hash (or the new one of a change whose answer never came), never against a
// recovered clear text; an empty entry, or a session without a kept password, never unlocks.
// The fifth wrong entry in a row ends the trade session. Main thread only.

#include "tradeviews/LockScreenPanel.h"

#include "uikit/CustonTextField.h"
#include "uikit/getFocusDelegate.h"

#include <QString>
#include <cstdint>
#include <string>

class QLabel;
class QPushButton;

namespace etrade {

class LockScreen : public LockScreenPanel, public getFocusDelegate {
    Q_OBJECT
public:
    static constexpr int kPasswordTag = 1;
    // Wrong entries in a row that only count down; the next one ends the session.
    static constexpr std::int32_t kCountedTries = 4;
    static inline const QString kTips = QStringLiteral("交易界面已锁定，请输入交易密码解锁。");
    // While a change of the trading password is in doubt, both of its passwords unlock.
    static inline const QString kDoubtTips =
        QStringLiteral("交易界面已锁定，请输入交易密码解锁(密码修改结果未知,原密码和新密码均可解锁)。");

    LockScreen(const QRectF& frame, EGetData* theData, QWidget* parent = nullptr);

    // Installs both trading lock panels (this one and the collateral-transfer login panel)
    // in the main view's makers.
    static void install(MainViewPaneMakers& parts);

    QLabel* tipsLabel = nullptr;
    CustomSecureTextField* passwordText = nullptr;
    QPushButton* doneButton = nullptr;
    QPushButton* cancelButton = nullptr;
    QPushButton* closeButton = nullptr;
    // Wrong entries since the last right one.
    std::int32_t nerrornum = 0;

    void onviewWillAppear() override;
    // "确定": the unlock check.
    void doneButtonClick();
    // "取消": the trading pane is hidden, still locked.
    void cancelButtonClick();
    // "退出": asks, then ends the trade session.
    void closeButtonClick();
    // The follow-up of the panel's alerts: only "确定" acts; tag 0 ends the session, any
    // other tag moves the focus 0.1 seconds later.
    void handleResult(bool confirmed, std::int32_t tag);
    // "1" puts the focus back into the password field.
    void dealErrorFocus(const std::string& text);

    // Return in the password field acts as "确定".
    void getEnter(int tag) override;

protected:
    bool wanted() const override;
    QRect areaIn(const QSize& host) const override { return QRect(QPoint(0, 0), host); }
    void layoutControls() override;

private:
    bool entryUnlocks() const;
    bool linkLoggedIn() const;
    // The link was logged in when a box opened (`linkWasIn`) and is not now.
    bool endedUnderTheBox(bool linkWasIn) const;
};

}  // namespace etrade
