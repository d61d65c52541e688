#pragma once
// The bank page: moves money between the customer's bank account and fund account (kinds
// 10 in, 11 out), asks the bank balance (13) and moves funds between the customer's own
// fund accounts (14: collection into one account, or a transfer). It lays its form out by
// the kind and the passwords the chosen bank asks for, checks the input, confirms, sends
// the request through the hub and shows the answer. The typed passwords go to the request
// builder only: never kept, never logged. Main thread only.
//
// Files: the form (ETradeBankView.cpp), the requests and answers
// (ETradeBankViewRequests.cpp), the amount in capitals (ETradeBankViewCapitals.cpp).

#include "tradeviews/TimedOutRequests.h"
#include "tradeviews/TradePages.h"
#include "tradeviews/UnseenLateAnswers.h"

#include "records/Yhxxmx.h"
#include "uikit/getFocusDelegate.h"

#include "foundation/NotificationCenter.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace etrade {

class CustomSecureTextField;
class CustonTextField;
struct ParseRecv;

class ETradeBankView : public BankPage, public getFocusDelegate {
    Q_OBJECT
public:
    // Kinds.
    static constexpr std::int32_t kBankToFund = 10;
    static constexpr std::int32_t kFundToBank = 11;
    static constexpr std::int32_t kBalance = 13;
    static constexpr std::int32_t kOwnAccounts = 14;
    // Control tags.
    static constexpr int kDirectionTag = 1;
    static constexpr int kBankTag = 2;
    static constexpr int kCurrencyTag = 3;
    static constexpr int kFundPasswordTag = 4;
    static constexpr int kBankPasswordTag = 5;
    static constexpr int kAmountTag = 6;
    static constexpr int kOutAccountTag = 9;
    static constexpr int kInAccountTag = 10;
    // Request numbers.
    static constexpr std::int16_t kTransferIndex = 14;
    static constexpr std::int16_t kBalanceIndex = 16;
    static constexpr std::int16_t kCollectIndex = 117;
    static constexpr std::int16_t kOwnTransferIndex = 118;
    // nZJZZ: the own-account operation last chosen by its button.
    static constexpr std::int32_t kCollect = 11;
    static constexpr std::int32_t kOwnTransfer = 12;

    static inline const std::string kNotification = "Notification_BankChange";
    static inline const std::string kNotification1 = "Notification_BankChange1";
    static inline const std::string kNotification2 = "Notification_BankChange2";
    static inline const std::string kNotification3 = "Notification_BankChange3";

    ETradeBankView(const QRectF& frame, EGetData* theData, QWidget* parent = nullptr);
    ~ETradeBankView() override;

    QLabel* zzfsLabel = nullptr;
    QComboBox* zzfsComboBox = nullptr;
    QLabel* xzyhLabel = nullptr;
    QComboBox* xzyhComboBox = nullptr;
    QLabel* xzbzLabel = nullptr;
    QComboBox* xzbzComboBox = nullptr;
    QLabel* zczhLabel = nullptr;
    QComboBox* zczhComboBox = nullptr;
    QLabel* zrzhLabel = nullptr;
    QComboBox* zrzhComboBox = nullptr;
    QLabel* zjmmLabel = nullptr;
    CustomSecureTextField* zjmmText = nullptr;
    QLabel* yhmmLabel = nullptr;
    CustomSecureTextField* yhmmText = nullptr;
    QLabel* zzjeLabel = nullptr;
    CustonTextField* zzjeText = nullptr;
    QLabel* zzjehzText = nullptr;
    QLabel* yhyeLabel = nullptr;
    QLineEdit* yhyeText = nullptr;
    QLabel* yhyecxInfoLabel = nullptr;
    QPushButton* doneButton = nullptr;
    QPushButton* doneButton1 = nullptr;
    QPushButton* doneButton2 = nullptr;

