#include "tradeviews/ETradeFuncBarView.h"

#include "tradeviews/KeyboardGrid.h"

#include "quote/HubClocks.h"
#include "quote/HubState.h"
#include "records/ClientInfo.h"
#include "records/YhxxInfo.h"
#include "ui/BottomLeftFrame.h"
#include "ui/Fonts.h"
#include "ui/QtAppearance.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDateEdit>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

namespace etrade {
namespace {

// Seconds from 1970 to the reference date 2001-01-01 00:00 UTC.
constexpr double kReferenceDateOffset = 978307200.0;
constexpr double kDaySeconds = 86400.0;

enum class BarGroup { None, Plain, Statement, History, Deals, Allotments, Transfers, Priorities };

BarGroup barGroupOf(std::int32_t type) {
    switch (type) {
    case 2:
    case 6:
    case 7:
    case 10:
    case 12:
    case 59:
    case 100:
    case 124:
    case 138:
    case 148:
    case 162:
    case 211: return BarGroup::Plain;
    case 35:
    case 60:
    case 108:
    case 142: return BarGroup::Statement;
    case 57:
    case 119:
    case 137:
    case 145:
    case 146:
    case 159: return BarGroup::History;
    case 58:
    case 122:
    case 136: return BarGroup::Deals;
    case 61: return BarGroup::Allotments;
    case 143: return BarGroup::Transfers;
    case 151: return BarGroup::Priorities;
    default: return BarGroup::None;
    }
}

// Days before now that a group's range starts and ends.
struct BarRange {
    double fromDays;
    double toDays;
};

BarRange barRangeOf(std::int32_t type) {
    // The deals' history opens on the same week as the orders' and the funds'.
    if (type == 145 || type == 146) return {180, 0};
    return {7, 0};
}

QString barColorStyle(const QColor& c) {
    return QStringLiteral("rgb(%1,%2,%3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

// The bar follows the appearance as the lists above it do: light grey with black text, or a
// dark grey with light text.
QColor barGround(bool dark) { return dark ? QColor(43, 45, 49) : QColor(218, 218, 218); }
QColor barText(bool dark) { return dark ? QColor(230, 230, 230) : QColor(Qt::black); }

QString labelStyle(bool dark) {
    return QStringLiteral("color: %1; background: transparent;").arg(barColorStyle(barText(dark)));
}

// A date field reads as one the user can change: its arrows, and its text on a field ground
// apart from the bar's.
QString pickerStyle(bool dark) {
    const QColor ground = dark ? QColor(30, 31, 34) : QColor(231, 231, 231);
    return QStringLiteral("QDateEdit { background-color: %1; color: %2; }")
        .arg(barColorStyle(ground), barColorStyle(barText(dark)));
}

// Whether a date field's text as typed, yyyy-MM-dd, can still make a day in its sections up to
// `last`: a month past 12, a day past its month's last, or "00" for either makes none. A lone
// digit can: the field reads "3" as the 3rd, and "0" waits for the next.
bool makesADay(const QString& typed, qsizetype last) {
    const QStringList parts = typed.split(QLatin1Char('-'));
    if (parts.size() != 3) return false;
    std::array<int, 3> values{};
    for (qsizetype i = 0; i <= last && i < 3; ++i) {
        const QString& part = parts[i];
        const bool digits = std::all_of(part.begin(), part.end(), [](QChar c) { return c.isDigit(); });
        if (part.isEmpty() || !digits || part.size() > (i == 0 ? 4 : 2)) return false;
        values[std::size_t(i)] = part.toInt();
        if (i > 0 && part.size() == 2 && values[std::size_t(i)] == 0) return false;
    }
    if (last >= 1 && values[1] > 12) return false;
    if (last < 2) return true;
    const int year = values[0];
    const int month = values[1];
    const int lastDay = month >= 1 && year >= 1 ? QDate(year, month, 1).daysInMonth() : 31;
    return values[2] <= lastDay;
}

// Whether a date field's `shown` text reads as `typed` in its sections up to `last`: a
// section the field padded with zeros ("3" shown as "03") reads as typed.
bool readsAsTyped(const QString& typed, const QString& shown, qsizetype last) {
    for (qsizetype i = 0; i <= last; ++i) {
        const QString want = typed.section(QLatin1Char('-'), int(i), int(i));
        const QString got = shown.section(QLatin1Char('-'), int(i), int(i));
        const qsizetype pad = got.size() - want.size();
        if (pad < 0 || !got.endsWith(want)) return false;
        for (qsizetype k = 0; k < pad; ++k)
            if (got[k] != QLatin1Char('0')) return false;
    }
    return true;
}

// The sections of a date field's text as typed up to `last`, as the trader typed them: the
// zeros the field padded a section with before the digit that followed are not theirs
// ("03" then 0 is the 30th).
QString asTyped(const QString& typed, qsizetype last) {
    QStringList parts = typed.split(QLatin1Char('-')).mid(0, last + 1);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const qsizetype width = i == 0 ? 4 : 2;
        while (parts[i].size() > width && parts[i].startsWith(QLatin1Char('0'))) parts[i].remove(0, 1);
    }
    return parts.join(QLatin1Char('-'));
}

// What was pasted, as a refusal names it: on one line, and cut short, since the clipboard may
// hold anything.
QString pastedName(const QString& pasted) {
    constexpr qsizetype kLongest = 16;
    QString shown = pasted.simplified();
    if (shown.size() > kLongest) {
        qsizetype keep = kLongest - 1;
        if (shown[keep - 1].isHighSurrogate()) --keep;
        shown = shown.left(keep) + QChar(0x2026);
    }
    return QStringLiteral("“%1”").arg(shown);
}

}  // namespace

ETradeFuncBarView::ETradeFuncBarView(const QRectF& frame, EGetData* theData, QWidget* parentView,
                                     const platform::SystemClock* clock)
    : EUBase(frame, theData, parentView), clock_(clock),
      viewRect_(frame), currencyNames_{"所有币种", "人民币", "美元", "港币"}, currencyCodes_{"3", "0", "1", "2"} {
    // Its controls take the keys; the strip itself would be a Tab stop that shows nothing.
    setFocusPolicy(Qt::NoFocus);
    next_ = makeButton("下页", kNextPage);
    prev_ = makeButton("上页", kPrevPage);
    first_ = makeButton("首页", kFirstPage);
    last_ = makeButton("尾页", kLastPage);
    refresh_ = makeButton("刷新", kRefresh);
    chedan_ = makeButton("撤单", kCancel);
    pageInfo_ = makeLabel(QString());
    pageInfo_->setFont(platform::ui::Fonts::systemFont(13));
    for (QLabel*& line : fundsLines_) line = makeLabel(QString());
    sDateLabel_ = makeLabel(QStringLiteral("起始日期:"));
    eDateLabel_ = makeLabel(QStringLiteral("终止日期:"));
    for (QDateEdit** picker : {&sDate_, &eDate_}) {
        *picker = new QDateEdit(this);
        (*picker)->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        (*picker)->setCalendarPopup(false);
        (*picker)->installEventFilter(this);
        // A click in the text goes to the field's line, not to the field.
        if (auto* line = (*picker)->findChild<QLineEdit*>()) line->installEventFilter(this);
        platform::ui::BottomLeftFrame::place(*picker, QRectF());
    }
    raiseLatestDate();
    connect(sDate_, &QDateEdit::dateChanged, this, [this] { sDateChange(); });
    connect(eDate_, &QDateEdit::dateChanged, this, [this] { eDateChange(); });
    for (QDateEdit* picker : {sDate_, eDate_})
        connect(picker, &QDateEdit::editingFinished, this, [this, picker] { endTyping(picker); });
    bankBox_ = new QComboBox(this);
    bankBox_->setEditable(false);
    platform::ui::BottomLeftFrame::place(bankBox_, QRectF());
    connect(bankBox_, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!fillingBanks_) chooseBank(i);
    });
    zjlsBzLabel_ = makeLabel(QStringLiteral("币种:"));
    bzBox_ = new QComboBox(this);
    bzBox_->setProperty("tag", kCurrencyTag);
    for (const std::string& name : currencyNames_) bzBox_->addItem(QString::fromStdString(name));
    connect(bzBox_, &QComboBox::currentIndexChanged, this, [this](int i) { chooseCurrency(i); });
    platform::ui::BottomLeftFrame::place(bzBox_, QRectF());
    // Tab goes as the bar reads, left to right, the query button last: made first, the buttons
    // would come before the fields, and Tab from the end date would leave the bar.
    const std::vector<QWidget*> stops = tabStops();
    for (std::size_t i = 1; i < stops.size(); ++i) QWidget::setTabOrder(stops[i - 1], stops[i]);
    if (HubState* state = hubState()) state->saveDate.nzjlsBZ = 3;
    lastDark_ = isDark();
    watchForNextDay();
}

