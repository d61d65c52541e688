#pragma once
// Text put into a field as the user puts it there: typed key by key (characters beyond
// Latin-1, such as full-width digits, arrive as the text of their key, as an input method
// gives them), or pasted from the clipboard with the paste keys.

#include <QClipboard>
#include <QGuiApplication>
#include <QKeySequence>
#include <QString>
#include <QTest>
#include <QWidget>

namespace platform::ui::test {

inline void typeText(QWidget* field, const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(field, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

inline void pasteText(QWidget* field, const QString& text) {
    QGuiApplication::clipboard()->setText(text);
    QTest::keySequence(field, QKeySequence::Paste);
}

}  // namespace platform::ui::test
