#pragma once
// The controls of the bank and password pages: captions, masked and amount fields, choice
// lists and buttons in the look both pages share, the ground they lie on in either
// appearance (the dark window's own in the dark one, with captions that read on it; the fields
// in the appearance's own colours, never a white box on the dark ground), and the alerts they
// show. Frames are bottom-up in the parent.

#include "foundation/Secret.h"

#include <QColor>
#include <QString>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace etrade {

class CustomSecureTextField;
class CustonTextField;
class HubState;
class getFocusDelegate;

class TradeFormControls {
public:
    // Not editable, clear, borderless, system font of `px` pixels; `colour` as the light
    // appearance shows it (recolour gives the dark one's).
    static QLabel* caption(QWidget* parent, const QString& text, const QColor& colour = Qt::black, double px = 14);
    // Gives a caption its colour as the light appearance shows it, kept for recolour, and
    // colours it for the appearance now shown.
    static void setCaptionColour(QLabel* label, const QColor& light, bool dark);
    // Colours the direct children's captions for the appearance: as named, or as they read on
    // the dark ground.
    static void recolour(QWidget* parent, bool dark);
    // A masked field taking digits (and ASCII letters with `letters`) up to `maxLength`
    // characters; no filter at all with maxLength 0.
    static CustomSecureTextField* secureField(QWidget* parent, int tag, getFocusDelegate* focus, int maxLength,
                                              bool letters);
    // Money moves in cents: an amount never carries more decimals than this.
    static constexpr int kAmountDecimals = 2;
    // Digits and one decimal point with at most two decimals, at most 100 characters; other
    // text is kept as typed, for the page to refuse in words.
    static CustonTextField* amountField(QWidget* parent, int tag, getFocusDelegate* focus);
    // Whether a typed amount has no more decimals than money carries.
    static bool centsAmount(const QString& amount);
    // A list that cannot be typed into; tagged for viewWithTag.
    static QComboBox* choiceList(QWidget* parent, int tag);
    static QPushButton* button(QWidget* parent, const QString& title);
    static void place(QWidget* control, double x, double y, double w, double h);

    // Whether the pages show the dark appearance.
    static bool dark(const HubState* state);
    // The pages' ground: that of the order page's side panels in the light appearance, the
    // window's own in the dark one.
    static QColor ground(const HubState* state);
    // A field's text as a secret; the field's own copy is the caller's to clear.
    static platform::Secret<std::string> secretText(const QLineEdit& field);
    // The modal alert over the control's window; true when its first button closed it.
    static bool alert(QWidget* over, const QString& text, const QString& title = {}, bool withCancel = false);
    // A success over the control's window: the information icon and "确定" alone.
    static void inform(QWidget* over, const QString& text);
};

}  // namespace etrade
