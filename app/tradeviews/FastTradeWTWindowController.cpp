/*
 * Hosts one order page in a shell window and stands between that page and the window's owner.
 * Commands from the owner are passed down to the page, and do nothing when the page is gone. News
 * travels the other way: the page reports an accepted order and the window reports its closing,
 * and both are handed to the show delegate, or dropped while none is set.
 */
#include "tradeviews/FastTradeWTWindowController.h"

#include "tradeviews/ETradeWTView.h"

#include "shell/ShellWindow.h"
#include "shell/showBodyDelegate.h"
#include "uikit/CustonTextField.h"
#include "uikit/OperProcessDelegate.h"

#include "foundation/Log.h"

#include <QString>
#include <QWidget>

namespace etrade {

FastTradeWTWindowController::FastTradeWTWindowController(ShellWindow* window, EGetData* data)
    : window_(window), mainGetdata_(data) {
    // The page keeps its own size inside the window's content, its top edge free.
    auto* content = new QWidget;
    content->resize(window->size());
    fastWTView_ = new ETradeWTView(QRectF(0, 0, kPageWidth, kPageHeight), data, 0, true, content);
    // Set before the page can send anything: the page reports an accepted order through this
    // delegate.
    fastWTView_->setBDelegates(this);
    window->setContentView(content);
    ResetFrame();
    fastWTView_->update();
    window->setMouseTracking(true);
    window->onClose = [this] { windowWillClose(); };
}

FastTradeWTWindowController::~FastTradeWTWindowController() {
    // The close handler holds a bare pointer to this controller, so a window that lives longer
    // must not keep it.
    if (window_) window_->onClose = nullptr;
}

std::function<std::unique_ptr<FastOrderControl>(ShellWindow* window, EGetData* data)>
FastTradeWTWindowController::maker() {
    // Captures nothing, so it can be stored and called at any time; the caller owns the controller
    // it gets.
    return [](ShellWindow* window, EGetData* data) -> std::unique_ptr<FastOrderControl> {
        return std::make_unique<FastTradeWTWindowController>(window, data);
    };
}

ETradeWTView* FastTradeWTWindowController::fastWTView() const { return fastWTView_.data(); }

// Called by the page once the acceptance box is answered and the form emptied, but before it
// closes its window. An acceptance that arrives late does not come this way.
void FastTradeWTWindowController::OnWtSuccess() {
    if (showBodyDelegate* owner = showDelegate()) owner->fastOrderSent();
}

void FastTradeWTWindowController::windowWillClose() {
    platform::Log::info("windowWillClose");
    if (showBodyDelegate* owner = showDelegate()) owner->closeFastWTSession();
}

// Kept here for the success and closing notices and given to the page as well, so both speak to
// the same owner.
void FastTradeWTWindowController::setShowDelegate(showBodyDelegate* delegate) {
    showDelegate_ = delegate;
    if (fastWTView_) fastWTView_->setShowDelegate(delegate);
}

void FastTradeWTWindowController::setOperProcessDelegate(OperProcessDelegate* delegate) {
    if (fastWTView_) fastWTView_->setOperProcessDelegate(delegate);
}

void FastTradeWTWindowController::setWatchListDelegate(OperZOZDelegate* delegate) {
    if (fastWTView_) fastWTView_->setOperZOZDelegate(delegate);
}

void FastTradeWTWindowController::cleanscreen() {
    if (fastWTView_) fastWTView_->cleanscreen();
}

void FastTradeWTWindowController::setNtag(std::int32_t tag) {
    if (fastWTView_) fastWTView_->setNtag(tag);
}

void FastTradeWTWindowController::dealBorS() {
    if (fastWTView_) fastWTView_->dealBorS();
}

void FastTradeWTWindowController::ResetFrame() {
    if (fastWTView_) fastWTView_->setFrame(QRectF(0, 0, kPageWidth, kPageHeight));
}

void FastTradeWTWindowController::setCodeText(const std::string& code) {
    // Queried when the page appears, not as if typed.
    if (fastWTView_) fastWTView_->setGpcodeText(code, -1);
}

// An empty result means either an empty field or no page.
std::string FastTradeWTWindowController::codeText() const {
    return fastWTView_ ? fastWTView_->codeText() : std::string();
}

void FastTradeWTWindowController::EnableGpCode() {
    if (fastWTView_) fastWTView_->EnableGpCode();
}

void FastTradeWTWindowController::DisableGpCode() {
    if (fastWTView_) fastWTView_->DisableGpCode();
}

// Without a page the code counts as not editable.
bool FastTradeWTWindowController::codeEditable() const { return fastWTView_ && !fastWTView_->gpcodeText->isReadOnly(); }

void FastTradeWTWindowController::setPriceText(const std::string& price) {
    if (fastWTView_) fastWTView_->offerPrice(price);
}

std::string FastTradeWTWindowController::priceText() const {
    return fastWTView_ ? fastWTView_->priceText() : std::string();
}

void FastTradeWTWindowController::setM_bprePriceflag(bool preset) {
    if (fastWTView_) fastWTView_->m_bprePriceflag = preset;
}

void FastTradeWTWindowController::onviewWillAppear() {
    if (fastWTView_) fastWTView_->onviewWillAppear();
}

// The page drops its timed-out orders, late answers not yet shown and boxes held for the unlock;
// the window itself is not closed here.
void FastTradeWTWindowController::sessionEnded() {
    if (ETradeWTView* page = fastWTView()) page->sessionEnded();
}

}  // namespace etrade
