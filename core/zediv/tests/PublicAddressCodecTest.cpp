/*
 * Checks the byte layout of the public address request and how answers are taken apart, with no
 * network involved: AddressAnswer builds answers byte by byte, the table runs them through
 * ParseAnswer, and IpText turns addresses into text so that both sides are compared in one form.
 */
#include "zediv/PublicAddressCodec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using qor::zediv::PublicAddressCodec;

namespace {

// The body length sits at bytes 12 and 13 and the form at 14 and 15, low byte first, so a length
// of 32803 (0x8023) is stored as 23 80. An nAnnounced of 0 or more lets the head claim a length
// the body does not have.
std::vector<uint8_t> AddressAnswer(int nForm, const std::string& body, int nAnnounced = -1) {
  std::vector<uint8_t> a(16, 0);
  const int n = nAnnounced >= 0 ? nAnnounced : static_cast<int>(body.size());
  a[12] = static_cast<uint8_t>(n);
  a[13] = static_cast<uint8_t>(n >> 8);
  a[14] = static_cast<uint8_t>(nForm);
  a[15] = static_cast<uint8_t>(nForm >> 8);
  a.insert(a.end(), body.begin(), body.end());
  return a;
}

std::string IpText(const CLIB_IP& ip) {
  char text[64];
  clibIPToText(ip, text, sizeof(text));
  return text;
}

TEST(PublicAddressCodec, Request) {
  const auto r = PublicAddressCodec::BuildRequest();
  EXPECT_EQ(std::vector<uint8_t>(r.begin(), r.end()),
            (std::vector<uint8_t>{0x0C, 0, 0, 0, 0, 0, 6, 0, 6, 0, 0xE8, 0x0F, 1, 0, 0, 0}));
}

TEST(PublicAddressCodec, Answers) {
  struct Case {
    const char* pszName;
    std::vector<uint8_t> answer;
    bool bOk;
    std::string address;
    int nPort;
  };
  const CLIB_IP expected = clibTextToIP("203.0.113.9");
  const std::string v4 = IpText(expected);
  const Case cases[] = {
      {"address and port", AddressAnswer(56, std::string("203.0.113.9,7709\0", 17)), true, v4, 7709},
      {"extra field", AddressAnswer(56, "203.0.113.9,7709,x"), true, v4, 7709},
      {"address only", AddressAnswer(34, "203.0.113.9"), true, v4, 0},
      {"unknown form", AddressAnswer(12, "203.0.113.9"), false, "", 0},
      {"body past the bytes", AddressAnswer(34, "203.0.113.9", 40), false, "", 0},
      {"short head", std::vector<uint8_t>(10, 0), false, "", 0},
      {"body too long for the buffer", AddressAnswer(34, std::string(32803, 'a')), false, "", 0},
  };
  for (const Case& c : cases) {
    CLIB_IP ip;
    // Starts at 1 so that a parser leaving it alone shows up: address-only and refused answers
    // must set it to 0.
    WORD wPort = 1;
    EXPECT_EQ(PublicAddressCodec::ParseAnswer(c.answer, &ip, &wPort), c.bOk) << c.pszName;
    EXPECT_EQ(wPort, c.nPort) << c.pszName;
    if (c.bOk) {
      EXPECT_EQ(IpText(ip), c.address) << c.pszName;
    } else {
      EXPECT_EQ(ip.b[0] | ip.b[10] | ip.b[15], 0) << c.pszName;
    }
  }
  // BodyLength goes by the head alone: the body here is empty, yet 32802 comes back. One byte more
  // is past the limit and gives -1.
  EXPECT_EQ(PublicAddressCodec::BodyLength(AddressAnswer(34, "", 32802)), 32802);
  EXPECT_EQ(PublicAddressCodec::BodyLength(AddressAnswer(34, "", 32803)), -1);
}

}  // namespace
