#include "ui/BottomLeftFrame.h"
#include "ui/ControlTags.h"

#include "uitestsupport/QtTestApp.h"

#include <QPushButton>
#include <QWidget>
#include <gtest/gtest.h>

namespace platform::ui {
namespace {

class BottomLeftFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::app();
        parent.resize(400, 300);
        parent.show();
    }

    QWidget parent;
};

TEST_F(BottomLeftFrameTest, MeasuresFromTheBottomLeftCorner) {
    auto* child = new QWidget(&parent);
    BottomLeftFrame::place(child, QRectF(10, 20, 100, 30));
    EXPECT_EQ(child->geometry(), QRect(10, 250, 100, 30));
    EXPECT_EQ(BottomLeftFrame::frameOf(child), QRectF(10, 20, 100, 30));
}

TEST_F(BottomLeftFrameTest, PlacesAgainWhenTheParentResizes) {
    auto* child = new QWidget(&parent);
    auto* loose = new QWidget(&parent);
    loose->setGeometry(5, 5, 10, 10);
    BottomLeftFrame::place(child, QRectF(10, 20, 100, 30));
    parent.resize(500, 200);
    EXPECT_EQ(child->geometry(), QRect(10, 150, 100, 30));
    EXPECT_EQ(loose->geometry(), QRect(5, 5, 10, 10));  // never placed: left alone
}

TEST_F(BottomLeftFrameTest, AnEmptyFrameHidesAndASizedOneShowsAgain) {
    auto* child = new QPushButton(&parent);
    child->show();
    BottomLeftFrame::place(child, QRectF());
    EXPECT_FALSE(child->isVisible());
    EXPECT_TRUE(BottomLeftFrame::hiddenByFrame(child));
    BottomLeftFrame::place(child, QRectF(1, 1, 40, 20));
    EXPECT_TRUE(child->isVisible());
    EXPECT_FALSE(BottomLeftFrame::hiddenByFrame(child));
}

TEST_F(BottomLeftFrameTest, AChildHiddenByItsOwnerStaysHidden) {
    auto* child = new QWidget(&parent);
    child->hide();
    BottomLeftFrame::place(child, QRectF());
    BottomLeftFrame::place(child, QRectF(1, 1, 40, 20));
    EXPECT_FALSE(child->isVisible());
}

TEST_F(BottomLeftFrameTest, FindsControlsByTagDepthFirst) {
    auto* box = new QWidget(&parent);
    auto* inner = new QPushButton(box);
    auto* later = new QPushButton(&parent);
    ControlTags::setTag(inner, 7);
    ControlTags::setTag(later, 7);
    ControlTags::setTag(box, 3);
    EXPECT_EQ(ControlTags::viewWithTag(&parent, 7), inner);
    EXPECT_EQ(ControlTags::viewWithTag(&parent, 3), box);
    EXPECT_EQ(ControlTags::viewWithTag(&parent, 9), nullptr);
    EXPECT_EQ(ControlTags::tag(later), 7);
    EXPECT_EQ(ControlTags::viewWithTag(nullptr, 7), nullptr);
}

}  // namespace
}  // namespace platform::ui
