#pragma once
// A box over a window closed with Return, as the user closes one: the press goes to the box,
// which closes on it, and the release to what has the keys once it is gone, the field that
// had them before. That release must act nowhere; a test checks what the field's page did.

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <gtest/gtest.h>

namespace platform::ui::test {

inline void closeABoxByReturnOver(QWidget* field) {
    ASSERT_EQ(QApplication::focusWidget(), field);
    QMessageBox box(QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("提示"), QMessageBox::Ok,
                    field->window());
    box.show();
    QApplication::setActiveWindow(&box);
    ASSERT_FALSE(field->hasFocus());
    QTest::keyPress(&box, Qt::Key_Return);
    ASSERT_FALSE(box.isVisible());
    // The box gone, its window's leaving is told first; then the window behind has the keys.
    QApplication::processEvents();
    QApplication::setActiveWindow(field->window());
    ASSERT_EQ(QApplication::focusWidget(), field);
    QTest::keyRelease(field, Qt::Key_Return);
}

}  // namespace platform::ui::test
