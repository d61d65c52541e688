// EUMainView's global keys and the keyboard search they feed.

#include "shell/EUMainView.h"

#include "quote/CodeTables.h"
#include "ui/KeyCodes.h"
#include "uikit/PageTypes.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <array>
#include <utility>

namespace etrade {

namespace {

// Key codes of the letter keys and their letters.
constexpr std::array<std::pair<int, char>, 26> kLetterKeys{{
    {0, 'A'},  {1, 'S'},  {2, 'D'},  {3, 'F'},  {4, 'H'},  {5, 'G'},  {6, 'Z'},  {7, 'X'},  {8, 'C'},
    {9, 'V'},  {11, 'B'}, {12, 'Q'}, {13, 'W'}, {14, 'E'}, {15, 'R'}, {16, 'Y'}, {17, 'T'}, {31, 'O'},
    {32, 'U'}, {34, 'I'}, {35, 'P'}, {37, 'L'}, {38, 'J'}, {40, 'K'}, {45, 'N'}, {46, 'M'},
}};
// The digit row and the keypad digits.
constexpr std::array kDigitKeys{18, 19, 20, 21, 22, 23, 25, 26, 28, 29, 82, 83, 84, 85, 86, 87, 88, 89, 91, 92};

// These codes are on the same scale as the two tables above: kKeyZ and kKeyL repeat the table's
// codes for Z and L, so both keys also count as letters.
constexpr int kKeyZ = 6;
constexpr int kKeyL = 37;
constexpr int kKeyDelete = 51;
constexpr int kKeyEscape = 53;
constexpr int kKeyF5 = 96;
constexpr int kKeyF6 = 97;
constexpr int kKeyF7 = 98;
constexpr int kKeyF3 = 99;
constexpr int kKeyF10 = 109;
constexpr int kKeyF4 = 118;
constexpr int kKeyF2 = 120;
// appendKey drops whatever is typed once the text holds this many characters, which is the length
// of codes such as 999999.
constexpr std::size_t kLongestSearch = 6;

// Callers test the letter returned, not the key code: code 0 is the letter A, while a returned 0
// means that the key is no letter.
char letterOf(int code) {
    for (const auto& [key, letter] : kLetterKeys)
        if (key == code) return letter;
    return 0;
}

bool isDigitKey(int code) {
    for (int key : kDigitKeys)
        if (key == code) return true;
    return false;
}

}  // namespace

// An open search gets the key before the page does. When currView is this view itself the event
// stops here instead of being handed back to it.
void EUMainView::passOnKey(QKeyEvent* event) {
    EUBase* target = keyShowFlag ? euKey : currView;
    if (target && target != this) target->dealKeyBoardEvent(event);
}

void EUMainView::getKeyBoardEvent(QKeyEvent* event) {
    using platform::ui::KeyCodes;
    using namespace platform::ui::KeyModifier;
    CodeTables* codes = codeTables();
    // While the host data and code lists are being reloaded every key is dropped, Escape and the
    // lock key included, because a search would run on lists that are cleared or half filled.
    if (!event || (codes && codes->initStockChainFlag)) return;
    const int code = KeyCodes::fromQt(*event);
    const std::string typed = event->text().left(1).toStdString();

    // The letter comes from the table and not from the typed text, so the search receives capitals
    // whatever the state of Shift.
    if (const char letter = letterOf(code)) {
        const bool withControl = (KeyCodes::modifiersFromQt(*event) & (kCommand | kControl)) != 0;
        // The lock's own key, where the menu's shortcut does not reach (the fast order window).
        if (code == kKeyL && withControl)
            lockButtonClick();
        else if (code == kKeyZ && withControl)
            passOnKey(event);
        else
            appendKey(std::string(1, letter));
        return;
    }
    // Here the typed character is added, not one derived from the code, since several codes stand
    // for digits. An empty text or a "*" adds nothing, but the key still ends here.
    if (isDigitKey(code)) {
        if (!typed.empty() && typed != "*") appendKey(typed);
        return;
    }
    // A case that returns ends the key here. F2, F3, F4, F10 and the keys not listed break
    // instead, so after their own action they also reach the search or the page through passOnKey.
    switch (code) {
    case kKeyDelete:
        if (keyShowFlag)
            delKey();
        else
            passOnKey(event);
        return;
    // Each press undoes one layer, in this order: full screen, the fast order window, the search,
    // and only then whatever the page itself does with Escape.
    case kKeyEscape:
        if (controller_ && controller_->getFullScreenFlag())
            controller_->dealFullScreen();
        else if (fastWTShowFlag) {
            if (auto* d = showDelegate()) d->closeFastWT();
        } else if (keyShowFlag)
            dismissKeyboard();
        else
            passOnKey(event);
        return;
    case kKeyF5: getHQProcess("", -1, pagetype::kSwitchChart, -1, -1); return;
    case kKeyF6: getHQProcess("", 1, pagetype::kQuoteList, pagetype::kWatchList, 0); return;
    case kKeyF7:
        if (controller_) controller_->dealFullScreen();
        return;
    case kKeyF3: getHQProcess("999999", 1, pagetype::kStockPage, 1, -1); break;
    case kKeyF4: getHQProcess("399001", 0, pagetype::kStockPage, 1, -1); break;
    case kKeyF10: getHQProcess("", -1, pagetype::kCompanyData, -1, -1); break;
    case kKeyF2:
        if (tradeLoggedIn()) {
            tradeShowFlag = !tradeShowFlag;
            dealTradeViewShow();
        } else if (auto* d = showDelegate()) {
            d->showLogin();
        }
        break;
    default: break;
    }
    passOnKey(event);
}

// ---- Keyboard search ----

void EUMainView::appendKey(const std::string& key) {
    // An empty text is taken as a closed search, so the first character opens it. With "60000" a
    // typed "1" gives "600001"; a seventh character changes nothing and starts no search.
    std::string text = euKey->searchText();
    if (text.empty()) showKeyBoard();
    if (text.size() >= kLongestSearch) return;
    text += key;
    euKey->setSearchText(text);
    checkTheSearch();
}

void EUMainView::delKey() {
    // Deleting the last character closes the search: "6" dismisses it and leaves "", which
    // checkTheSearch ignores, whereas "60" becomes "6" and is searched again.
    std::string text = euKey->searchText();
    if (text.size() < 2) dismissKeyboard();
    if (!text.empty()) text.pop_back();
    euKey->setSearchText(text);
    checkTheSearch();
}

// The filter sits on the application so that eventFilter sees presses on any widget, not just this
// view's children. dismissKeyboard takes it off again.
void EUMainView::showKeyBoard() {
    addToView(euKey);
    keyShowFlag = true;
    euKey->setFocus();
    if (auto* app = QCoreApplication::instance()) app->installEventFilter(this);
}

// A search left open under a click would take the next code typed as more of the old one,
// dropping what does not fit, and keep Return from where the click put the keys.
bool EUMainView::eventFilter(QObject* watched, QEvent* event) {
    // Where the press is, not who gets it: a press the search leaves goes on to its parents.
    if (event->type() == QEvent::MouseButtonPress && keyShowFlag && euKey && watched->isWidgetType()) {
        const QPointF at = euKey->mapFromGlobal(static_cast<const QMouseEvent*>(event)->globalPosition());
        if (!euKey->rect().contains(at.toPoint())) dismissKeyboard();
    }
    // The press is not swallowed after closing the search; the base class decides, as for any
    // other event.
    return EUBase::eventFilter(watched, event);
}

void EUMainView::dismissKeyboard() {
    if (auto* app = QCoreApplication::instance()) app->removeEventFilter(this);
    euKey->hide();
    euKey->setSearchText("");
    euKey->clearResults();
    // Forgetting the last searched text matters: checkTheSearch skips a text equal to it, so the
    // same code typed again would otherwise bring no results.
    searchString.clear();
    keyShowFlag = false;
    update();
    if (currView && currView != this) currView->setFocus();
}

void EUMainView::focusKeyTarget() {
    if (keyShowFlag && euKey)
        euKey->setFocus();
    else if (currView && currView != this)
        currView->setFocus();
}

// searchString holds the text last searched, and it is set before the search starts, so a repeated
// call with the same text does no work.
void EUMainView::checkTheSearch() {
    const std::string text = euKey->searchText();
    if (text.empty() || text == searchString) return;
    searchString = text;
    euKey->searchTheStock();
}

}  // namespace etrade
