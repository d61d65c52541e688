#pragma once
// The strip above a query or cancel grid: date pickers, bank selector, refresh and cancel
// buttons, paging buttons, the row total and, on the funds page, one funds line per
// currency. It keeps no query logic: it writes the chosen dates and bank into the hub's
// trade records and tells its host what was clicked.

#include "tradeviews/barViewDelegate.h"

#include "records/Yhxxmx.h"
#include "records/ZjgfInfoClass.h"
#include "uikit/EUBase.h"

#include "foundation/Clock.h"

#include <QDateTime>
#include <QRectF>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QFont;
class QKeyEvent;
class QLabel;
class QPoint;
class QPushButton;

namespace etrade {

class ETradeFuncBarView : public EUBase {
    Q_OBJECT
public:
    // Click codes, also the buttons' tags.
    enum Code { kFirstPage = 1, kNextPage = 2, kPrevPage = 3, kLastPage = 4, kRefresh = 5, kCancel = 6 };
    static constexpr int kCurrencyTag = 100000;

    // `clock` gives "now" for the default date ranges and the pickers' latest day (the hub's
    // wall clock when null). The bar follows the day: past local midnight the pickers' limit
    // moves on, and a range the user has not changed moves with it.
    ETradeFuncBarView(const QRectF& frame, EGetData* theData, QWidget* parentView,
                      const platform::SystemClock* clock = nullptr);

    void setBarViewDelegate(barViewDelegate* delegate) { delegate_ = delegate; }
    barViewDelegate* barViewDelegatePtr() const { return delegate_.get(); }

    // Places the bar (bottom-left frame in its parent) and lays out against it.
    void setFrame(const QRectF& frame);
    const QRectF& viewRect() const { return viewRect_; }

    void setShowType(std::int32_t type);
    std::int32_t showType() const { return showType_; }
    void resetbarView();
    void clearAllView();
    void setNmaxpage(std::int32_t n) { nmaxpage_ = n; }
    void setPageIndex(std::int32_t n) { pageIndex_ = n; }
    void setNtotalline(std::int32_t n) { ntotalline_ = n; }
    std::int32_t nmaxpage() const { return nmaxpage_; }
    std::int32_t pageIndex() const { return pageIndex_; }
    std::int32_t ntotalline() const { return ntotalline_; }
    // While the host's query is out the row total reads kQueryingText, not a count of rows
    // that are not in yet; the bar is laid out again when this changes.
    void setQuerying(bool on);
    bool querying() const { return querying_; }
    static constexpr const char* kQueryingText = "正在查询,请稍候...";
    // The host's last query failed (no answer in time, or refused): the row total reads
    // kFailedText, since a count of rows would read as a list known to be empty. Cleared
    // by the next query. `notOffered`: the broker does not offer the query; the row total
    // reads kNotOfferedText, since refreshing would only get the same refusal.
    void setFailed(bool on, bool notOffered = false);
    bool failed() const { return failed_; }
    static constexpr const char* kFailedText = "查询失败,请刷新";
    static constexpr const char* kNotOfferedText = "本功能暂不提供";
    // The funds page's lines show the hub's figures only once the host says they were read for
    // the query shown: under a query still out, or one that failed, they would be the previous
    // read's, read as current. A new query (setQuerying) blanks them again.
    void setFundsRead(bool on);
    bool fundsRead() const { return fundsRead_; }
    // The rows the funds lines take at the bar's width `width`, 25 points each: a line too wide
    // for its room breaks between its figures, never within one. The host makes the bar that
    // tall.
    int fundsRows(double width) const;
    // The rows the bar takes at the width `width` on any other page: one, and on a page with
    // dates, when the row total does not fit beside the fields, rows of its own below them
    // (broken between its clauses). The host makes the bar that tall, and lays it out again
    // when told (barViewDelegate::barRowsChanged).
    static constexpr double kRowHeight = 25;
    int statusRows(double width) const;
    // While the host's cancel is out (a hung server holds it for the whole time-out) the row
    // total reads kCancellingText, before a query's, and the cancel button takes no click.
    void setCancelling(bool on);
    bool cancelling() const { return cancelling_; }
    static constexpr const char* kCancellingText = "正在撤单,请稍候...";
    // The host sends a query of the range the pickers show: the rows that come are that
    // range's. Until the next one, a list under other dates says which range it holds.
    void markRangeQueried();
    // The host refused to query the range shown (`why`, short): the list stays the earlier
    // range's, and the row total says both. A change of date clears it.
    void setRangeRefused(const QString& why);

