/*
 * Checks a string holder that keeps its text enciphered under a key: how much it stores, when it
 * gives the text back and which part of the key counts. The size passed to GetData is the buffer's
 * size on entry and the text's length on return.
 */
#include "zediv/SafeMemoryString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using qor::zediv::SafeMemoryString;

namespace {

TEST(SafeMemoryString, RoundTripsByPaddedLength) {
  struct Case {
    size_t nText;
    int nStored;
  };
  // The stored length is the text rounded up to a multiple of 24, so 25 characters take 48. 1008
  // is 42 times 24 and the longest text kept; 1009 stores nothing.
  const Case cases[] = {{0, 0}, {1, 24}, {23, 24}, {24, 24}, {25, 48}, {1008, 1008}, {1009, 0}, {2000, 0}};
  for (const Case& c : cases) {
    SafeMemoryString s("user1234extra");
    const std::string text(c.nText, 'p');
    s.SetData(text.c_str());
    EXPECT_EQ(s.GetStoredLength(), c.nStored) << c.nText;
    if (c.nStored == 0) continue;
    // Kept enciphered: the clear text is not in memory.
    EXPECT_EQ(std::memcmp(s.GetStoredBytes(), text.data(), std::min<size_t>(text.size(), 8)) == 0, false);
    char buffer[1100];
    int nSize = static_cast<int>(sizeof(buffer));
    s.GetData(buffer, &nSize);
    EXPECT_EQ(nSize, static_cast<int>(c.nText));
    EXPECT_EQ(std::string(buffer), text);
  }
}

TEST(SafeMemoryString, BufferMustHoldTheTextAndItsTerminator) {
  SafeMemoryString s("k");
  const std::string password(24, 'x');
  s.SetData(password.c_str());
  char buffer[25];
  std::memset(buffer, '#', sizeof(buffer));
  int nSize = 23;
  s.GetData(buffer, &nSize);  // smaller than the stored length
  EXPECT_EQ(nSize, 23);
  nSize = 24;
  s.GetData(buffer, &nSize);  // no room for the terminator: nothing given back
  EXPECT_EQ(nSize, 24);
  EXPECT_NE(std::string(buffer, 24), password);
  nSize = 25;
  s.GetData(buffer, &nSize);
  EXPECT_EQ(nSize, 24);
  EXPECT_STREQ(buffer, password.c_str());
  // A null buffer just has to be survived.
  s.GetData(nullptr, &nSize);
}

TEST(SafeMemoryString, KeyUsesItsFirstEightBytes) {
  SafeMemoryString a("12345678-one");
  SafeMemoryString b("12345678-two");
  SafeMemoryString c("12345679");
  // a and b differ after the eighth byte, c in the eighth itself.
  for (SafeMemoryString* p : {&a, &b, &c}) p->SetData("secret");
  EXPECT_EQ(std::memcmp(a.GetStoredBytes(), b.GetStoredBytes(), 24), 0);
  EXPECT_NE(std::memcmp(a.GetStoredBytes(), c.GetStoredBytes(), 24), 0);
}

}  // namespace