    void setNtag(std::int32_t tag) override;
    void setFrame(const QRectF& frame);
    void onviewWillAppear() override;
    void dealOutLook();
    void cleanscreen() override;
    void cleardsdata() override;
    bool IsCanQueryOther() const { return !m_bbusy_; }
    void startanimate();
    void stopanimate();
    QPushButton* busyButton() const;
    void comboBoxSelectionDidChange(int tag, int index);
    void controlTextDidChange();
    void getEnter(int tag) override;
    void doneButtonClick();
    void doneButtonClickZJGJ();
    void doneButtonClickDZJZZ();
    void handleResult(bool confirmed, std::int32_t tag);
    void dealErrorFocus(const std::string& text);
    std::int32_t GetBzIndex(const QString& text) const;
    std::int32_t GetZzfxIndex(const QString& text) const;
    const QStringList& moneyTypeArray() const { return moneyTypeArray_; }
    const QStringList& zzfxArray() const { return zzfxArray_; }
    bool m_bselbz() const { return m_bselbz_; }
    void setM_bselbz(bool on) { m_bselbz_ = on; }
    std::int32_t m_nyhindex() const { return m_nyhindex_; }
    const std::optional<Yhxxmx>& m_pyhmx() const { return m_pyhmx_; }
    std::int32_t nZJZZ() const { return nZJZZ_; }

    // ---- requests and answers ----
    using BankPage::OnReceiveData;
    bool OnReceiveData(std::int32_t reqIndex, const std::shared_ptr<ParseRecv>& parser) override;
    // The answer of a transfer that had timed out (its outcome told as unknown): shown as
    // late, the page in view read again, and the form left as that answer in time would have
    // left it (the passwords emptied, and after a transfer made the amount too). While a
    // confirmation is open it waits until that is answered, and "确定" sends nothing then:
    // the trader sees the answer first, which may be to the transfer made again.
    bool OnLateAnswer(std::int32_t reqIndex, const std::shared_ptr<ParseRecv>& parser) override;
    void OnLateAnswerGone(std::int32_t reqIndex, std::uint64_t serial) override;
    // Shows a transfer's late answer (see OnLateAnswer), unless a confirmation is open.
    void tellLate(std::int32_t reqIndex, const std::shared_ptr<ParseRecv>& parser);
    // The transfer of kind `reqIndex` the form shows now, in the words it is named in when
    // it goes out (TimedOutRequests::sent).
    std::string transferShown(std::int32_t reqIndex) const;
    // How the broker's transfer records find the transfer of kind `reqIndex` the form shows,
    // should its outcome stay unknown.
    OwedRequest owedTransfer(std::int32_t reqIndex) const;
    // An accepted bank transfer's 流水号 joins the hub's answered numbers.
    void keepAnswered(std::int32_t reqIndex, const ParseRecv& p);
    void OnBankConfirm(const platform::Notification& notification);
    void OnBankConfirm1(const platform::Notification& notification);
    void OnBankConfirm2(const platform::Notification& notification);
    void OnBankConfirm3(const platform::Notification& notification);
    // The account list beside the page is read again (by the switcher, which owns it).
    void refreshpage2();
    void setBDelegates(BodyDelegate* delegate) override { bDelegates_ = delegate; }
    // The value in Chinese capital numerals in parentheses, or the empty text. `format` is
    // "%.<n>f"; `bflag` the money form (元, 角, 分, 厘), else the share form (份). Values
    // that are negative, not finite, of more than 16 integer digits or longer than 29
    // characters as text give the empty text.
    static std::string GetHanMoney(double value, std::string_view format, bool bflag);
    // The most integer digits the capitals write (up to 仟兆).
    static constexpr std::size_t kHanMaxIntegerDigits = 16;
    // The capitals of an amount as typed (digits and one point, at most two decimals, written
    // digit for digit with no rounding through a double), or the empty text for anything else;
    // none when the amount has more integer digits than the capitals write.
    static std::optional<std::string> amountCapitals(std::string_view typed);
    // Shown for such an amount, beside the field and when it would be sent.
    static constexpr const char* kAmountTooLargeText = "转账金额超出上限,整数部分最多16位";

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The captions and the amount in capitals follow the appearance.
    void changeEvent(QEvent* event) override;

private:
    const std::vector<Yhxxmx>* banks() const;
    const Yhxxmx* bankAt(std::int32_t index) const;
    const Yhxxmx* bankOfAccount(const QString& zjzh) const;
    // The password flag of the kind: 0 none, 1 fund, 2 bank, any other both.
    std::int32_t passwordFlag() const;
    void reloadLists();
    void placeRows(const std::vector<std::pair<QWidget*, QWidget*>>& rows);
    void placePasswordRows(std::vector<std::pair<QWidget*, QWidget*>>& rows, std::int32_t flag);
    void focusByFlag(std::int32_t flag);
    void confirmTransfer();
    void confirmOwnAccounts();
    // The confirmation question; its answer goes to handleResult with `tag`.
    void ask(const QString& text, const QString& title, std::int32_t tag);
    bool tell(const QString& text, std::int32_t tag);
    // Refuses an amount the capitals cannot write (its alert moves the focus to the field,
    // which keeps what was typed); true when refused.
    bool refuseAmountTooLarge();
    // Refuses an amount that is empty, not an amount as typed, finer than cents, 0 (with
    // `zeroRefused`) or beyond the capitals, in words; true when refused.
    bool refuseAmount(bool zeroRefused);
    std::int32_t currencyOf(const Yhxxmx* record) const;
    void sendTransfer();
    void sendBalance();
    void sendOwnAccounts();
    // A builder sent nothing: no answer will come, so the wait ends here with the reason.
    void notSent();
    // Tells `message` under `name` from the window system's loop; while trading is locked it
    // waits for the unlock. `box` is the key of the transfer it tells
    // (TimedOutRequests::answeredInTime), struck off what is written ahead as it opens; 0 none.
    void post(const std::string& name, const std::string& message, std::uint64_t box = 0);
    void tellAnswer(const std::string& name, const std::string& message, std::uint64_t box);
    // The broker's answer; a success under the information icon, a refusal under the warning.
    // `moved`: the answer of a transfer that moved money, after which the form is emptied.
    void showResult(const platform::Notification& notification, bool success, bool moved = false);
    // The keys go to the form's first field once the box's answer is over.
    void focusFirstField();

