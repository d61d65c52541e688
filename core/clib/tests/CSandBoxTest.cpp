/*
 * Checks CSandBox, which keeps texts in numbered slots of a byte store and finds its way by a
 * chain of 16-bit offsets at the store's start. Reset lays out a new chain and loses the stored
 * texts; SetData, GetData and CheckData then work on the slots. StoreBytes exposes the raw bytes,
 * so the tests can follow the chain themselves and compare the whole store before and after a
 * call.
 */
#include "clib/CSandBox.h"

#include "DebugSinkCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>

namespace {

int g_sleeps = 0;
// Stands in for the real sleep, so the penalty is counted without the test waiting five seconds.
void CountSleep(DWORD ms) {
  EXPECT_EQ(ms, 5000u);
  ++g_sleeps;
}

// Trial division by odd numbers up to the square root. 2 is refused on purpose; 3 passes without
// entering the loop, and 9 fails at d = 3.
bool IsOddPrime(int v) {
  if (v < 3 || v % 2 == 0) return false;
  for (int d = 3; d * d <= v; d += 2)
    if (v % d == 0) return false;
  return true;
}

}  // namespace

TEST(CSandBox, WalkVisitsDistinctOddPrimesAndEndsOnMaxPlusTwo) {
  auto box = std::make_unique<CSandBox>();
  for (int round = 0; round < 20; ++round) {
    box->Reset();
    const BYTE* s = box->StoreBytes();
    std::set<int> seen;
    int at = 0, largest = 0;
    for (int i = 0; i < 19; ++i) {
      // Each link is a little-endian pair holding the offset of the next link: bytes 0x25 0x01
      // give 293, and the next read starts at s[293].
      at = s[at] | s[at + 1] << 8;
      EXPECT_TRUE(IsOddPrime(at)) << at;
      seen.insert(at);
      largest = std::max(largest, at);
    }
    // Nineteen distinct values prove that the chain has no loop; the twentieth read gives the end
    // mark, two above the largest link.
    EXPECT_EQ(seen.size(), 19u);
    int last = s[at] | s[at + 1] << 8;
    EXPECT_EQ(last, largest + 2);
    CSandBox::Walk w = box->DoWalk();
    EXPECT_EQ(w.last, last);
    EXPECT_LE(w.r, 418);
    EXPECT_GE(w.stride, 4120);
    EXPECT_LE(w.stride, 4956);
  }
}

TEST(CSandBox, SetGetAndResetLosesSlots) {
  auto box = std::make_unique<CSandBox>();
  ASSERT_TRUE(box->SetData(0, "secret-0"));
  // With their terminators these texts take 24 and 25 bytes, so the round trip is tried at a
  // multiple of eight and just past it.
  ASSERT_TRUE(box->SetData(1, std::string(23, 'x').c_str()));
  ASSERT_TRUE(box->SetData(2, std::string(24, 'y').c_str()));
  char out[64];
  ASSERT_TRUE(box->GetData(0, out, sizeof(out)));
  EXPECT_STREQ(out, "secret-0");
  ASSERT_TRUE(box->GetData(1, out, sizeof(out)));
  EXPECT_EQ(std::string(out), std::string(23, 'x'));
  ASSERT_TRUE(box->GetData(2, out, sizeof(out)));
  EXPECT_EQ(std::string(out), std::string(24, 'y'));
  // The size includes the terminator: 4 leaves room for "sec", and 1 would leave room for no text,
  // so it is refused.
  ASSERT_TRUE(box->GetData(0, out, 4));
  EXPECT_STREQ(out, "sec");
  EXPECT_FALSE(box->GetData(0, out, 1));
  EXPECT_FALSE(box->GetData(0, nullptr, 10));
  box->Reset();
  // GetData may still succeed on a slot that Reset has lost; the only promise is that the old text
  // does not come back.
  if (box->GetData(0, out, sizeof(out))) {
    EXPECT_STRNE(out, "secret-0");
  }
}

