#pragma once
// The control styles of the order-entry page and its panels, and bottom-up placing.

#include <QColor>
#include <QRectF>
#include <string>

class QComboBox;
class QLabel;
class QPushButton;
class QWidget;

namespace etrade {

class CustonTextField;
class getFocusDelegate;

class WtControls {
public:
    // Not editable, clear, borderless, 14 px, black; tagged when tag is not 0.
    static QLabel* caption(QWidget* parent, const std::string& title, int tag = 0);
    // Not editable, grey ground (218/255), no border.
    static QLabel* display(QWidget* parent, const std::string& title = {});
    // Editable, white ground with a border; digits only (and one point with `dot`) up to
    // `maxLength` characters.
    static CustonTextField* input(QWidget* parent, int tag, int maxLength, bool dot, getFocusDelegate* focus);
    // An input whose number becomes a value: other text is kept as typed, for the page's
    // check to refuse in words, never cut into another number.
    // A maxLength of kUncut keeps text of any length: the line edit's own limit.
    static constexpr int kUncut = 32767;
    // The six digits of a security code: an input that a click into, when it holds a whole
    // code, chooses that code, so that the next code typed replaces it.
    static constexpr int kCodeLength = 6;
    static CustonTextField* codeInput(QWidget* parent, int tag, getFocusDelegate* focus);
    static CustonTextField* numberInput(QWidget* parent, int tag, int maxLength, bool dot, getFocusDelegate* focus);
    // Not editable, shows a title even when its list lacks it.
    static QComboBox* combo(QWidget* parent, int tag, const std::string& title);
    static QPushButton* button(QWidget* parent, const std::string& title);

    static void setTitle(QLabel* label, const std::string& title);
    static void setTextColor(QWidget* control, const QColor& colour);
    // A button's title in a colour, centred.
    static void setButtonTitle(QPushButton* button, const std::string& title, const QColor& colour);
    // Places a control by its bottom-up frame in its parent; an empty frame hides it.
    static void place(QWidget* control, double x, double y, double w, double h);
    static QRectF frameOf(const QWidget* control);

    // The grounds of a figure the trader cannot change and of a field the trader types in.
    static QColor fixedGround() { return {218, 218, 218}; }
    static QColor inputGround() { return Qt::white; }

    static QColor red() { return {255, 0, 0}; }
    static QColor green() { return {0, 160, 0}; }
};

}  // namespace etrade
