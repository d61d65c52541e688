#pragma once
// Return or Enter on a focused push button presses it, as Space does: outside a dialog the
// toolkit gives a button Space alone, and a trader working by keys presses Return. A held
// key's repeats press nothing more. Main thread only.

#include <QObject>

class QEvent;
class QPushButton;

namespace etrade {

class ReturnPressesButton final : public QObject {
public:
    // `button` takes Return and Enter from now on; the filter goes with it.
    static void install(QPushButton* button);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ReturnPressesButton(QObject* parent) : QObject(parent) {}
};

}  // namespace etrade
