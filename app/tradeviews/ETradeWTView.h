#pragma once
// The order-entry page: one form for every kind of order (shareholder account, code,
// quotation way, price, quantity), a five-level quote table beside it, and five side panels
// for the business that needs a form of its own. It serves in the trading pane (show type 1)
// and as the whole fast order window (show type 0, fast-window flag on). Geometry is
// bottom-up as the page was laid out; H and W are the page's height and width.

#include "tradeviews/TimedOutRequests.h"
#include "tradeviews/TradePages.h"
#include "tradeviews/UnseenLateAnswers.h"
#include "tradeviews/WtFiveLevelModel.h"
#include "tradeviews/WtOrderCheck.h"
#include "tradeviews/WtOrderKinds.h"
#include "tradeviews/WtSidePanels.h"

#include "uikit/getFocusDelegate.h"

#include "records/Bytes.h"
#include "records/GdmxInfo.h"

#include "foundation/MainLoop.h"
#include "foundation/NotificationCenter.h"

#include <QPointer>
#include <QRectF>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;

namespace etrade {

struct GdInfo;
struct HqResultData;
struct SinHqInfo;
class CustonTextField;
class NSLabel;
struct ParseRecv;
class TradeSessionWatch;
class WtStepper;
class myTableView2;
class showBodyDelegate;

class ETradeWTView : public OrderEntryPage, public getFocusDelegate, public WtFiveLevelSource {
    Q_OBJECT
public:
    // Caption tags: row 1 to 7, then the hint line.
    static constexpr int kCaptionTag = 564, kCaptionCount = 7, kHintTag = 571, kUnitTag = 100;
    // Tags of the controls other parts look up.
    static constexpr int kGddmTag = 1, kBjfsTag = 2, kPriceTag = 3, kCodeTag = 4, kNumTag = 5;
    // Widths of the page in its two homes.
    static constexpr double kPaneWidth = 400, kFastWidth = 250, kFastHeight = 230;

    ETradeWTView(const QRectF& frame, EGetData* theData, std::int32_t showType, bool sdmmflg,
                 QWidget* parent = nullptr);
    ~ETradeWTView() override;
    // The trading pane's order-entry page, for the page switcher's makers.
    static TradePageMakers::Maker<OrderEntryPage> maker();

    // ---- OrderEntryPage ----
    void setNtag(std::int32_t tag) override;
    void cleanscreen() override;
    void RemoveObjs() override;
    void onviewWillAppear() override;
    void setBDelegates(BodyDelegate* delegate) override { bDelegates_ = delegate; }
    void setM_queryDelegate(WtTradeDelegate* delegate) override { m_queryDelegate_ = delegate; }
    void setGpcodeText(const std::string& code, std::int32_t market) override;
    void setGppriceText(const std::string& price) override;
    // A price the page (or its opener) puts in for the trader, the page's until the trader
    // edits it: selected while the field has the keys, so that a price typed next replaces it
    // instead of being appended to it.
    void offerPrice(const std::string& price);
    // Empties the price field and makes it the page's again: a quote may fill it.
    void clearPrice();
    void setM_bdoublequeryflag(bool on) override { m_bdoublequeryflag = on; }
    void setM_brefreshflag(bool on) override { m_brefreshflag = on; }

    // ---- construction and layout ----
    // Moves and sizes the page (bottom-up frame in its parent) and lays it out again.
    void setFrame(const QRectF& frame);
    void dealBarView();
    void ReinitSjwtfs();
    void darkModeChanged();

    // ---- order kinds ----
    void dealBorS();
    void dealTitleS();
    bool IsBuyGn() const { return WtOrderKinds::IsBuyGn(ntag()); }
    static std::string GetGDTypeStr(std::int32_t type) { return WtOrderKinds::GetGDTypeStr(type); }
    void cleanscreen2();
    // The code field fixed (read-only, grey, no keys, the tip below) or open to a typed code.
    void DisableGpCode();
    void EnableGpCode();
    static constexpr const char* kFixedCodeTip = "此窗口只为这只证券下单,代码不能修改";
    void HZFXChange();

