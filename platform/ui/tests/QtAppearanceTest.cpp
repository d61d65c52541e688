#include "ui/QtAppearance.h"

#include "uitestsupport/QtTestApp.h"

#include <QApplication>
#include <QPalette>
#include <gtest/gtest.h>
#include <vector>

namespace platform::ui {
namespace {

class QtAppearanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::app();
        saved = QApplication::palette();
        setWindowColour(Qt::white);
    }
    void TearDown() override { QApplication::setPalette(saved); }

    static void setWindowColour(QColor c) {
        QPalette p = QApplication::palette();
        p.setColor(QPalette::Window, c);
        QApplication::setPalette(p);
        QCoreApplication::processEvents();
    }

    QPalette saved;
};

TEST_F(QtAppearanceTest, FollowsThePaletteAndReportsChanges) {
    QtAppearance appearance;
    std::vector<bool> changes;
    appearance.setOnChange([&](bool dark) { changes.push_back(dark); });
    EXPECT_FALSE(appearance.isDark());
    setWindowColour(QColor(30, 30, 30));
    EXPECT_TRUE(appearance.isDark());
    setWindowColour(QColor(40, 40, 40));  // still dark: no second report
    setWindowColour(QColor(240, 240, 240));
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
}

TEST_F(QtAppearanceTest, SettingForcesEitherAppearance) {
    QtAppearance appearance;
    std::vector<bool> changes;
    appearance.setOnChange([&](bool dark) { changes.push_back(dark); });
    appearance.setMode(QtAppearance::Mode::Dark);
    EXPECT_TRUE(appearance.isDark());
    setWindowColour(Qt::white);  // forced: the palette does not matter
    EXPECT_TRUE(appearance.isDark());
    setWindowColour(Qt::black);
    appearance.setMode(QtAppearance::Mode::Light);
    EXPECT_FALSE(appearance.isDark());
    appearance.setMode(QtAppearance::Mode::FollowSystem);
    EXPECT_TRUE(appearance.isDark());
    EXPECT_EQ(changes, (std::vector<bool>{true, false, true}));
}

}  // namespace
}  // namespace platform::ui
