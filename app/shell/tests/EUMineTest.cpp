// The main view's read-only text pane: a black, read-only text view over the whole pane,
// following the pane's frame; the program's pane makers make it.
#include "shell/EUMine.h"
#include "shell/MainViewPanes.h"
#include "shell/ShellMakers.h"

#include "uikit/CustonTextView.h"

#include "uitestsupport/QtTestApp.h"

#include <QFontInfo>
#include <QPalette>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace etrade {
namespace {

TEST(EUMineTest, TextViewIsReadOnlyBlackWithOliveTextOverThePane) {
    EUMine pane(QRectF(0, 20, 1024, 285), nullptr);
    CustonTextView* text = pane.textView();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->geometry(), QRect(0, 0, 1024, 285));
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_EQ(text->palette().color(QPalette::Base), QColor(Qt::black));
    EXPECT_EQ(text->palette().color(QPalette::Text), QColor(192, 192, 0));
    EXPECT_EQ(text->font().pixelSize(), EUMine::kFontPx);
    EXPECT_EQ(text->focusDelegate(), &pane);
    EXPECT_EQ(pane.viewRect(), QRectF(0, 20, 1024, 285));
    EXPECT_TRUE(text->toPlainText().isEmpty());
}

TEST(EUMineTest, SetFrameMovesThePaneAndItsOffsetsAndSizesTheText) {
    QWidget parent;
    parent.resize(1200, 800);
    EUMine pane(QRectF(0, 20, 1024, 285), nullptr, &parent);
    pane.setFrame(QRectF(10, 30, 640, 200));
    EXPECT_EQ(pane.geometry(), QRect(10, 30, 640, 200));
    EXPECT_EQ(pane.viewRect(), QRectF(10, 30, 640, 200));
    EXPECT_EQ(pane.offset_X, 10.0f);
    EXPECT_EQ(pane.offset_Y, 30.0f);
    EXPECT_EQ(pane.textView()->geometry(), QRect(0, 0, 640, 200));
    // A size the main view gives directly reaches the text view as well, once shown.
    pane.resize(300, 100);
    parent.show();
    EXPECT_EQ(pane.textView()->geometry(), QRect(0, 0, 300, 100));
}

TEST(EUMineTest, TheProgramsPaneMakersMakeIt) {
    QWidget parent;
    const MainViewPaneMakers parts = ShellMakers::defaults().mainView;
    EUBase* pane = parts.mine(nullptr, QRectF(0, 20, 800, 285), &parent);
    EXPECT_NE(dynamic_cast<EUMine*>(pane), nullptr);
}

}  // namespace
}  // namespace etrade
