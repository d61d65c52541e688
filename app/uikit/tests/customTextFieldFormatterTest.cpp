#include "uikit/customTextFieldFormatter.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace etrade;

namespace {

struct FormatCase {
    const char* text;
    int maxLength;
    bool showDot;
    bool showalpha;
    bool accepted;
};

TEST(customTextFieldFormatterTest, CaseTable) {
    const QString digits101(101, QChar(u'1'));
    const QString digits100(100, QChar(u'1'));
    const FormatCase cases[] = {
        {"123", 100, false, false, true}, {"12.5", 100, false, false, false}, {"12a", 100, false, false, false},
        {"12.5", 100, true, false, true}, {"1.2.3", 100, true, false, false}, {".", 100, true, false, true},
        {"A1b2", 100, false, true, true}, {"A1-2", 100, false, true, false},  {"-12", 100, true, true, false},
        {"1 2", 100, true, true, false},  {"１２", 100, true, true, false},  // full-width digits are not digits here
        {"中", 100, true, true, false},   {"", 0, false, false, true},        {"1", 0, false, false, false},
        {"12345", 5, false, false, true}, {"123456", 5, false, false, false},
    };
    for (const FormatCase& c : cases) {
        customTextFieldFormatter f;
        f.setMaxLength(c.maxLength);
        f.setShowDot(c.showDot);
        f.setShowalpha(c.showalpha);
        EXPECT_EQ(f.isPartialStringValid(QString::fromUtf8(c.text)), c.accepted) << c.text;
    }
    customTextFieldFormatter f;
    EXPECT_EQ(f.maxLength(), 100);
    EXPECT_FALSE(f.showDot());
    EXPECT_FALSE(f.showalpha());
    EXPECT_TRUE(f.isPartialStringValid(digits100));
    EXPECT_FALSE(f.isPartialStringValid(digits101));
}

TEST(customTextFieldFormatterTest, WorkingFlagIsClearedForEachCheck) {
    customTextFieldFormatter f;
    f.setShowDot(true);
    EXPECT_TRUE(f.isPartialStringValid(QStringLiteral("1.5")));
    EXPECT_TRUE(f.dotNum());
    EXPECT_TRUE(f.isPartialStringValid(QStringLiteral("2.5")));
    EXPECT_TRUE(f.isPartialStringValid(QString()));
    EXPECT_FALSE(f.dotNum());
}

TEST(customTextFieldFormatterTest, ObjectValueIsTheText) {
    customTextFieldFormatter f;
    QString value;
    EXPECT_TRUE(f.getObjectValue(value, QStringLiteral("12a")));
    EXPECT_EQ(value, QStringLiteral("12a"));
    EXPECT_EQ(f.stringForObjectValue(QStringLiteral("x")), QStringLiteral("x"));
}

TEST(customTextFieldFormatterTest, RefusedEditKeepsTheFieldText) {
    QLineEdit field;
    customTextFieldFormatter f;
    f.setShowDot(true);
    field.setValidator(&f);
    QTest::keyClicks(&field, QStringLiteral("12.5.a7"));
    EXPECT_EQ(field.text(), QStringLiteral("12.57"));
}

// A field whose number becomes a value keeps what was typed for its page to refuse in words:
// a dropped key would make another number of it. The length stays a hard limit.
TEST(customTextFieldFormatterTest, AFieldThatKeepsTypedTextDropsNoKeyWithinItsLength) {
    struct Case {
        const char* typed;
        int maxDecimals;
        const char* kept;
    };
    const Case cases[] = {
        {"1e5", -1, "1e5"}, {"-5", -1, "-5"},      {"1,000", -1, "1,000"},   {"12.345", 2, "12.345"},
        {"1 2", -1, "1 2"}, {"12.34", 2, "12.34"}, {"1234567", -1, "12345"},
    };
    for (const Case& c : cases) {
        QLineEdit field;
        customTextFieldFormatter f;
        f.setShowDot(true);
        f.setMaxLength(5 + (c.maxDecimals < 0 ? 0 : 1));
        f.setMaxDecimals(c.maxDecimals);
        f.setKeepsTyped(true);
        field.setValidator(&f);
        QTest::keyClicks(&field, QString::fromUtf8(c.typed));
        EXPECT_EQ(field.text(), QString::fromUtf8(c.kept)) << c.typed;
    }
}

}  // namespace