    // ---- text handlers ----
    void controlTextDidEndEditing(QWidget* field);
    // A whole code typed: its rules and quote are looked up. A typed price or amount is left
    // as typed, for the check to refuse in words.
    void codeTextDidChange();
    // A new price, typed, stepped or picked from the book: the maximum follows it where it
    // depends on the price (buys, and STAR and ChiNext codes on either side).
    void priceChanged();

    // ---- busy mark ----
    // While an order is out the order button says so and takes no click, until its answer
    // (or its failure) comes.
    void startanimate();
    void stopanimate();
    // The button titled for the kind shown; while an order is out the title waits for its end.
    void titleOrderButton(const std::string& title, const QColor& colour);
    static constexpr const char* kSendingTitle = "正在委托…";
    bool IsCanQueryOther() const { return !m_bbusy; }

    // ---- security rules, funds and trade-side quote ----
    void OnUpdateSetCode(std::int32_t market);
    bool OnReceiveData(std::int32_t reqIndex, const std::shared_ptr<ParseRecv>& parser) override;
    void dealPKArray(const ParseRecv& parser);

    // ---- quote of the code and the five-level table ----
    using OrderEntryPage::OnReceiveData;
    void QueryGpInfo();
    void OnQueryHq2();
    void OnQueryHq();
    void GetZstFxtHqData();
    void refreshHqData() override;
    // The funds of the code in the form read again, and then its maximum, asked again even
    // at the same price and funds; the form is left as it is. Nothing without a code or
    // before its funds were first shown.
    void readFundsAgain() override;
    void OnReceiveData(std::int32_t funcCode, std::int32_t reqIndex, const HqResultData& hqResult) override;
    void dealPKArray1(const SinHqInfo& record);
    void SwitchToZst();
    // A click on a table row (none: -1) picks its price.
    void singleClick(int row);
    int numberOfRows() const override;
    std::string cellText(int row, int column) const override;
    QColor cellColour(int row, int column) const override;
    // The table's 14 rows share its 242 points: rows of 14 (a 205-point table's) put one row's
    // text against the next.
    static constexpr double kTableRowHeight = 17;
    void getEnter(int tag) override;

    // ---- holdings and maximum quantity ----
    void OnGpMaxBuySell();
    // The maximum was read before an order's answer: one the broker took, or may have taken,
    // froze its funds or shares. Asked again while the form, left on screen, names a code.
    void maximumAgain();
    // The price field was emptied: a maximum asked at a price goes with it.
    void priceEmptied();
    // Whether the maximum shown is asked at the price in the field.
    bool maximumAtPrice() const;
    std::int32_t GetBsFlag();
    void getMRMCFlag();
    void allNumClick();
    void numChange();
    void priceChange();
    void xjhkpriceChange();
    void xjhkAllMoneyButton();
    void AutoCheckWtsl();
    void ProcessQueryInfo();
    void getXJHKData() override;
    void getDBPHZGDDMData() override;
    void OnGetWcdbbl();

    // ---- selection lists: the page is the source and delegate of its five combo boxes ----
    int numberOfItemsInComboBox(const QComboBox* box) const;
    // Entry `index` of a box's list; none out of range or for a box the page does not serve.
    std::optional<std::string> objectValueForItemAtIndex(const QComboBox* box, int index) const;
    void comboBoxSelectionDidChange(QComboBox* box, int index);
    void OnDbphzFx() override;

