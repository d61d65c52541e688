#pragma once

#include "records/ZqsqConfirm.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class QEventLoop;

namespace etrade {

class ZqsqConfirmView;

// The window hosting a ZqsqConfirmView: titled and closable, content 490 by 282, the view
// filling it. Closing it, by a button of the view or by the close box, ends the modal run
// and posts nothing of its own.
class ZqsqConfirmWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kPlainNoticeRetitle = "提示";

    explicit ZqsqConfirmWindow(platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter());
    ~ZqsqConfirmWindow() override;

    // The host of the contract-extension notice (titled "合约展期客户须知") and of the plain
    // notice (titled "公告"). The caller then prepares mainView2() and runs it.
    static std::unique_ptr<ZqsqConfirmWindow>
    initWithMyWindow2(platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter());
    static std::unique_ptr<ZqsqConfirmWindow>
    initWithMyWindow3(platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter());

    ZqsqConfirmView* mainView2() const { return m_view; }

    // Shows the window front-most, centred and application-modal, and returns once it has
    // closed.
    void RunModal();

    // Called as the window closes (a button of the view or the close box): ends the modal
    // run if one is waiting. The window and its view stay alive.
    void windowWillClose();

    bool m_bmodalflag = false;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // What the notice logic closes: this window.
    class Host final : public ZqsqConfirm::Window {
    public:
        explicit Host(QWidget* window) : m_window(window) {}
        void close() override { m_window->close(); }

    private:
        QWidget* m_window;
    };

    Host m_host{this};
    ZqsqConfirmView* m_view;
    QPointer<QEventLoop> m_loop;
};

}  // namespace etrade