    void buttonClick(std::int32_t tag);
    void clickSXButton() { buttonClick(kRefresh); }
    // The pickers' actions: store the date shown.
    void sDateChange();
    void eDateChange();
    // The appearance changed: the show type is applied again (which resets the range).
    void darkModeChanged();

    // The combo boxes' items and choices.
    const std::vector<std::string>& m_zjlsbz() const { return currencyNames_; }
    const std::vector<std::string>& m_zjlsbzdm() const { return currencyCodes_; }
    std::int32_t m_bzdm() const { return currencyCode_; }
    void chooseCurrency(int index);
    // "code  name" of bank link `index`; none outside the list.
    std::optional<std::string> bankItem(int index) const;
    int bankCount() const;
    void chooseBank(int index);
    const std::optional<Yhxxmx>& m_pyhmx() const { return chosenBank_; }

    // The controls, for the host's tests and screenshots.
    QPushButton* nextPageButton() const { return next_; }
    QPushButton* prePageButton() const { return prev_; }
    QPushButton* firstPageButton() const { return first_; }
    QPushButton* lastPageButton() const { return last_; }
    QPushButton* refreshButton() const { return refresh_; }
    QPushButton* chedanButton() const { return chedan_; }
    QLabel* pageInfoLabel() const { return pageInfo_; }
    QLabel* rmbInfoLabel() const { return fundsLines_[0]; }
    QLabel* myInfoLabel() const { return fundsLines_[1]; }
    QLabel* gbInfoLabel() const { return fundsLines_[2]; }
    QDateEdit* sDate() const { return sDate_; }
    QDateEdit* eDate() const { return eDate_; }
    QComboBox* bankComboBox() const { return bankBox_; }

    // The bar's Tab stops in the order Tab takes them, the query button last (hidden ones are
    // passed by). Its host puts them after its grid: a page whose keys go to its grid would
    // otherwise never reach them, since Tab onto the page lands in the grid, past them.
    std::vector<QWidget*> tabStops() const;

    // The dark appearance as the bar applies it.
    bool isDark() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    // Return in a date field runs the query, as 查询 does.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QPushButton* makeButton(const char* title, Code code);
    QLabel* makeLabel(const QString& text);
    void styleButtons();
    void showPickers(double x, bool dark);
    // The fields' row is the bar's top one, wherever the words below it take rows: a click
    // aimed at a field lands on it whatever the words say.
    double dateRowY() const;
    void placeDateRow();
    void setDefaultRange(std::int32_t type);
    void keepChosenRange(const QDate& start, const QDate& end);
    void showDefaultRange(std::int32_t type);
    void storeDate(bool start);
    // A digit typed or a text pasted into a date field, and the end of the typing there
    // (Return, the field left): the day typed, up to the fields' latest day. `input` is what
    // the key puts in; what would make no day is refused, and the field goes back to the day
    // it held before the typing began (refuseTyping, saying `typed`).
    void typeDigit(QDateEdit* picker, QKeyEvent* key, const QString& input);
    // A dash typed: it ends the section typed in, once (the field has moved on by itself after
    // a whole year or month, and would skip the next section).
    void typeDash(QDateEdit* picker, QKeyEvent* key);
    // The typing so far taken again as a whole day typed from the year: digits a part chosen by
    // a click could not take, but that begin a year.
    bool retypeAsWholeDay(QDateEdit* picker);
    bool beginsAYear(const QDateEdit& picker) const;
    void pasteDate(QDateEdit* picker, QKeyEvent* key, const QString& pasted);
    void refuseTyping(QDateEdit* picker, const QString& typed, bool pasted);
    void addRefusedTyping(const QString& text);
    void sayRefusal();
    void showFieldMenu(QDateEdit* picker, const QPoint& at);
    void endTyping(QDateEdit* picker);
    void startTypingRun(QDateEdit* picker);
    void endTypingRun(QDateEdit* picker);
    // The section under the cursor chosen, when nothing is and it is whole.
    // At the start of a typing (`starts`), a click after the text chose the day.
    static void chooseFullSection(QDateEdit* picker, const QLineEdit& line, bool starts);
    // Following the day (ETradeFuncBarViewDays.cpp).
    QDate today() const;
    void raiseLatestDate();
    void watchForNextDay();
    void checkDay();
    bool holdsStoredRange() const;
    void showBankBox(bool dark);
    void fillBankBox();
    // Returns the width of the row total.
    double placeRowTotal(double x, double y, double h);
    // The row total of a bar other than the funds page's, its right end at `right`: beside the
    // fields, on rows of its own, or, where the host gives it none, cut at its end.
    void placeStatus(double right);
    struct StatusLines {
        QStringList rows;
        bool beside = true;
    };
    StatusLines statusLines(double width) const;
    double statusRight(double width) const;
    double leftControlsEnd() const;
    // Whether the host laid the bar out again at the rows its words take.
    bool askForRows();
    QString rowTotalText(bool dated) const;
    QString failureText() const;
    // The row total of a page with dates: its count, or what the list holds when the fields
    // show another range.
    QString rangeText() const;
    double placePaging(double x, double h, double y = 2);
    void resetFundsView();
    // The currencies whose funds lines show, and one currency's line in rows that fit `room`
    // (`font` gets the font they fit in).
    std::vector<int> fundsCurrencies() const;
    st_zjgfinfo fundsFigures() const;
    QStringList fundsLineRows(int currency, double room, QFont* font = nullptr) const;
    double nowSeconds() const;
    std::vector<Yhxxmx> bankLinks() const;

