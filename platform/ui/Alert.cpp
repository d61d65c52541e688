#include "ui/Alert.h"

#include "ui/ModalScope.h"

#include <QMessageBox>
#include <QPushButton>

namespace platform::ui {
namespace {

AlertSink* g_sink = nullptr;  // main thread only
int g_showing = 0;

}  // namespace

AlertAnswer Alert::show(const QString& text, bool withCancel, QWidget* parent) {
    return show(kTitle, text, withCancel, parent);
}

AlertAnswer Alert::show(const QString& title, const QString& text, bool withCancel, QWidget* parent) {
    ModalScope modal;
    ++g_showing;
    struct Done {
        ~Done() { --g_showing; }
    } done;
    if (g_sink) {
        return g_sink->answer(title, text, withCancel);
    }
    QMessageBox box(parent);
    box.setWindowTitle(title);
    box.setText(text);
    box.setIcon(QMessageBox::Warning);
    QPushButton* ok = box.addButton(kOk, QMessageBox::AcceptRole);
    QPushButton* cancel = withCancel ? box.addButton(kCancel, QMessageBox::RejectRole) : nullptr;
    box.setDefaultButton(ok);
    box.setEscapeButton(cancel ? cancel : ok);
    box.exec();
    return cancel && box.clickedButton() == cancel ? AlertAnswer::Cancel : AlertAnswer::Ok;
}

bool Alert::isShowing() { return g_showing > 0; }

void Alert::setSink(AlertSink* sink) { g_sink = sink; }

AlertSink* Alert::sink() { return g_sink; }

ScriptedAlertSink::ScriptedAlertSink() : previous_(Alert::sink()) { Alert::setSink(this); }

ScriptedAlertSink::~ScriptedAlertSink() { Alert::setSink(previous_); }

AlertAnswer ScriptedAlertSink::answer(const QString& title, const QString& text, bool withCancel) {
    shown_.push_back({title, text, withCancel});
    if (answers_.empty()) {
        return AlertAnswer::Ok;
    }
    const AlertAnswer a = answers_.front();
    answers_.pop_front();
    return withCancel ? a : AlertAnswer::Ok;
}

}  // namespace platform::ui
