/*
 * Makes the labels, fields, lists and buttons of the trading pages and sets their colours, tags
 * and frames. The field makers build on one another: codeInput and numberInput both start from
 * input and then change one behaviour, so a change in input reaches all three. Colours go through
 * each control's own palette, and every control made belongs to the parent passed in.
 */
#include "tradeviews/WtControls.h"

#include "ui/BottomLeftFrame.h"
#include "ui/ControlTags.h"
#include "ui/Fonts.h"
#include "tradeviews/WtComboBox.h"
#include "uikit/CustonTextField.h"
#include "uikit/customTextFieldFormatter.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace etrade {

QLabel* WtControls::caption(QWidget* parent, const std::string& title, int tag) {
    auto* label = new QLabel(QString::fromStdString(title), parent);
    label->setFont(platform::ui::Fonts::systemFont(14));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setTextColor(label, Qt::black);
    if (tag != 0) platform::ui::ControlTags::setTag(label, tag);
    return label;
}

QLabel* WtControls::display(QWidget* parent, const std::string& title) {
    auto* label = new QLabel(QString::fromStdString(title), parent);
    label->setAutoFillBackground(true);
    QPalette p = label->palette();
    p.setColor(QPalette::Window, fixedGround());
    // Ground and text are set together, so the text stays black on the fixed ground whatever the
    // application's palette is.
    p.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(p);
    label->setIndent(3);
    return label;
}

CustonTextField* WtControls::input(QWidget* parent, int tag, int maxLength, bool dot, getFocusDelegate* focus) {
    auto* field = new CustonTextField(parent);
    field->setTag(tag);
    platform::ui::ControlTags::setTag(field, tag);
    auto* formatter = new customTextFieldFormatter(field);
    formatter->setMaxLength(maxLength);
    formatter->setShowDot(dot);
    field->setValidator(formatter);
    QPalette p = field->palette();
    p.setColor(QPalette::Base, inputGround());
    p.setColor(QPalette::Text, Qt::black);
    field->setPalette(p);
    field->setFocusDelegate(focus);
    return field;
}

CustonTextField* WtControls::codeInput(QWidget* parent, int tag, getFocusDelegate* focus) {
    CustonTextField* field = input(parent, tag, kCodeLength, false, focus);
    // The same kCodeLength limits the entry and tells when it is full, so the two must stay equal.
    field->setClickChoosesWhenFull(kCodeLength);
    return field;
}

CustonTextField* WtControls::numberInput(QWidget* parent, int tag, int maxLength, bool dot, getFocusDelegate* focus) {
    CustonTextField* field = input(parent, tag, maxLength, dot, focus);
    // The formatter is found as the child input gave the field; were it created under another
    // parent, the search would find nothing and the field would not keep unfitting text.
    if (auto* formatter = field->findChild<customTextFieldFormatter*>()) formatter->setKeepsTyped(true);
    return field;
}

QComboBox* WtControls::combo(QWidget* parent, int tag, const std::string& title) {
    auto* box = new WtComboBox(parent);
    box->setEditable(false);
    box->setTag(tag);
    if (tag != 0) platform::ui::ControlTags::setTag(box, tag);
    // With nothing chosen, the title shows as placeholder text, which is also where reloadItems
    // takes it from while the index is -1. Until the list is given an item source, opening it
    // refills nothing.
    box->setCurrentIndex(-1);
    box->setPlaceholderText(QString::fromStdString(title));
    return box;
}

QPushButton* WtControls::button(QWidget* parent, const std::string& title) {
    return new QPushButton(QString::fromStdString(title), parent);
}

void WtControls::setTitle(QLabel* label, const std::string& title) { label->setText(QString::fromStdString(title)); }

void WtControls::setTextColor(QWidget* control, const QColor& colour) {
    QPalette p = control->palette();
    // Labels draw their text with WindowText and buttons with ButtonText; setting both lets one
    // method serve either kind.
    p.setColor(QPalette::WindowText, colour);
    p.setColor(QPalette::ButtonText, colour);
    control->setPalette(p);
}

void WtControls::setButtonTitle(QPushButton* button, const std::string& title, const QColor& colour) {
    button->setText(QString::fromStdString(title));
    setTextColor(button, colour);
}

void WtControls::place(QWidget* control, double x, double y, double w, double h) {
    platform::ui::BottomLeftFrame::place(control, QRectF(x, y, w, h));
}

QRectF WtControls::frameOf(const QWidget* control) {
    // A control for which no frame is known gives an empty rectangle at the origin, so callers
    // cannot tell it from one placed there with no size.
    return platform::ui::BottomLeftFrame::frameOf(control).value_or(QRectF());
}

}  // namespace etrade
