#pragma once

#include <QMainWindow>
#include <QSizeF>
#include <functional>

namespace etrade {

// The main window: titled, closable, minimisable and resizable, with the menu bar on top and
// the main view as its content. It reports its size, its closing, every mouse movement over
// it and every key pressed in the program (a box's or another window's too) to its controller.
//
// Its "frame" is the content (the main view's area) plus a 20-point title bar, the measure
// the controller works in; on Linux the title bar itself is drawn outside the window.
class QorMainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr double kTitleBarHeight = 20;

    QorMainWindow();
    ~QorMainWindow() override;

    QSizeF frameForView() const;

    std::function<void(const QSizeF& frame)> onResize;
    // Asked before the window closes; false keeps it open. May be empty.
    std::function<bool()> shouldClose;
    std::function<void()> onClose;
    std::function<void()> onMouseMove;
    // A key pressed in any of the program's windows, the boxes over them included.
    std::function<void()> onKeyPress;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace etrade