    DelegateRef<barViewDelegate> delegate_;
    const platform::SystemClock* clock_;
    QRectF viewRect_;
    std::int32_t showType_ = 0;
    std::int32_t nmaxpage_ = 0;
    std::int32_t pageIndex_ = 0;
    std::int32_t ntotalline_ = 0;
    bool querying_ = false;
    bool failed_ = false;
    bool notOffered_ = false;
    bool cancelling_ = false;
    bool fundsRead_ = false;
    bool askingRows_ = false;
    std::vector<std::string> currencyNames_;
    std::vector<std::string> currencyCodes_;
    std::int32_t currencyCode_ = 3;
    std::optional<Yhxxmx> chosenBank_;
    bool lastDark_ = false;
    bool fillingBanks_ = false;
    // The pickers show days; the times of the default range are kept with them.
    QDateTime startTime_;
    QDateTime endTime_;
    bool settingRange_ = false;
    bool typingDate_ = false;
    // The field typed in since its last day chosen whole (a step, Return, the field left), and
    // that day; the field whose typing was refused, whose digits go nowhere until the trader
    // starts again (a click, another key).
    QDateEdit* typingIn_ = nullptr;
    QDate typingFrom_;
    QDateEdit* refusedIn_ = nullptr;
    // What was typed since, digits and dashes; whether it is being taken as a whole day from the
    // year; whether the last digit moved the field on to the next section.
    QString runTyped_;
    bool runWhole_ = false;
    bool runAdvanced_ = false;
    // A refusal's parts: what the trader typed grows with the digits still coming.
    QString refusedField_;
    QString refusedTyped_;
    QString refusedRest_;
    // The date word is a refusal: a query sent after it no longer needs it.
    bool dateWordRefusal_ = false;
    // Where the date fields and the bank list sit on the fields' row (none: not shown).
    std::optional<double> pickersX_;
    bool bankShown_ = false;
    // The day last seen, the pickers' latest day, and whether a show type has lifted that
    // limit for good.
    QDate day_;
    QDate latestDay_;
    bool limitLifted_ = false;
    // The range shown is the show type's default, not one the user chose.
    bool defaultRange_ = false;
    // The times last written to the hub's records (to the second, so that another bar's
    // differ), to tell whether they are still ours.
    double storedStart_ = 0;
    double storedEnd_ = 0;
    // The range of the rows shown (none before the show type's first query), and why the
    // range shown since was refused.
    QDate queriedStart_;
    QDate queriedEnd_;
    QString refusal_;
    // A day typed past the latest was taken as the latest, or a digit or paste that makes no
    // day was refused: said until the dates change again (a refusal: or a query is sent).
    QString dateWord_;

    QPushButton* next_;
    QPushButton* prev_;
    QPushButton* first_;
    QPushButton* last_;
    QPushButton* refresh_;
    QPushButton* chedan_;
    QLabel* pageInfo_;
    QLabel* fundsLines_[3];
    QLabel* sDateLabel_;
    QDateEdit* sDate_;
    QLabel* eDateLabel_;
    QDateEdit* eDate_;
    QComboBox* bankBox_;
    QLabel* zjlsBzLabel_;
    QComboBox* bzBox_;
};

}  // namespace etrade
