#pragma once

#include "uikit/WeakDelegate.h"
#include "uikit/getFocusDelegate.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <vector>

class QKeyEvent;
class QMouseEvent;

namespace etrade {

// The tag and focus delegate the focus-reporting controls carry, and the reports they share.
class FocusReporter {
public:
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    getFocusDelegate* focusDelegate() const { return focusDelegate_.get(); }
    void setFocusDelegate(getFocusDelegate* delegate) { focusDelegate_ = delegate; }

protected:
    void reportFocus() const;
    // Return or keypad Enter.
    static bool isEnter(const QKeyEvent& event);

private:
    int tag_ = 0;
    DelegateRef<getFocusDelegate> focusDelegate_;
};

// A text field that reports focus and, on key release, Return / keypad Enter and Escape to
// its focus delegate. Key releases stop here; typing (key presses) is the line edit's own.
// A key is reported only if its press came here too, with no loss of the keys in between:
// the release of a Return that chose a menu item or closed a box lands in whatever field is
// in front by then, and must not act there a second time.
class CustonTextField : public QLineEdit, public FocusReporter {
    Q_OBJECT
public:
    explicit CustonTextField(QWidget* parent = nullptr);

    // A click (no drag, no Shift) into the editable field holding `length` characters chooses
    // its whole text, so that what is typed next replaces it: a full field takes no more keys.
    // A field with less text only takes the cursor. 0, the default, leaves clicks as they are.
    void setClickChoosesWhenFull(int length) { fullLength_ = length; }

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    // Whether Escape is reported; the password field keeps it to itself.
    virtual bool reportsEscape() const { return true; }

private:
    // The key codes of the reported keys pressed here and not released yet.
    std::vector<int> heldKeys_;
    int fullLength_ = 0;
};

// The password field: echo hidden; Escape is not reported.
class CustomSecureTextField : public CustonTextField {
    Q_OBJECT
public:
    explicit CustomSecureTextField(QWidget* parent = nullptr);

protected:
    bool reportsEscape() const override { return false; }
};

// An editable combo box that reports focus and, on key press, Return / keypad Enter, which
// stop there. Other keys reach the box's editor so that typing works; a box made not
// editable keeps them to itself.
class CustonComboBox : public QComboBox, public FocusReporter {
    Q_OBJECT
public:
    explicit CustonComboBox(QWidget* parent = nullptr);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// A push button with nothing of its own.
class CustomButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;
};

}  // namespace etrade
