#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

namespace etrade {

// A top-level window of the shell, made in code: titled, closable and, for the main window
// only, resizable and minimisable. Its content view fills it. It tells its owner when it
// closes, whoever closed it. Once it closes or hides, the keys go back to the window it was
// opened over.
class ShellWindow : public QWidget {
    Q_OBJECT
public:
    enum class Style { TitledClosable, Main };

    explicit ShellWindow(Style style = Style::TitledClosable, QWidget* parent = nullptr);

    // The window takes the view over; a previous content view is deleted.
    void setContentView(QWidget* view);
    QWidget* contentView() const { return content_; }
    // Places the content rectangle: origin and size in screen coordinates.
    void setContentRect(const QRect& rect);
    // Shows the window in front with that modality. The modality changes only while the
    // window is hidden: a window made non-modal while shown would stay on the toolkit's
    // list of modal windows.
    void showWithModality(Qt::WindowModality modality);

    std::function<void()> onClose;
    // Asked before the window closes; false keeps it open.
    std::function<bool()> shouldClose;

protected:
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void giveTheKeysBack();
    QWidget* windowInUse() const;

    QWidget* content_ = nullptr;
    // The window that had the keys when this one was shown.
    QPointer<QWidget> openedOver_;
    bool reshowing_ = false;
};

}  // namespace etrade