QPushButton* ETradeFuncBarView::makeButton(const char* title, Code code) {
    auto* button = new QPushButton(QString::fromUtf8(title), this);
    button->setProperty("tag", static_cast<int>(code));
    button->setFlat(true);
    // Return presses the button with the keys, as Space does.
    button->setAutoDefault(true);
    connect(button, &QPushButton::clicked, this, [this, code] { buttonClick(code); });
    platform::ui::BottomLeftFrame::place(button, QRectF());
    return button;
}

QLabel* ETradeFuncBarView::makeLabel(const QString& text) {
    auto* label = new QLabel(text, this);
    label->setAutoFillBackground(false);
    label->setStyleSheet(labelStyle(isDark()));
    platform::ui::BottomLeftFrame::place(label, QRectF());
    return label;
}

std::vector<QWidget*> ETradeFuncBarView::tabStops() const {
    return {bankBox_, sDate_, eDate_, bzBox_, first_, prev_, next_, last_, chedan_, refresh_};
}

bool ETradeFuncBarView::isDark() const {
    const HubState* state = hubState();
    const double version = state ? state->m_fiosversion : HubState::kSystemVersion;
    return platform::ui::QtAppearance::paletteIsDark() && version >= 10.14;
}

double ETradeFuncBarView::nowSeconds() const {
    const platform::SystemClock* clock = clock_;
    if (clock == nullptr && hubClocks() != nullptr) clock = &hubClocks()->wallClock();
    const auto now = clock ? clock->now() : std::chrono::system_clock::now();
    return std::chrono::duration<double>(now.time_since_epoch()).count();
}

