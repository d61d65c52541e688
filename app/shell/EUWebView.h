#pragma once
// The main view's pane for an ordinary web page: the page under a thin tool strip with
// back, forward, reload and close buttons and a load status text. It has no script bridge.
// The page's engine view is made when the pane is first shown or asked for a page.

#include "shell/MainViewPanes.h"

#include <QRectF>

class QLabel;
class QPushButton;

namespace etrade {

class EUWebView final : public WebPagePane {
    Q_OBJECT
public:
    static constexpr int kStripHeight = 20;
    static constexpr int kClearTipsMs = 500;
    // The page type the main view goes back with.
    static constexpr std::int32_t kCloseTypeId = 6008;

    EUWebView(const QRectF& frame, EGetData* theData, QWidget* parent = nullptr);

    void showWeb(const std::string& address) override;
    void buttonClick(int tag);
    void clearTips();

    // Puts this pane in place of the main view's web page pane.
    static void install(MainViewPaneMakers& parts);

    // The engine view; null until the first page or show, or when the engine is missing.
    QWidget* webView1() const { return webView1_; }
    QWidget* toolView() const { return toolView_; }
    QPushButton* button(int tag) const;
    QLabel* tipField() const { return tipField_; }
    QRectF viewRect() const { return viewRect_; }

Q_SIGNALS:
    // The page in the engine view has finished loading, well or not.
    void pageLoaded();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private Q_SLOTS:
    void loadStarted();
    void loadFinished();

private:
    // Makes the engine view on first need; false when the engine cannot be loaded.
    bool ensureWebView();
    void layoutPane();

    QWidget* webView1_ = nullptr;
    QWidget* toolView_;
    QPushButton* buttons_[4] = {};
    QLabel* tipField_;
    QRectF viewRect_;
};

}  // namespace etrade
