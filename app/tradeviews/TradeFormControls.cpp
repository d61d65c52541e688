/*
 * Builds, colours and places the controls of the bank and password forms. A caption keeps its
 * light-appearance colour on the label as a dynamic property, so recolour can work out the shown
 * colour afresh at each change of appearance. The fields carry their tag both themselves and in
 * ControlTags, and a formatter is a child of its field, so it goes when the field does. Placing,
 * alerts and secret text are handed on to shared helpers.
 */
#include "tradeviews/TradeFormControls.h"

#include "tradeviews/LockScreenPanel.h"
#include "tradeviews/PaletteColours.h"
#include "tradeviews/WtSidePanels.h"

#include "quote/HubState.h"
#include "uikit/CustonTextField.h"
#include "uikit/customTextFieldFormatter.h"

#include "ui/Alert.h"
#include "ui/BottomLeftFrame.h"
#include "ui/ControlTags.h"
#include "ui/Fonts.h"
#include "ui/QtAppearance.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>

namespace etrade {

namespace {

// The colour a caption was given, as the light appearance shows it.
constexpr const char* kLightColour = "etradeLightColour";

}  // namespace

QLabel* TradeFormControls::caption(QWidget* parent, const QString& text, const QColor& colour, double px) {
    auto* label = new QLabel(text, parent);
    label->setFont(platform::ui::Fonts::systemFont(px));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setCaptionColour(label, colour, false);
    return label;
}

void TradeFormControls::setCaptionColour(QLabel* label, const QColor& light, bool dark) {
    // The light colour is stored even when the dark one is shown: storing the converted colour
    // would make the next recolour convert it twice and lose the way back.
    label->setProperty(kLightColour, light);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, onPalette(light, dark));
    label->setPalette(p);
}

void TradeFormControls::recolour(QWidget* parent, bool dark) {
    for (QLabel* label : parent->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        const QVariant light = label->property(kLightColour);
        // A label that never went through setCaptionColour has no such property and keeps its
        // palette.
        if (light.isValid()) setCaptionColour(label, light.value<QColor>(), dark);
    }
}

CustomSecureTextField* TradeFormControls::secureField(QWidget* parent, int tag, getFocusDelegate* focus, int maxLength,
                                                      bool letters) {
    auto* field = new CustomSecureTextField(parent);
    field->setTag(tag);
    platform::ui::ControlTags::setTag(field, tag);
    field->setFocusDelegate(focus);
    // With no formatter installed, `letters` has no effect.
    if (maxLength > 0) {
        auto* formatter = new customTextFieldFormatter(field);
        formatter->setMaxLength(maxLength);
        formatter->setShowalpha(letters);
        field->setValidator(formatter);
    }
    return field;
}

CustonTextField* TradeFormControls::amountField(QWidget* parent, int tag, getFocusDelegate* focus) {
    auto* field = new CustonTextField(parent);
    field->setTag(tag);
    platform::ui::ControlTags::setTag(field, tag);
    field->setFocusDelegate(focus);
    auto* formatter = new customTextFieldFormatter(field);
    formatter->setShowDot(true);
    formatter->setMaxDecimals(kAmountDecimals);
    // Since unfitting text stays in the field, its content may carry too many decimals;
    // centsAmount is the test for that.
    formatter->setKeepsTyped(true);
    field->setValidator(formatter);
    return field;
}

// Counts the characters after the first point: "12.345" has its point at 2 and size 6, so 6 - 2 -
// 1 = 3 and it fails; "12.5", "12." and "12" pass. It does not test that the text is a number, and
// an empty one passes.
bool TradeFormControls::centsAmount(const QString& amount) {
    const qsizetype dot = amount.indexOf(u'.');
    return dot < 0 || amount.size() - dot - 1 <= kAmountDecimals;
}

QComboBox* TradeFormControls::choiceList(QWidget* parent, int tag) {
    auto* box = new QComboBox(parent);
    box->setEditable(false);
    if (tag != 0) platform::ui::ControlTags::setTag(box, tag);
    return box;
}

QPushButton* TradeFormControls::button(QWidget* parent, const QString& title) { return new QPushButton(title, parent); }

void TradeFormControls::place(QWidget* control, double x, double y, double w, double h) {
    platform::ui::BottomLeftFrame::place(control, QRectF(x, y, w, h));
}

bool TradeFormControls::dark(const HubState* state) {
    const float version = state ? state->m_fiosversion : HubState::kSystemVersion;
    // Both sides are float, so a version stored as 10.14f compares equal and counts; a double
    // literal could round differently.
    return platform::ui::QtAppearance::paletteIsDark() && version >= 10.14f;
}

QColor TradeFormControls::ground(const HubState* state) {
    return dark(state) ? QGuiApplication::palette().color(QPalette::Window) : WtSidePanels::ground(false);
}

platform::Secret<std::string> TradeFormControls::secretText(const QLineEdit& field) {
    return LockScreenPanel::secretText(field);
}

bool TradeFormControls::alert(QWidget* over, const QString& text, const QString& title, bool withCancel) {
    const QString shownTitle = title.isEmpty() ? platform::ui::Alert::kTitle : title;
    // Every answer other than Ok counts as false.
    return platform::ui::Alert::show(shownTitle, text, withCancel, over) == platform::ui::AlertAnswer::Ok;
}

void TradeFormControls::inform(QWidget* over, const QString& text) { platform::ui::Alert::inform(text, over); }

}  // namespace etrade
