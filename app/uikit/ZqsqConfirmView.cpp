#include "uikit/UiText.h"
#include "uikit/ZqsqConfirmView.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace etrade {
namespace {

void showButton(QAbstractButton* button, const ZqsqConfirm::Control& control) {
    button->setText(uitext::fromUtf8(control.title));
    button->setEnabled(control.enabled);
    button->setVisible(!control.hidden);
}

}  // namespace

ZqsqConfirmView::ZqsqConfirmView(platform::NotificationCenter& center, QWidget* parent)
    : QWidget(parent), m_confirm(center), m_text(new QTextEdit(this)), m_check(new QCheckBox(this)),
      m_ok(new QPushButton(this)), m_cancel(new QPushButton(this)) {
    resize(kWidth, kHeight);
    m_text->setAcceptRichText(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_check);
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->addWidget(m_text, 1);
    layout->addLayout(buttons);

    // `clicked` comes from the user (mouse, keyboard), never from sync() setting the box.
    connect(m_check, &QCheckBox::clicked, this, [this](bool on) {
        m_confirm.changeCheck(on);
        sync();
    });
    connect(m_ok, &QPushButton::clicked, this, [this] {
        m_confirm.doneButtonClick();
        sync();
    });
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        m_confirm.cancelButtonClick();
        sync();
    });
    sync();
}

void ZqsqConfirmView::ShowInfo() {
    m_confirm.ShowInfo();
    sync();
}

void ZqsqConfirmView::ShowQsNotify(const std::string& text) {
    m_confirm.ShowQsNotify(text);
    sync();
}

void ZqsqConfirmView::sync() {
    const ZqsqConfirm::TextView& text = m_confirm.m_texttip();
    m_text->setReadOnly(!text.editable);
    if (m_text->toPlainText() != uitext::fromUtf8(text.text)) {
        m_text->setPlainText(uitext::fromUtf8(text.text));
    }
    const ZqsqConfirm::Control& check = m_confirm.m_bcheckread();
    showButton(m_check, check);
    m_check->setChecked(check.on);
    showButton(m_ok, m_confirm.m_bokbut());
    showButton(m_cancel, m_confirm.m_bcancelbut());
}

}  // namespace etrade