void ETradeFuncBarView::setFrame(const QRectF& frame) {
    viewRect_ = frame;
    platform::ui::BottomLeftFrame::place(this, frame);
}

void ETradeFuncBarView::clearAllView() {
    for (QWidget* w : std::initializer_list<QWidget*>{next_, prev_, first_, last_, refresh_, chedan_, pageInfo_,
                                                      fundsLines_[0], fundsLines_[1], fundsLines_[2], sDateLabel_,
                                                      sDate_, eDateLabel_, eDate_, bankBox_, zjlsBzLabel_, bzBox_})
        platform::ui::BottomLeftFrame::place(w, QRectF());
}

void ETradeFuncBarView::styleButtons() {
    // Flat buttons have no bezel of their own: in the dark appearance the white titles sit on
    // a grey bezel, so that they read as buttons on the bar's dark ground.
    // A style sheet leaves a button no focus frame of its own: the one with the keys is framed
    // in the colour the grids frame their keys' row with.
    QString style = isDark() ? QStringLiteral("QPushButton { color: white; background-color: rgb(104,105,106); "
                                              "border: none; text-align: center; }")
                             : QStringLiteral("QPushButton { color: black; text-align: center; }");
    style +=
        QStringLiteral(" QPushButton:focus { border: 2px solid %1; }").arg(KeyboardGrid::focusFrameColour().name());
    for (QPushButton* b : {next_, prev_, first_, last_, refresh_, chedan_}) b->setStyleSheet(style);
}

void ETradeFuncBarView::setShowType(std::int32_t type) {
    // Laid out again for the list it shows (the window resized, the appearance changed): the
    // range the trader chose stays in the fields, for the next query to ask.
    const bool keepRange = type == showType_ && !defaultRange_ && pickersX_.has_value();
    const QDate keptStart = sDate_->date();
    const QDate keptEnd = eDate_->date();
    showType_ = type;
    defaultRange_ = false;
    queriedStart_ = QDate();
    queriedEnd_ = QDate();
    refusal_.clear();
    dateWord_.clear();
    dateWordRefusal_ = false;
    typingIn_ = nullptr;
    refusedIn_ = nullptr;
    pickersX_.reset();
    bankShown_ = false;
    clearAllView();
    const bool dark = isDark();
    lastDark_ = dark;
    styleButtons();
    for (QLabel* label :
         {pageInfo_, fundsLines_[0], fundsLines_[1], fundsLines_[2], sDateLabel_, eDateLabel_, zjlsBzLabel_})
        label->setStyleSheet(labelStyle(dark));
    const BarGroup group = barGroupOf(type);
    const bool dated = group != BarGroup::Plain && group != BarGroup::Priorities && group != BarGroup::None;
    // Also for a list of no group: the one beside the subscription form shows the button with
    // its refusal, under the title the page before it left otherwise.
    refresh_->setText(dated ? QStringLiteral("查询") : QStringLiteral("刷新"));
    if (group == BarGroup::None) return;
    if (!dated) {
        if (group == BarGroup::Priorities) {
            const double h = viewRect_.height();
            next_->setText(QStringLiteral("保存优先级调整"));
            prev_->setText(QStringLiteral("全部清空"));
            first_->setText(QStringLiteral("顺序优先级设置"));
            platform::ui::BottomLeftFrame::place(next_, QRectF(0, 2, 95, h - 4));
            platform::ui::BottomLeftFrame::place(prev_, QRectF(105, 2, 95, h - 4));
            platform::ui::BottomLeftFrame::place(first_, QRectF(210, 2, 95, h - 4));
        }
        return;
    }
    next_->setText(QStringLiteral("下页"));
    prev_->setText(QStringLiteral("上页"));
    first_->setText(QStringLiteral("首页"));
    if (group == BarGroup::Transfers) showBankBox(dark);
    barViewDelegate* host = delegate_.get();
    const bool asked = host != nullptr && host->IsLscxFlag();
    const bool fundsTransfer = group == BarGroup::Statement && hubState() && hubState()->tradeType == 15;
    if (asked || fundsTransfer) showPickers(group == BarGroup::Transfers ? 200 : 0, dark);
    // Once lifted the limit stays lifted: those queries look ahead of today.
    if (type == 145 || type == 146) limitLifted_ = true;
    setDefaultRange(type);
    if (keepRange && pickersX_) keepChosenRange(keptStart, keptEnd);
}

