/*
 * Fills ValueRows value by value and checks the maps it hands out. Values are added in key order,
 * row after row, and take returns one map for each complete row. The tests then treat those maps
 * like ordinary ones: they compare, change, copy and move them. Owned builds the same content
 * through set, as the independent measure.
 */
#include "bridge/ValueRows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bridge {
namespace {

// Two rows of "a", "b" and a third left incomplete.
Value::Array ThreeRows() {
    // Five values on two keys make two full rows; the 3 gets its "a" but no "b", so take leaves it
    // out.
    ValueRows rows({"a", "b"}, 3);
    rows.add(1);
    rows.add("x");
    rows.add(2);
    rows.add(2.5);
    rows.add(3);
    return rows.take();
}

ValueMap Owned(int a, Value b) {
    ValueMap map;
    map.set("a", a);
    map.set("b", std::move(b));
    return map;
}

TEST(ValueRowsTest, RowsReadAsMapsOfTheirOwnAndAnIncompleteRowIsDropped) {
    const Value::Array rows = ThreeRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], Value(Owned(1, "x")));
    EXPECT_EQ(rows[1], Value(Owned(2, 2.5)));
    // Compared in both orders, since a row and a map built with set must be equal whichever stands
    // on the left.
    EXPECT_EQ(Value(Owned(2, 2.5)), rows[1]);
    EXPECT_NE(rows[0], rows[1]);
    EXPECT_EQ(*rows[1].find("b")->real(), 2.5);
    EXPECT_EQ(rows[1].find("c"), nullptr);
    std::string keys;
    for (const auto& [key, value] : *rows[0].map()) keys += key + "=" + value.description() + ";";
    EXPECT_EQ(keys, "a=1;b=x;");
}

TEST(ValueRowsTest, ChangingARowChangesThatMapAlone) {
    Value::Array rows = ThreeRows();
    // Copied before the change, so it must keep "a" as 1 and must not gain "c".
    Value copy = rows[0];
    rows[0].map()->set("a", 10);
    rows[0].map()->set("c", true);
    // The new key "c" goes to the end, after "b"; equality depends on key order, so the expected
    // map is built in the same order.
    EXPECT_EQ(rows[0], Value([] {
                  ValueMap m = Owned(10, "x");
                  m.set("c", true);
                  return m;
              }()));
    EXPECT_EQ(copy, Value(Owned(1, "x")));
    EXPECT_FALSE(copy.map()->erase("c"));
    EXPECT_TRUE(copy.map()->erase("a"));
    EXPECT_EQ(copy.map()->size(), 1u);
    EXPECT_EQ(*rows[1].find("a")->integer(), 2);
}

// Copies of a row must stay valid when the array is gone. Assigning one row over another also
// checks that the old content is let go properly.
TEST(ValueRowsTest, ARowOutlivesTheOthersAndTheArray) {
    Value kept;
    {
        Value::Array rows = ThreeRows();
        kept = rows[1];
        Value assigned;
        assigned = rows[0];
        assigned = rows[1];
        rows.clear();
        EXPECT_EQ(assigned, kept);
    }
    EXPECT_EQ(kept, Value(Owned(2, 2.5)));
}

TEST(ValueRowsTest, ARowMapMovedFromIsEmptyAndUsable) {
    Value::Array rows = ThreeRows();
    // Copied out of its row first, so the moves below empty this map and leave the array alone.
    ValueMap row = *rows[0].map();
    ValueMap taken(std::move(row));
    // What a map moved from holds is the point here.
    EXPECT_TRUE(row.empty());  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(row.find("a"), nullptr);
    row.set("z", 1);
    EXPECT_EQ(row.size(), 1u);
    ValueMap assigned;
    assigned = std::move(taken);
    EXPECT_TRUE(taken.empty());  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(Value(assigned), Value(Owned(1, "x")));
}

TEST(ValueRowsTest, NoCompleteRowGivesNoMaps) {
    ValueRows none({"a"}, 0);
    EXPECT_TRUE(none.take().empty());
    // Without keys no row can ever become complete, so an added value gives no maps and must not
    // cause a division by the key count.
    ValueRows keyless({}, 4);
    keyless.add(1);
    EXPECT_TRUE(keyless.take().empty());
    ValueRows partial({"a", "b"}, 1);
    partial.add(1);
    EXPECT_TRUE(partial.take().empty());
}

}  // namespace
}  // namespace bridge