    // ---- the order button: the form's check and the confirmation question ----
    void doneButtonClick();
    // The confirmation of an ordinary order, once the maximum for the price as typed is in:
    // a price typed and not left has not asked for it yet, and an answer on its way is
    // waited for (the page busy meanwhile), for kMaximumWait at most. The maximum is advice:
    // a server slow to give it does not hold the order, which is confirmed then with the
    // maximum shown as not read (the confirmation warns of it).
    void confirmOrder();
    static constexpr std::chrono::milliseconds kMaximumWait{1000};
    // The form as the check reads it.
    WtOrderForm orderForm() const;
    // Whether the form may be confirmed; a refusal is shown and moves the focus.
    bool PredoBuySell();
    void doBuySell();
    void xjhkdoBuySell();
    void xgsgdoBuySell();
    void hyzqdoBuySell();
    void hyzqdoBuySell2();
    void OnZqSqContinue();
    // Shows the contract-extension customer notice.
    void OnZqConfirm();
    // Runs the notice modally; tests stand in for it.
    std::function<void(QWidget* owner)> contractNotice;
    // An alert's answer: tag 0 the order's confirmation, 4 a shown answer, 5 the extension
    // question, 6 confirm again; any other tag moves the focus a moment later.
    void handleResult(bool ok, std::int32_t tag);
    // The field a refusal's tag names takes the focus; in the fast order window a code
    // refusal also closes the window and opens the trading pane's cancel page.
    void dealErrorFocus(std::int32_t tag);
    void getEsc(int tag) override;
    // The application delegate that owns the fast order window; not owned.
    void setShowDelegate(showBodyDelegate* delegate);
    showBodyDelegate* showDelegate() const;
    // ---- sending and the trade answers ----
    void sendConfirmedOrder();
    void doBuySell2();
    void doBuySell_Kcb();
    void xjhkdoBuySell2();
    std::string GetFeatureID() const;
    // The answer to an order or repayment (9, 111, 114, 132); false for any other index.
    // One that went out without an answer in time is told as of unknown outcome.
    bool dealOrderAnswer(std::int32_t reqIndex, const ParseRecv& parser);
    // An accepted order's 合同号 joins the hub's answered numbers.
    void keepAnswered(std::int32_t reqIndex, const ParseRecv& p);
    // The answer of such an order, come after all: shown as late, naming the order it
    // answers, and the page in view read again. An idle page is left as that answer in time
    // would have left it (an accepted order re-reads the funds, clears the form and closes
    // the fast order window); what the trader started since (the form changed, a maximum
    // awaited for a confirmation, an order on the wire) is neither cleared nor dropped.
    // While a confirmation is open it waits until that is answered, and "确定" sends nothing
    // then: the trader sees the answer first, which may be to the order placed again.
    bool OnLateAnswer(std::int32_t reqIndex, const std::shared_ptr<ParseRecv>& parser) override;
    void OnLateAnswerGone(std::int32_t reqIndex, std::uint64_t serial) override;
    // Shows the late answer (see OnLateAnswer), unless a confirmation is open.
    void tellLate(std::int32_t reqIndex, const std::shared_ptr<ParseRecv>& parser);
    // The trade session ends while the page stays (the fast order window's, kept for the
    // run): what it has out, given up or not yet told goes to the hub's owed requests, as a
    // page going hands them on, and none of its boxes opens over the next session.
    void sessionEnded();
    // Tells the late answers held while a confirmation was open.
    void tellHeldLate();
    // The trader pressed a key in the form (code, price, quantity); a late box waits for a
    // pause in the typing.
    void typed();
    static constexpr std::chrono::milliseconds kTypingPause{1500};
    // How long the typing pause has still to last; zero once it has.
    std::chrono::milliseconds typingGoesOn() const;
    // The names of the page's three answer notifications, numbered by its home (0 the
    // pane, 1 the fast order window); each carries its text as a std::string.
    std::string notificationName(int which) const;
    // The accepted order's text: shown, then the form cleared and the query page refreshed.
    void OnWtConfirm(const std::string& message);
    // Failure texts and repayment answers: shown, the form kept.
    void OnWtConfirm1(const std::string& message);
    // Shown, then "确定" runs the confirmation again.
    void OnWtConfirm2(const std::string& message);

    // ---- the data model (names as the rest of the trading views use them) ----
    std::int32_t showType = 1;
    bool m_bsdmmgnflag = false;
    float leftBlankWidth = 2;
    QRectF viewRect;

    std::vector<std::string> titleLabelArray;
    std::vector<std::string> pkTitleArray;
    std::vector<std::string> HZFXArray{"划入信用账户", "划出信用账户"};
    std::vector<std::string> BZArray{"人民币"};
    std::vector<std::string> m_szsjwtfsmc, m_nszsjwtfsdm, m_shsjwtfsmc, m_nshsjwtfsdm;
    std::vector<std::string> DBPHZGDDMArray;