void ETradeFuncBarView::keepChosenRange(const QDate& start, const QDate& end) {
    settingRange_ = true;
    sDate_->setDate(start);
    eDate_->setDate(end);
    settingRange_ = false;
    startTime_.setDate(sDate_->date());
    endTime_.setDate(eDate_->date());
    defaultRange_ = false;
    storeDate(true);
    storeDate(false);
}

void ETradeFuncBarView::showPickers(double x, bool dark) {
    for (QDateEdit* picker : {sDate_, eDate_}) {
        picker->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
        picker->setStyleSheet(pickerStyle(dark));
    }
    pickersX_ = x;
    placeDateRow();
}

double ETradeFuncBarView::dateRowY() const { return std::max(0.0, viewRect_.height() - kRowHeight); }

void ETradeFuncBarView::placeDateRow() {
    const double y = dateRowY();
    const double h = std::min(viewRect_.height(), kRowHeight);
    if (bankShown_) platform::ui::BottomLeftFrame::place(bankBox_, QRectF(0, y, 200, h));
    if (!pickersX_) return;
    const double x = *pickersX_;
    platform::ui::BottomLeftFrame::place(sDateLabel_, QRectF(x, y + 2, 70, h - 8));
    platform::ui::BottomLeftFrame::place(sDate_, QRectF(x + 70, y + 2, 105, h - 4));
    platform::ui::BottomLeftFrame::place(eDateLabel_, QRectF(x + 185, y + 2, 70, h - 8));
    platform::ui::BottomLeftFrame::place(eDate_, QRectF(x + 255, y + 2, 105, h - 4));
}

void ETradeFuncBarView::setDefaultRange(std::int32_t type) {
    showDefaultRange(type);
    storeDate(true);
    storeDate(false);
}

void ETradeFuncBarView::showDefaultRange(std::int32_t type) {
    // A bar made yesterday would otherwise hold today's end date back at yesterday.
    raiseLatestDate();
    const BarRange range = barRangeOf(type);
    const double now = nowSeconds();
    const auto at = [](double seconds) { return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(seconds)); };
    startTime_ = at(now - range.fromDays * kDaySeconds);
    endTime_ = at(now - range.toDays * kDaySeconds);
    settingRange_ = true;
    sDate_->setDate(startTime_.date());
    eDate_->setDate(endTime_.date());
    settingRange_ = false;
    defaultRange_ = true;
}

void ETradeFuncBarView::sDateChange() {
    if (settingRange_) return;
    dateWord_.clear();
    dateWordRefusal_ = false;
    startTime_.setDate(sDate_->date());
    defaultRange_ = false;
    storeDate(true);
    refusal_.clear();
    resetbarView();
}

void ETradeFuncBarView::eDateChange() {
    if (settingRange_) return;
    dateWord_.clear();
    dateWordRefusal_ = false;
    endTime_.setDate(eDate_->date());
    defaultRange_ = false;
    storeDate(false);
    refusal_.clear();
    resetbarView();
}

void ETradeFuncBarView::markRangeQueried() {
    queriedStart_ = sDate_->date();
    queriedEnd_ = eDate_->date();
    refusal_.clear();
    // A refused typing said before the query is done with: the fields show what is queried.
    if (dateWordRefusal_) dateWord_.clear();
    dateWordRefusal_ = false;
}