TEST(CSandBox, StoredTextIsNotInTheClear) {
  auto box = std::make_unique<CSandBox>();
  const std::string secret = "PlainPassword123";
  ASSERT_TRUE(box->SetData(0, secret.c_str()));
  // The length is passed explicitly because the store may hold zero bytes, which would end a C
  // string early.
  std::string store(reinterpret_cast<const char*>(box->StoreBytes()), CSandBox::kStoreBytes);
  EXPECT_EQ(store.find(secret), std::string::npos);
}

TEST(CSandBox, CheckAndPenalty) {
  auto box = std::make_unique<CSandBox>();
  box->SetPenaltySleep(CountSleep);
  ASSERT_TRUE(box->SetData(0, "pw"));
  EXPECT_TRUE(box->CheckData(0, "pw", 1));
  g_sleeps = 0;
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(box->CheckData(0, "bad", 1));
  EXPECT_EQ(g_sleeps, 0);
  EXPECT_FALSE(box->CheckData(0, "bad", 1));  // the fifth waits
  EXPECT_EQ(g_sleeps, 1);
  EXPECT_FALSE(box->CheckData(0, "bad", 1));  // the count started again
  EXPECT_EQ(g_sleeps, 1);
  // Failures with a last argument of 0 are not counted; if they were, ten of them would have slept
  // again.
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(box->CheckData(0, "bad", 0));
  EXPECT_EQ(g_sleeps, 1);
  EXPECT_TRUE(box->CheckData(0, "pw", 1));  // clears the count
  // One counted failure was pending before the success. Had it not been cleared, these four would
  // make five and trigger a sleep.
  for (int i = 0; i < 4; ++i) box->CheckData(0, "bad", 1);
  EXPECT_EQ(g_sleeps, 1);
}

TEST(CSandBox, OverlongTextsAreRefusedAndNothingIsWritten) {
  DebugSinkCapture sink;
  auto box = std::make_unique<CSandBox>();
  ASSERT_TRUE(box->SetData(0, "keep"));
  // A copy of the whole store, so that a refused text that wrote even one byte in any slot is
  // noticed.
  std::string before(reinterpret_cast<const char*>(box->StoreBytes()), CSandBox::kStoreBytes);
  EXPECT_FALSE(box->SetData(0, std::string(4080, 'z').c_str()));
  EXPECT_FALSE(box->SetData(1, std::string(5000, 'z').c_str()));
  // Slot 3 lies near the end of the store: a long text there would pass its end.
  EXPECT_FALSE(box->SetData(3, std::string(4000, 'z').c_str()));
  std::string after(reinterpret_cast<const char*>(box->StoreBytes()), CSandBox::kStoreBytes);
  EXPECT_EQ(before, after);
  char out[16];
  ASSERT_TRUE(box->GetData(0, out, sizeof(out)));
  EXPECT_STREQ(out, "keep");
  std::string reports;
  for (const std::string& line : sink.Lines()) reports += line;
  EXPECT_NE(reports.find("cbData < SANDBOX_CNT_MAX"), std::string::npos);
  // The longest text a slot takes still round-trips.
  std::string longest(CSandBox::kMaxTextLength, 'q');
  ASSERT_TRUE(box->SetData(0, longest.c_str()));
  std::string back(4096, '\0');
  ASSERT_TRUE(box->GetData(0, back.data(), 4096));
  EXPECT_EQ(back.substr(0, back.find('\0')), longest);
}

// A slot that was never stored holds arbitrary content, so GetData may return true or false. When
// it returns true, the text must end inside the buffer, and CheckData must not match in any case.
TEST(CSandBox, NeverStoredSlotDoesNotOverrun) {
  for (int i = 0; i < 50; ++i) {
    auto box = std::make_unique<CSandBox>();
    char out[4096];
    for (UINT slot = 0; slot < 6; ++slot) {
      if (box->GetData(slot, out, sizeof(out))) {
        EXPECT_LT(strnlen(out, sizeof(out)), sizeof(out));
      }
    }
    for (UINT slot = 0; slot < 6; ++slot) EXPECT_FALSE(box->CheckData(slot, "x", 0)) << slot;
  }
}