    std::string m_strzqdm;
    std::int32_t m_setcode = 0;
    std::int32_t m_nlastsetcode = 0;
    std::optional<GdmxInfo> m_gdmx;
    std::int32_t ngdIndex = 0;
    std::int32_t m_xsflag = 2;
    bool m_bolzq = false;
    bool m_bolhg = false;
    bool m_bzyrk = false;
    bool m_bzyck = false;
    std::int32_t m_ngzdw = 0;
    bool isGZNHG = false;
    bool bkcbflag = false;
    bool bcybflag = false;
    bool m_blastkcbflag = false;
    float fztjg = 0, fdtjg = 0, fkcbxj = 0, fnow = 0, currClose = 0;

    std::int32_t m_fzdsl = 100;
    std::int32_t m_fzgsl = 100000;
    std::int32_t iVolSpinBuy = 100, iVolSpinSell = 100;
    float m_dPriceSpinBuy = 0.01f, m_dPriceSpinSell = 0.01f;
    std::int32_t xgsgMSGS = 100;
    float priceValue = 50, numValue = 50, xjhkpriceValue = 50;

    std::int32_t m_nsjwtfsdm = 0;
    std::int32_t m_nsjfsindex = 0;
    bool m_bsjwtflag = false;
    std::uint8_t nlastsjwtflag = 255;
    std::int32_t wtfsOrder = 0, m_strMRMCFlag = 0;

    std::optional<std::string> lastmaxzqdm, lastprice, lastkyzj;
    bool keepFocusOnQuery_ = false;  // a maximum asked again leaves the focus alone
    std::int32_t lastbsflag = -1;
    bool m_bprePriceflag = false;
    bool m_bdoublequeryflag = false;
    bool m_brefreshflag = false;
    bool m_bOnlyRunOne = true;
    bool m_bfirstqueryflag = false;
    bool baddflag = true;
    bool m_bbusy = false;
    std::string m_strtip_jglz_buy, m_strtip_jglz_sell;
    std::shared_ptr<ParseRecv> m_pGFCXParsers;

    using PankouRow = WtFiveLevelModel::Row;
    std::vector<PankouRow> pkShowArray;

    // ---- controls ----
    QComboBox* gddmCombobox = nullptr;
    CustonTextField* gpcodeText = nullptr;
    NSLabel* gpnameLabel = nullptr;
    QComboBox* bjfsCombobox = nullptr;
    QLabel* xjwtLabel = nullptr;
    CustonTextField* gppriceText = nullptr;
    WtStepper* priceStepper = nullptr;
    QLabel* moneynumText = nullptr;
    QLabel* maxbuysellLabel = nullptr;
    QPushButton* allnumButton = nullptr;
    QLabel* gpnumdwLabel = nullptr;
    CustonTextField* gpnumText = nullptr;
    WtStepper* numStepper = nullptr;
    QLabel* gpnumdwLabel2 = nullptr;
    QPushButton* doneButton = nullptr;
    QLabel* gztsLabel = nullptr;
    NSLabel* m_wcdbbl = nullptr;
    myTableView2* myTableView = nullptr;
    WtSidePanels panels;

