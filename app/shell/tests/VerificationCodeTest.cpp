// The verification-code picture: no code at first, exact comparison, a new code on a click
// or a login, unlike the one before, uniform digits.
#include "ShellTestSupport.h"

#include "shell/CustomCellBackground.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <array>

using namespace etrade;

namespace {

// Each test builds its own Picture, so a code made in one test can't reach another.
struct Picture {
    CustomCellBackground view{QRectF(0, 0, 80, 26), nullptr};
};

}  // namespace

TEST(VerificationCode, NoCodeAtFirstThenOnlyTheExactTextIsValid) {
    Picture p;
    p.view.setBshowyzm(true);
    EXPECT_TRUE(p.view.m_yzmstr().empty());
    // An empty code must not match empty input, or typing nothing would pass before a code exists.
    EXPECT_FALSE(p.view.IsValidYzm(std::string()));
    EXPECT_FALSE(p.view.IsValidYzm(std::string("0000")));

    p.view.GenYzm();
    const std::string code = p.view.m_yzmstr();
    ASSERT_EQ(code.size(), 4u);
    for (char c : code) EXPECT_TRUE(c >= '0' && c <= '9');
    struct Case {
        std::optional<std::string> typed;
        bool valid;
    } cases[] = {
        {code, true},          {" " + code, false},
        {code + " ", false},   {code.substr(0, 3), false},
        {std::nullopt, false}, {"\xEF\xBC\x90" + code.substr(1), false},  // a full-width first digit
    };
    for (const Case& c : cases) EXPECT_EQ(p.view.IsValidYzm(c.typed), c.valid) << c.typed.value_or("(none)");
    // After setBshowyzm(false) even the current code is refused, though the same text was accepted
    // in the loop above.
    p.view.setBshowyzm(false);
    EXPECT_FALSE(p.view.IsValidYzm(code));
}

TEST(VerificationCode, EveryNewCodeDiffersFromTheOneBeforeEvenWithinASecond) {
    Picture p;
    p.view.GenYzm();
    for (int i = 0; i < 200; ++i) {
        const std::string before = p.view.m_yzmstr();
        // Odd rounds go through the click, even ones call GenYzm directly, so both ways must avoid
        // a repeat. Independent draws would repeat once in 10000 rounds.
        if (i % 2)
            QTest::mouseClick(&p.view, Qt::LeftButton);
        else
            p.view.GenYzm();
        ASSERT_NE(p.view.m_yzmstr(), before) << i;
    }
}

TEST(VerificationCode, DigitsAreUniformAndMayStartWithZero) {
    Picture p;
    std::array<int, 10> counts{};
    bool leadingZero = false;
    for (int n = 0; n < 10000; ++n) {
        p.view.GenYzm();
        const std::string& code = p.view.m_yzmstr();
        ASSERT_EQ(code.size(), 4u);
        leadingZero = leadingZero || code[0] == '0';
        for (char c : code) ++counts[static_cast<std::size_t>(c - '0')];
    }
    EXPECT_TRUE(leadingZero);
    // 10000 codes of 4 digits are 40000 digits, so 4000 for each value. The standard deviation is
    // 60, which puts the 400 limit beyond six deviations and keeps chance failures negligible.
    for (int n : counts) EXPECT_NEAR(n, 4000, 400);
}

TEST(VerificationCode, DrawingAPictureWithoutCodeMakesOneAndPaintsTheGradient) {
    Picture p;
    // grab() renders the widget, and that painting has to create the missing code.
    const QImage image = p.view.grab().toImage();
    EXPECT_EQ(p.view.m_yzmstr().size(), 4u);
    // Light cyan at the top, white towards the bottom.
    const QColor top = image.pixelColor(2, 3);
    const QColor bottom = image.pixelColor(2, image.height() - 3);
    // Cyan holds less red than white, so the red channel alone shows the direction of the
    // gradient.
    EXPECT_LT(top.red(), bottom.red());
    EXPECT_GT(bottom.red(), 230);
}