    QRectF viewRect_;
    std::int32_t m_nyhindex_ = 0;
    std::optional<Yhxxmx> m_pyhmx_;
    std::int32_t nZJZZ_ = 0;
    bool m_bbusy_ = false;
    // The button showing the busy text, its title before and the busy text.
    struct BusyTitle {
        QPointer<QPushButton> button;
        QString idle, busy;
    };
    BusyTitle busyTitle_;
    bool m_bselbz_ = false;
    // Late answers not yet shown (held under a confirmation, posted, or waiting for the unlock).
    UnseenLateAnswers unseenLate_;
    QStringList moneyTypeArray_;
    QStringList zzfxArray_;
    double lastRowY_ = 0;
    std::vector<platform::ObserverToken> observers_;
    DelegateRef<BodyDelegate> bDelegates_;
    TimedOutRequests timedOut_;  // transfers sent whose answers did not come in time
    // The hash of the fund password the request out carries while a change of that password
    // is in doubt (never the password); 0 for none. The broker letting it through ends the
    // doubt (HubState::fundPasswordWorked).
    std::uint64_t fundMarkSent_ = 0;
    std::uint64_t fundMarkInDoubt() const;
    // What the answer to the request out tells of a fund password change in doubt; empty for
    // nothing.
    std::string fundPasswordSettled(std::int32_t reqIndex, const ParseRecv& p);
    // The window index after an ending or a late answer (TimedOutRequests::settle).
    void settleIndexes();
};

}  // namespace etrade