void ETradeFuncBarView::setRangeRefused(const QString& why) {
    refusal_ = why;
    resetbarView();
}

bool ETradeFuncBarView::eventFilter(QObject* watched, QEvent* event) {
    auto* picker = qobject_cast<QDateEdit*>(watched);
    if (picker != sDate_ && picker != eDate_) picker = nullptr;
    // A click in a field, on its text or its arrows, ends the typing there (refused or not):
    // the digits after it start a new typing, from the day the field then shows.
    if (event->type() == QEvent::MouseButtonPress) {
        for (QDateEdit* field : {sDate_, eDate_})
            if (watched == field || watched == field->findChild<QLineEdit*>()) endTyping(field);
    }
    if (picker != nullptr && event->type() == QEvent::Wheel) endTypingRun(picker);
    if (picker != nullptr && event->type() == QEvent::ContextMenu) {
        showFieldMenu(picker, static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    if (picker != nullptr && event->type() == QEvent::KeyPress && !typingDate_) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !key->isAutoRepeat()) {
            // The day typed so far counts, as a click on 查询 after it would take it.
            picker->interpretText();
            endTyping(picker);
            buttonClick(kRefresh);
            return true;
        }
        const bool dash = key->key() == Qt::Key_Minus && key->text() == QStringLiteral("-");
        if ((key->key() >= Qt::Key_0 && key->key() <= Qt::Key_9) || dash) {
            // After a refusal the digits still coming would make a day of those after the
            // refused one: they go nowhere until the trader starts again, but the refusal
            // names them with the rest of what was typed.
            if (refusedIn_ == picker) {
                addRefusedTyping(key->text());
                sayRefusal();
            } else if (dash) {
                typeDash(picker, key);
            } else {
                typeDigit(picker, key, key->text());
            }
            return true;
        }
        if (key->matches(QKeySequence::Paste)) {
            const QString pasted = QGuiApplication::clipboard()->text();
            if (pasted.isEmpty()) return EUBase::eventFilter(watched, event);
            refusedIn_ = nullptr;
            pasteDate(picker, key, pasted);
            return true;
        }
        switch (key->key()) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_Meta: break;
        // A step by the arrows is a day chosen whole: a refusal after it goes back to it.
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown: endTypingRun(picker); break;
        default: refusedIn_ = nullptr;
        }
    }
    return EUBase::eventFilter(watched, event);
}

void ETradeFuncBarView::startTypingRun(QDateEdit* picker) {
    if (typingIn_ == picker) return;
    typingIn_ = picker;
    typingFrom_ = picker->date();
    runTyped_.clear();
    runWhole_ = false;
    runAdvanced_ = false;
}

void ETradeFuncBarView::endTypingRun(QDateEdit* picker) {
    if (typingIn_ == picker) typingIn_ = nullptr;
    if (refusedIn_ == picker) refusedIn_ = nullptr;
}

void ETradeFuncBarView::typeDigit(QDateEdit* picker, QKeyEvent* key, const QString& input) {
    // The field would refuse a digit that makes a day past its latest one, and the digits
    // before it would then stand for the day ("1" of "18" read as the 1st): a range nobody
    // typed. The digit is taken with the limit lifted. A day past the latest stays as typed
    // until the typing ends, since the sections still to come may bring it back (cut at once,
    // a year typed would keep today's month and day).
    auto* line = picker->findChild<QLineEdit*>();
    if (line == nullptr) return;
    const bool starts = typingIn_ != picker;
    startTypingRun(picker);
    const bool paste = key->matches(QKeySequence::Paste);
    if (!paste) {
        runTyped_ += input;
        chooseFullSection(picker, *line, starts);
    }
    const QString textBefore = line->text();
    const int selStart = line->selectionStart();
    const int at = selStart < 0 ? line->cursorPosition() : selStart;
    const auto replaced = selStart < 0 ? 0 : line->selectedText().size();
    // The text as typed, and its sections up to the one the input ends in: one after it (a 30th
    // under a month typed as 02) is still to be typed.
    const QString typed = QString(textBefore).replace(at, replaced, input);
    const qsizetype last = typed.left(at + input.size()).count(QLatin1Char('-'));
    // The field itself would cut a day its month lacks to the month's last, or keep the digits
    // before one that makes no month or day: either a day nobody typed. Such input is refused
    // before the field sees it; what the field still takes otherwise is refused all the same.
    bool refused = !makesADay(typed, last);
    if (!refused) {
        const QDate before = picker->date();
        settingRange_ = true;
        typingDate_ = true;
        picker->setMaximumDate(QDate(9999, 12, 31));
        QCoreApplication::sendEvent(picker, key);
        if (picker->date() <= latestDay_) picker->setMaximumDate(latestDay_);
        typingDate_ = false;
        settingRange_ = false;
        refused = !readsAsTyped(typed, line->text(), last);
        runAdvanced_ = line->text().left(line->cursorPosition()).count(QLatin1Char('-')) > last;
        if (picker->date() != before) {
            if (picker == sDate_)
                sDateChange();
            else
                eDateChange();
        }
    }
    // Digits a month or day cannot take may be a whole day typed where the click landed.
    if (refused && !paste && !runWhole_ && retypeAsWholeDay(picker)) return;
    if (refused) refuseTyping(picker, paste ? pastedName(input) : asTyped(typed, last), paste);
}

