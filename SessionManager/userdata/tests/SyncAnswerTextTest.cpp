#include "userdata/SyncAnswerText.h"

#include "testdoubles/IXAnswerBuilder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qor::mobile::test::IXAnswer;
using qor::mobile::test::IXAnswerBuilder;

// A room of none or less still reads as an empty text, and one beyond a WORD is cut to
// what the reader can take, never wrapped round to a small one.
TEST(SyncAnswerText, EveryRoomReadsWithinItsBuffer) {
  const std::string body = IXAnswerBuilder::JSONMIX(IXAnswer{"PData.SynchCloud", {"DataID"}, {{"66"}}, 0, "all well"});
  userdata::SyncAnswerText reply("PData.SynchCloud", body.data(), static_cast<int>(body.size()), true);
  ASSERT_TRUE(reply.Parsed());
  ASSERT_TRUE(reply.IX().MoveToLine(1));
  struct Case {
    int room;
    const char* field;
    const char* message;
  };
  for (const Case& c : {Case{-1, "", ""}, Case{0, "", ""}, Case{1, "", ""}, Case{2, "6", "a"}, Case{3, "66", "al"},
                        Case{70000, "66", "all well"}}) {
    SCOPED_TRACE(c.room);
    EXPECT_EQ(reply.Field("DataID", c.room), c.field);
    EXPECT_EQ(reply.Message(c.room), c.message);
  }
}

}  // namespace
