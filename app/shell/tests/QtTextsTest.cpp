// Qt's own texts in the fields' right-click menus: Chinese where the system has Qt's
// translations, Qt's English (and a program that runs on) where it has not.
#include "shell/QtTexts.h"

#include "testsupport/TempHome.h"
#include "uitestsupport/QtTestApp.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDateEdit>
#include <QFile>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QTranslator>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The menu is only built, not shown, so no event loop is needed. createStandardContextMenu hands
// the menu to its caller, and since it is declared after the field it is deleted first, before the
// field could delete it as its child.
QStringList textFieldMenu() {
    QLineEdit field;
    const std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    QStringList texts;
    for (const QAction* action : menu->actions())
        if (!action->isSeparator()) texts << action->text();
    return texts;
}

// The menu a right click in a date field opens, read and closed as it shows.
QStringList dateFieldMenu() {
    QDateEdit field;
    field.show();
    QStringList texts;
    // Queued before the click is sent, because the menu runs its own event loop inside sendEvent
    // and comes back only once it is closed. The timer fires in that inner loop; without it the
    // call would wait for a user.
    QTimer::singleShot(0, &field, [&texts] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr) return;
        for (const QAction* action : menu->actions())
            if (!action->isSeparator()) texts << action->text();
        menu->close();
    });
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5), field.mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(&field, &click);
    return texts;
}

TEST(QtTexts, TheFieldsMenusAreInChineseWhereTheSystemHasTheTexts) {
    platform::ui::test::app();
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!QFile::exists(folder + QStringLiteral("/qtbase_zh_CN.qm")))
        GTEST_SKIP() << "no qtbase_zh_CN in " << folder.toStdString();
    QTranslator* texts = etrade::QtTexts::install(*QCoreApplication::instance());
    ASSERT_NE(texts, nullptr);
    const QStringList text = textFieldMenu();
    const QStringList date = dateFieldMenu();
    // Both menus are read by now, and their texts were fixed when they were built. The translator
    // has to go before the next test, which expects Qt's English from the same application.
    QCoreApplication::removeTranslator(texts);
    delete texts;
    for (const QStringList& menu : {text, date}) {
        EXPECT_TRUE(menu.join(QLatin1Char(' ')).contains(QStringLiteral("粘贴")))
            << menu.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(menu.join(QLatin1Char(' ')).contains(QStringLiteral("复制")))
            << menu.join(QLatin1Char('|')).toStdString();
        for (const QString& item : menu)
            EXPECT_FALSE(item.contains(QStringLiteral("Paste")) || item.contains(QStringLiteral("Select All")))
                << item.toStdString();
    }
}

TEST(QtTexts, WithoutTheTextsTheMenusKeepQtsOwn) {
    platform::ui::test::app();
    // A folder without them.
    const platform::test::TempHome home;
    // The second argument names the folder to look in. Null means that nothing was installed, so
    // this test has no translator to remove or delete.
    EXPECT_EQ(etrade::QtTexts::install(*QCoreApplication::instance(), QString::fromStdString(home.path().string())),
              nullptr);
    EXPECT_TRUE(textFieldMenu().join(QLatin1Char(' ')).contains(QStringLiteral("Paste")));
}

}  // namespace
