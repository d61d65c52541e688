/*
 * Shows a web page below a strip of buttons, driving the engine view purely through its QWidget
 * base and Qt's meta-object system. The view is made by ensureWebView, which both showEvent and
 * showWeb call, so until then, or if it cannot be made, webView1_ is null and the code using it
 * checks for that. The view's load signals set the status text, and layoutPane places strip and
 * page after each resize and once the view exists.
 */
#include "shell/EUWebView.h"

#include "shell/WebEngineModule.h"

#include "foundation/Log.h"
#include "ui/MainThread.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QUrl>

namespace etrade {

namespace {

constexpr int kStripButtonWidth = 40;
// This desktop's buttons draw to their frame's edge; the margin keeps the first one off the
// window's border, and everything in the strip moves with it.
constexpr int kStripMargin = 4;
// Each step is the 40 pixel button plus a gap of 4. With the margin the buttons start at 4, 48, 92
// and 136; the tip text starts at 4 + 176 = 180, just after the last one.
constexpr int kButtonStep = 44;
constexpr int kTipX = 176;
constexpr int kTipWidth = 200;

// The position in this array is the tag that buttonClick switches on, so the order must match its
// cases.
const char* const kButtonTitles[] = {"后退", "前进", "刷新", "关闭"};

}  // namespace

EUWebView::EUWebView(const QRectF& frame, EGetData* theData, QWidget* parent)
    : WebPagePane(frame, theData, parent), toolView_(new QWidget(this)), tipField_(new QLabel(toolView_)) {
    for (int tag = 0; tag < 4; ++tag) {
        auto* button = new QPushButton(QString::fromUtf8(kButtonTitles[tag]), toolView_);
        // Clicking a strip button leaves the keyboard focus where it was, for instance in the
        // page.
        button->setFocusPolicy(Qt::NoFocus);
        button->setGeometry(kStripMargin + tag * kButtonStep, 0, kStripButtonWidth, kStripHeight);
        connect(button, &QPushButton::clicked, this, [this, tag] { buttonClick(tag); });
        buttons_[tag] = button;
    }
    tipField_->setGeometry(kStripMargin + kTipX, 0, kTipWidth, kStripHeight);
    tipField_->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
    layoutPane();
}

// After a failure webView1_ stays null, so the next show or showWeb tries again and logs again.
bool EUWebView::ensureWebView() {
    if (webView1_) return true;
    QString error;
    webView1_ = WebEngineModule::newView(this, &error);
    if (!webView1_) {
        platform::Log::error("web page pane without a web engine: ", error.toStdString());
        return false;
    }
    // The view is known here only as a QWidget, so its signals are connected by name and checked
    // at run time. The success flag of loadFinished is dropped.
    connect(webView1_, SIGNAL(loadStarted()), this, SLOT(loadStarted()));
    connect(webView1_, SIGNAL(loadFinished(bool)), this, SLOT(loadFinished()));
    layoutPane();
    // A child added to a parent that is already visible stays hidden until it is shown.
    webView1_->show();
    return true;
}

void EUWebView::showEvent(QShowEvent* event) {
    WebPagePane::showEvent(event);
    ensureWebView();
}

void EUWebView::install(MainViewPaneMakers& parts) {
    parts.webPage = [](EGetData* data, const QRectF& frame, QWidget* parent) -> WebPagePane* {
        return new EUWebView(frame, data, parent);
    };
}

QPushButton* EUWebView::button(int tag) const { return tag >= 0 && tag < 4 ? buttons_[tag] : nullptr; }

void EUWebView::showWeb(const std::string& address) {
    // fromUserInput accepts an address typed without a scheme. With no engine view the address is
    // dropped, not kept for later.
    if (ensureWebView()) webView1_->setProperty("url", QUrl::fromUserInput(QString::fromStdString(address)));
}

void EUWebView::buttonClick(int tag) {
    switch (tag) {
    case 0:
        if (webView1_) QMetaObject::invokeMethod(webView1_, "back");
        break;
    case 1:
        if (webView1_) QMetaObject::invokeMethod(webView1_, "forward");
        break;
    case 2:
        if (webView1_) QMetaObject::invokeMethod(webView1_, "reload");
        platform::ui::MainThread::after(kClearTipsMs, this, [this] { clearTips(); });
        break;
    case 3:
        // Closing is a request to the dispatcher carrying kCloseTypeId; the pane does not hide
        // itself, and without a dispatcher the click has no effect.
        if (OperProcessDelegate* dispatcher = operProcessDelegate())
            dispatcher->getHQProcess("", -1, kCloseTypeId, -1, -1);
        break;
    default: break;
    }
}

void EUWebView::clearTips() { tipField_->clear(); }

void EUWebView::loadStarted() { tipField_->setText(QStringLiteral("正在加载页面数据......")); }

void EUWebView::loadFinished() {
    tipField_->setText(QStringLiteral("页面加载完成"));
    platform::ui::MainThread::after(kClearTipsMs, this, [this] { clearTips(); });
    Q_EMIT pageLoaded();
}

void EUWebView::resizeEvent(QResizeEvent* event) {
    WebPagePane::resizeEvent(event);
    layoutPane();
}

// The strip lies along the top edge, the page fills the rest.
void EUWebView::layoutPane() {
    // This rectangle is in the parent's coordinates, while the children below are placed in the
    // pane's own.
    viewRect_ = QRectF(geometry());
    const int w = width();
    const int h = height();
    toolView_->setGeometry(0, 0, w, kStripHeight);
    // A pane of height 15 would give the page 15 - 20 = -5, so the height is held at 0.
    if (webView1_) webView1_->setGeometry(0, kStripHeight, w, std::max(0, h - kStripHeight));
}

// The white ground shows wherever no child covers the pane, such as the page area before the
// engine view exists.
void EUWebView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
}

}  // namespace etrade