void ETradeFuncBarView::typeDash(QDateEdit* picker, QKeyEvent* key) {
    startTypingRun(picker);
    runTyped_ += QLatin1Char('-');
    if (std::exchange(runAdvanced_, false)) return;
    typingDate_ = true;
    QCoreApplication::sendEvent(picker, key);
    typingDate_ = false;
}

bool ETradeFuncBarView::beginsAYear(const QDateEdit& picker) const {
    // A year's first digits, then perhaps its month and day, dashes between or not.
    static const QRegularExpression kDayBegun(
        QStringLiteral("^([0-9]{1,4})(-?[0-9]{1,2}(-?[0-9]{0,2})?|-[0-9]{0,2})?-?$"));
    const QRegularExpressionMatch begun = kDayBegun.match(runTyped_);
    if (!begun.hasMatch() || runTyped_.startsWith(QLatin1Char('0'))) return false;
    // Some year the field may hold starts so: a lifted limit still reads "45" typed into a day
    // as a day, not the start of a year centuries ahead.
    const QString year = begun.captured(1);
    int scale = 1;
    for (qsizetype i = year.size(); i < 4; ++i) scale *= 10;
    const int lowest = year.toInt() * scale;
    const int highest = lowest + scale - 1;
    return highest >= picker.minimumDate().year() && lowest <= std::min(latestDay_.year(), day_.year() + 100);
}

bool ETradeFuncBarView::retypeAsWholeDay(QDateEdit* picker) {
    if (!beginsAYear(*picker)) return false;
    // As though the click had landed on the year: the field's day before the typing, the
    // year chosen, and all that was typed since taken again from there.
    const QString typed = runTyped_;
    const QDate from = typingFrom_;
    picker->setDate(from);
    typingIn_ = picker;
    typingFrom_ = from;
    runTyped_.clear();
    runWhole_ = true;
    runAdvanced_ = false;
    picker->setSelectedSection(QDateTimeEdit::YearSection);
    for (const QChar c : typed) {
        const QString text(c);
        if (refusedIn_ == picker) {
            addRefusedTyping(text);
            continue;
        }
        if (c == QLatin1Char('-')) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_Minus, Qt::NoModifier, text);
            typeDash(picker, &key);
        } else {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_0 + c.digitValue(), Qt::NoModifier, text);
            typeDigit(picker, &key, text);
        }
    }
    if (refusedIn_ == picker) sayRefusal();
    return true;
}

void ETradeFuncBarView::pasteDate(QDateEdit* picker, QKeyEvent* key, const QString& pasted) {
    // A whole day in the field's own form or the lists' (20261215): the field alone would take
    // it only into a section chosen, and with none chosen not at all.
    static const QRegularExpression kWholeDay(QStringLiteral("^([0-9]{4})(-?)([0-9]{2})\\2([0-9]{2})$"));
    const QRegularExpressionMatch whole = kWholeDay.match(pasted.trimmed());
    if (!whole.hasMatch()) {
        typeDigit(picker, key, pasted);
        return;
    }
    startTypingRun(picker);
    const QDate day(whole.captured(1).toInt(), whole.captured(3).toInt(), whole.captured(4).toInt());
    if (!day.isValid() || day < picker->minimumDate()) {
        refuseTyping(picker, QStringLiteral("%1-%2-%3").arg(whole.captured(1), whole.captured(3), whole.captured(4)),
                     true);
        return;
    }
    picker->setMaximumDate(QDate(9999, 12, 31));
    picker->setDate(day);
    // Whole, the day ends the typing: one past the latest becomes the latest at once, said.
    endTyping(picker);
}

