#pragma once

#include <QWidget>
#include <functional>

class QToolButton;

namespace etrade {

// A narrow up/down control that keeps a value and calls its action after each step; the
// owner reads the direction from the new value and puts the value back.
class WtStepper : public QWidget {
    Q_OBJECT
public:
    explicit WtStepper(QWidget* parent = nullptr);

    double value() const { return value_; }
    void setValue(double value) { value_ = value; }
    double increment() const { return increment_; }
    void setIncrement(double increment) { increment_ = increment; }
    void setAction(std::function<void()> action) { action_ = std::move(action); }

    // One step up or down, as a click on an arrow.
    void stepUp();
    void stepDown();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void step(double by);

    QToolButton* up_;
    QToolButton* down_;
    double value_ = 0;
    double increment_ = 1;
    std::function<void()> action_;
};

}  // namespace etrade
