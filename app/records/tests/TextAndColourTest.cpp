/*
 * Covers three separate helpers: text measuring with fixed character widths, the choice of text
 * colour, and archiving of a grid column list. Each test builds its own objects, and nothing is
 * shared between them.
 */
#include "records/Appearance.h"
#include "records/TextMeasurer.h"
#include "records/gridCellInfoForCache.h"

#include "records/RecordArchive.h"

#include <gtest/gtest.h>

using namespace etrade;

TEST(FixedAdvanceTextMeasurer, AsciiAndWideCharactersAndLimits) {
    // Widths are fractions of the font size: at 20, a narrow character takes 10 and a wide one 20,
    // so two wide and one narrow give 50. The height is 1.2 times the size, and both results are
    // cut to the limits: 40 by 24 becomes 30 by 10.
    FixedAdvanceTextMeasurer measurer(0.5, 1.0);
    TextAttributes attributes;
    attributes.fontSize = 20.0;
    EXPECT_EQ(measurer.boundingSize("ab", attributes), (TextSize{20.0, 24.0}));
    EXPECT_EQ(measurer.boundingSize("股东a", attributes).width, 50.0);
    EXPECT_EQ(measurer.boundingSize("", attributes), (TextSize{0.0, 0.0}));
    EXPECT_EQ(measurer.boundingSize("abcd", attributes, 30.0, 10.0), (TextSize{30.0, 10.0}));
    // Broken UTF-8 is measured, not trusted.
    EXPECT_GE(measurer.boundingSize(std::string("\xe8\x82", 2), attributes).width, 0.0);
}

TEST(Appearance, TextColourNeedsDarkAndARecentSystem) {
    FixedAppearance dark(true);
    FixedAppearance light(false);
    EXPECT_EQ(appearanceTextColor(&dark, 11.0), Color::white());
    // The system version is compared as a number, and 10.13 is too low even with a dark
    // appearance.
    EXPECT_EQ(appearanceTextColor(&dark, 10.13), Color::black());
    EXPECT_EQ(appearanceTextColor(&light, 11.0), Color::black());
    EXPECT_EQ(appearanceTextColor(nullptr, 11.0), Color::black());
}

TEST(gridCellInfoForCache, ArchivesItsListUnderItsKey) {
    gridCellInfoForCache holder;
    holder.gridCellInfoArray =
        std::vector<GridCellInfo>{{1, "代码", 60, 1, true, true, 0}, {2, "名称", 80, -1, true, false, 1}};
    platform::KeyedArchiver coder;
    holder.encodeWithCoder(coder);
    // The key is part of the stored format, so renaming it would make existing archives
    // unreadable.
    EXPECT_EQ(coder.fields().count("gridCellInfoForCacheArray"), 1u);
    auto bytes = archiveRecord("root", holder);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(unarchiveRecord<gridCellInfoForCache>(*bytes, "root"), holder);

    // A holder without a list stays without one; releasing empties the list in place.
    gridCellInfoForCache empty;
    EXPECT_FALSE(unarchiveRecord<gridCellInfoForCache>(*archiveRecord("root", empty), "root")->gridCellInfoArray);
    holder.releaseSiteinfos();
    ASSERT_TRUE(holder.gridCellInfoArray);
    EXPECT_TRUE(holder.gridCellInfoArray->empty());
}