void ETradeFuncBarView::showFieldMenu(QDateEdit* picker, const QPoint& at) {
    // The field's text menu, its 粘贴 taking what the clipboard holds as the paste keys do: the
    // field alone would take a whole day into no section, and cut a day its month lacks.
    auto* line = picker->findChild<QLineEdit*>();
    if (line == nullptr) return;
    const std::unique_ptr<QMenu> menu(line->createStandardContextMenu());
    // The line names its 粘贴 in Qt's texts, a shortcut after it.
    const QString pasteText = QCoreApplication::translate("QLineEdit", "&Paste");
    for (QAction* action : menu->actions()) {
        if (!action->text().startsWith(pasteText)) continue;
        QObject::disconnect(action, &QAction::triggered, line, nullptr);
        connect(action, &QAction::triggered, this, [this, picker] {
            const QString pasted = QGuiApplication::clipboard()->text();
            if (pasted.isEmpty()) return;
            QKeyEvent key(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
            refusedIn_ = nullptr;
            pasteDate(picker, &key, pasted);
        });
    }
    menu->exec(at);
}

void ETradeFuncBarView::refuseTyping(QDateEdit* picker, const QString& typed, bool pasted) {
    // The digits the field took before the refused one would stand for a day nobody typed
    // (2026-02-3 of 20260230): the field goes back to the day it held before the typing began.
    const QDate from = typingIn_ == picker ? typingFrom_ : picker->date();
    // Digits the field took show even where its day stays ("1" of a month 13 under January).
    const auto* line = picker->findChild<QLineEdit*>();
    const bool back = picker->date() != from || (line && line->text() != from.toString(picker->displayFormat()));
    picker->setDate(from);
    if (from <= latestDay_) picker->setMaximumDate(latestDay_);
    typingIn_ = nullptr;
    // Digits after a refused paste are a typing of their own.
    refusedIn_ = pasted ? nullptr : picker;
    refusedField_ = picker == sDate_ ? QStringLiteral("起始日期") : QStringLiteral("终止日期");
    refusedTyped_ = typed;
    refusedRest_ = QStringLiteral("无效,") + (pasted ? QStringLiteral("未粘贴,") : QString()) +
        (back ? QStringLiteral("已恢复为") : QStringLiteral("仍为")) + from.toString(QStringLiteral("yyyy-MM-dd"));
    sayRefusal();
}

void ETradeFuncBarView::addRefusedTyping(const QString& text) {
    // A held key would make the words endless: past a whole day and more, the rest is "…".
    constexpr qsizetype kLongest = 24;
    const QChar more(0x2026);
    if (refusedTyped_.size() < kLongest)
        refusedTyped_ += text;
    else if (!refusedTyped_.endsWith(more))
        refusedTyped_ += more;
}

void ETradeFuncBarView::sayRefusal() {
    dateWord_ = refusedField_ + refusedTyped_ + refusedRest_;
    dateWordRefusal_ = true;
    resetbarView();
}

// A click leaves the cursor inside a section with nothing chosen, where the field takes no
// digit once the section is whole (a fifth digit of a year): the digits typed then replace the
// section, as after Tab, rather than all being refused.
void ETradeFuncBarView::chooseFullSection(QDateEdit* picker, const QLineEdit& line, bool starts) {
    if (line.hasSelectedText()) return;
    const QString text = line.text();
    const int cursor = line.cursorPosition();
    // A click after the text chose the day, the part it is nearest.
    if (starts && cursor >= text.size()) {
        picker->setSelectedSection(QDateTimeEdit::DaySection);
        return;
    }
    const qsizetype index = text.left(cursor).count(QLatin1Char('-'));
    static constexpr std::array<QDateTimeEdit::Section, 3> kSections = {
        QDateTimeEdit::YearSection, QDateTimeEdit::MonthSection, QDateTimeEdit::DaySection};
    const QStringList parts = text.split(QLatin1Char('-'));
    if (index >= qsizetype(kSections.size()) || index >= parts.size()) return;
    qsizetype start = index;  // the dashes before it
    for (qsizetype i = 0; i < index; ++i) start += parts[i].size();
    const qsizetype size = parts[index].size();
    // At a whole section's end a digit is one too many, and is refused as such.
    if (size >= (index == 0 ? 4 : 2) && cursor < start + size)
        picker->setSelectedSection(kSections[std::size_t(index)]);
}

void ETradeFuncBarView::endTyping(QDateEdit* picker) {
    endTypingRun(picker);
    // A day typed past the latest becomes the latest, as the arrows stop there: the field
    // shows the day the query asks for, and the bar says that it is not the day typed.
    if (picker->maximumDate() == latestDay_) return;
    const bool past = picker->date() > latestDay_;
    picker->setMaximumDate(latestDay_);
    if (!past) return;
    dateWord_ = picker == sDate_ ? QStringLiteral("起始日期不能晚于今天,已改为今天")
                                 : QStringLiteral("终止日期不能晚于今天,已改为今天");
    dateWordRefusal_ = false;
    resetbarView();
}

void ETradeFuncBarView::storeDate(bool start) {
    HubState* state = hubState();
    if (state == nullptr) return;
    const QDateTime& when = start ? startTime_ : endTime_;
    const std::int32_t ymd = when.date().toString(QStringLiteral("yyyyMMdd")).toInt();
    const double seconds = static_cast<double>(when.toSecsSinceEpoch()) - kReferenceDateOffset;
    if (start) {
        state->saveDate.nStartDate = ymd;
        state->saveDate.dstartDate = seconds;
        storedStart_ = seconds;
    } else {
        state->saveDate.nEndDate = ymd;
        state->saveDate.dendDate = seconds;
        storedEnd_ = seconds;
    }
}

void ETradeFuncBarView::chooseCurrency(int index) {
    if (index < 0 || index >= static_cast<int>(currencyCodes_.size())) return;
    currencyCode_ = std::atoi(currencyCodes_[static_cast<std::size_t>(index)].c_str());
    if (HubState* state = hubState()) state->saveDate.nzjlsBZ = currencyCode_;
}

std::vector<Yhxxmx> ETradeFuncBarView::bankLinks() const {
    const HubState* state = hubState();
    if (state == nullptr || !state->clientinfos || !state->clientinfos->yhxxs) return {};
    return state->clientinfos->yhxxs->yhmxs;
}

int ETradeFuncBarView::bankCount() const { return static_cast<int>(bankLinks().size()); }

std::optional<std::string> ETradeFuncBarView::bankItem(int index) const {
    const std::vector<Yhxxmx> links = bankLinks();
    if (index < 0 || index >= static_cast<int>(links.size())) return std::nullopt;
    const Yhxxmx& link = links[static_cast<std::size_t>(index)];
    return link.yhdm + "  " + link.yhmc;
}

void ETradeFuncBarView::fillBankBox() {
    fillingBanks_ = true;
    bankBox_->clear();
    const std::vector<Yhxxmx> links = bankLinks();
    int chosen = -1;
    for (std::size_t i = 0; i < links.size(); ++i) {
        bankBox_->addItem(QString::fromStdString(links[i].yhdm + "  " + links[i].yhmc));
        if (chosenBank_ && chosenBank_->yhdm == links[i].yhdm) chosen = static_cast<int>(i);
    }
    bankBox_->setCurrentIndex(chosen);
    fillingBanks_ = false;
}

void ETradeFuncBarView::showBankBox(bool dark) {
    const QString ground = dark ? barColorStyle(QColor(104, 105, 106)) : barColorStyle(QColor(231, 231, 231));
    bankBox_->setStyleSheet(QStringLiteral("QComboBox { background-color: %1; }").arg(ground));
    bankShown_ = true;
    placeDateRow();
    const std::vector<Yhxxmx> links = bankLinks();
    if (!chosenBank_ && !links.empty()) {
        chosenBank_ = links.front();
        if (HubState* state = hubState()) state->inputSave.yhdm = chosenBank_->yhdm;
    }
    fillBankBox();
}

void ETradeFuncBarView::chooseBank(int index) {
    const std::vector<Yhxxmx> links = bankLinks();
    if (index < 0 || index >= static_cast<int>(links.size())) {
        chosenBank_.reset();
    } else {
        chosenBank_ = links[static_cast<std::size_t>(index)];
        if (HubState* state = hubState()) state->inputSave.yhdm = chosenBank_->yhdm;
    }
    if (barViewDelegate* host = delegate_.get()) host->getButtonClick(kRefresh);
}

void ETradeFuncBarView::buttonClick(std::int32_t tag) {
    if (barViewDelegate* host = delegate_.get()) host->getButtonClick(tag);
}

void ETradeFuncBarView::darkModeChanged() {
    // A new appearance lays the bar out as for the page just opened, its range afresh.
    setShowType(std::exchange(showType_, -1));
    resetbarView();
}

void ETradeFuncBarView::changeEvent(QEvent* event) {
    EUBase::changeEvent(event);
    if (event->type() != QEvent::PaletteChange && event->type() != QEvent::ApplicationPaletteChange) return;
    // Our own style changes repaint too; only a change of appearance counts.
    if (isDark() != lastDark_) darkModeChanged();
}

void ETradeFuncBarView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), barGround(isDark()));
}

}  // namespace etrade