    WtTradeDelegate* queryDelegate() const { return m_queryDelegate_.get(); }
    BodyDelegate* bodyDelegate() const { return bDelegates_.get(); }
    // The caption of a row (tag 564 + row).
    QLabel* caption(int tag) const;
    // The current text of the fields, as UTF-8.
    std::string codeText() const;
    std::string priceText() const;
    // Whether a control is a direct child of the page (not moved into a panel or aside).
    bool onPage(const QWidget* control) const;
    // The outline drawn around the five-level table (bottom-up); empty when none is drawn.
    QRectF outlineFrame() const;
    // The combo box's shown text.
    static std::string comboTitle(const QComboBox* box);
    static void setComboTitle(QComboBox* box, const std::string& title);
    WtFiveLevelModel* fiveLevelModel() const { return model_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    // In the fast order window only Esc goes on to the main window (which closes the
    // window on it): the window is modal, and typed digits must not reach the keyboard
    // search behind it.
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Up or Down in a focused price field, stepped as by the field's arrows: true when taken.
    bool stepFocusedPrice(const QKeyEvent& event);
    // Construction, one step each.
    void buildMainForm();
    void connectLists();
    void buildSidePanels();
    void resetState();

    // Layout helpers.
    void layoutSidePanel(std::int32_t tradeType);
    void restorePriceRow();
    // Takes the shared controls off whatever holds them (into the hidden holder).
    void takeSharedControls();
    void adopt(QWidget* holder, QWidget* control);

    // Rules of the code from the login's market structures; returns whether found.
    bool rulesFromLogin(std::int32_t* unitFlag);
    void applyPledgeAndUnit(std::int32_t unitFlag);
    void dealSecurityInfo(const ParseRecv& parser);
    void dealFunds(const ParseRecv& parser);
    // The answer of readFundsAgain: the funds shown, then the maximum asked.
    void fundsReadAgain(const ParseRecv& parser, bool usable);
    // The code's lookup went unanswered and the link answers again (the late answer of a
    // lookup, the session back): it is asked again, so the funds do not stay blank. True
    // for a late answer of a lookup.
    bool lookupAgain(std::int32_t reqIndex);
    void dealTradeQuote(const ParseRecv& parser);
    // False when the lookup does not go out (no hub or trade connection, a new login pending):
    // no answer comes for it then.
    bool sendCodeLookup(std::int16_t reqIndex, const std::string& code, std::int32_t flag);
    void dealMaxQtyAnswer(std::int32_t reqIndex, const std::shared_ptr<ParseRecv>& parser);
    void dealCombinedQuote(const HqResultData& hqResult);
    void dealFiveLevels(const HqResultData& hqResult);
    // The code field holds less than a code: what the form showed of the last code goes.
    void codeNoLongerWhole();
    // Whether a lookup's answer is of the code the form holds (one naming none is taken as it).
    bool ofCodeShown(const ParseRecv& parser) const;
    // Refuses a typed code that cannot be ordered: the form is emptied so nothing of it is kept.
    void refuseCode(const std::string& message);
    void sendQuote(const Bytes& body);
    // Whether the last maximum-quantity query asked the same (funds compared on the buy road).
    bool sameAsLastQuery(std::int32_t flag, bool withFunds) const;
    void rememberQuery(std::int32_t flag);
    void sendMaxQty(std::int16_t reqIndex, const std::string& price, std::int32_t num, std::int32_t flag);
    // A maximum-quantity query (5, 112) has ended; the last one out lets a waiting
    // confirmation go on.
    void maximumIn();
    void focusField(QWidget* field);
    // The keys to `field` with its text chosen, as after a refusal of it.
    void focusAndChoose(CustonTextField* field);
    // Drops the blanks and line ends around the numbers typed or pasted (a copied cell brings
    // its line end): the number the field shows is the one checked and sent.
    void trimTypedNumbers();
    // The quotation ways of the current market.
    std::vector<std::string>& marketNames();
    std::vector<std::string>& marketCodes();

    // Sending.
    // A builder sent nothing: the wait ends and the customer is told why.
    void notSent();
    // The order did not go out for `reason`: one box says so, and when the link is down
    // (`linkDown`, or the session lost) the pane's notice of the loss is not shown beside it.
    // `answered`: told for an answer of the link, so after the trade loop's turn.
    void tellNotSent(const std::string& reason, bool linkDown, bool answered = false);
    std::int16_t brokerCode() const;
    std::string acceptedText(std::int32_t reqIndex, const ParseRecv& p) const;
    // Who asks for an answer's box: the page, over its window, or the active window (the
    // main window) when the page's window has been closed.
    QWidget* answerOwner();
    // The order (or repayment) the form shows, as a late answer names it.
    std::string orderShown() const;
    // How the broker's day orders find the order the form shows, should its outcome stay
    // unknown; a cash repayment, which is no order of the day, as one no list finds.
    OwedRequest owedOrder() const;
    // The window index after an ending or a late answer (TimedOutRequests::settle).
    void settleIndexes();
    std::string refusedText(std::int32_t reqIndex, const ParseRecv& p) const;
    void observeAnswers();
    void postAnswer(int which, const std::string& message);
    // postAnswer for an answer: from the window system's loop, after the trade loop's turn. An
    // answer whose session has ended by then is told as that session's, the page left alone.
    // `box` is the key of the order it tells (TimedOutRequests::answeredInTime), 0 for none.
    void answerLater(int which, std::string message, std::uint64_t box = 0);
    // answerLater's step from the window system's loop; while trading is locked the box waits
    // for the unlock (it names the order). Its order is struck off what is written ahead as
    // it opens.
    void tellAnswer(int which, const std::string& message, const TradeSessionWatch& session, std::uint64_t box);
    // The quantity to send, none when it is out of range (refused).
    std::optional<std::int32_t> orderQuantity();
    void prepareOrder(bool emptyWithoutAccount);

    // Order checks.
    bool refuse(const WtOrderForm& form);
    void tellCustomer(const std::string& message, std::int32_t tag);
    void ask(const std::string& title, const std::string& text, std::int32_t tag);

    // Selection lists.
    const std::vector<std::string>* shownWays() const;
    const GdInfo* accounts() const;
    // The holder accounts the list offers, as indexes into the account's holders.
    std::vector<std::size_t> offeredHolders() const;
    void chooseAccount(int index);
    void chooseQuotationWay(int index);
    void layoutPriceRowForWay();
    void chooseOrdinaryAccount(int index);
    void chooseDirection(int index);

    bool isDark() const;
    // Red for a buy, green for a sell, as the appearance shows them; the price and quantity
    // captions and the order button carry it.
    QColor sideColour() const;
    void recolourSideTexts();
    std::int32_t hubTradeType() const;
    bool creditLogin() const;

    DelegateRef<WtTradeDelegate> m_queryDelegate_;
    DelegateRef<BodyDelegate> bDelegates_;
    DelegateRef<showBodyDelegate> showDelegate_;
    platform::ObserverToken answerObservers_[3];
    TimedOutRequests timedOut_;  // orders sent whose answers did not come in time
    platform::TimerHandle focusTimer_;
    platform::TimerHandle againTimer_;
    QWidget* aside_ = nullptr;  // hidden holder of the controls "outside any view"
    WtFiveLevelModel* model_ = nullptr;
    bool settingCode_ = false;
    // The market of the security the opener handed in with the code; -1 once the trader types
    // one, when the markets' answers and the broker's rules decide.
    std::int32_t handedMarket_ = -1;
    std::string marketOfCode_;  // the code whose market the page has settled (OnUpdateSetCode)
    // Maximum-quantity queries out and not yet answered, and whether an order waits for them
    // to be confirmed.
    int maxQueriesOut_ = 0;
    bool confirmAfterMaximum_ = false;
    std::uint64_t confirmWaits_ = 0;  // orders that waited for their maximum, to tell the last one's wait
    // The funds asked for again by readFundsAgain: their answer asks the maximum and leaves
    // the form alone.
    bool fundsAgain_ = false;
    // The code's lookup (its rules, then its funds) ended without an answer.
    bool lookupUnanswered_ = false;
    std::optional<platform::Clock::time_point> lastTyped_;  // by the main loop's clock
    // The trader has edited the price since the page last emptied it: the field is the
    // trader's, and no quote fills it again, even once the trader has cleared it.
    bool priceTyped_ = false;
    // The order button, disabled with the keys, handed them on (to handedKeysTo_, none when
    // to nothing): the answer's box gives them to the code field if they are still there.
    bool keysHanded_ = false;
    QPointer<QWidget> handedKeysTo_;
    // Late answers not yet shown (held under a confirmation, or waiting for a pause in the typing).
    UnseenLateAnswers unseenLate_;
    // The order button's title while no order is out; it reads kSendingTitle meanwhile.
    std::string idleTitle_;
    platform::TimerHandle switchTimer_;
    platform::TimerHandle refreshTimer_;
};

}  // namespace etrade
