/*
 * Checks the escape codings for bytes, GBK texts and percent signs, and the file in which a
 * generated identifier is kept under a key. The escape tests compare both directions with literals
 * and then try malformed input and short buffers. The file tests go mostly through Load, which
 * returns the identifier and reports through created whether a new one was made; they work in a
 * ClibTempHome so that each starts with its own files.
 */
#include "clib/ClibEscape.h"
#include "clib/ClibIdFile.h"

#include "ClibTempHome.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <string>

TEST(ClibEscape, Bytes) {
  const BYTE in[3] = {'a', 9, '|'};
  char out[16];
  EXPECT_EQ(clibEscapeBytes(in, 3, out, sizeof(out)), 5);
  EXPECT_STREQ(out, "a\\t\\s");
  BYTE back[8];
  EXPECT_EQ(clibUnescapeBytes(out, back, sizeof(back)), 3);
  EXPECT_EQ(0, memcmp(in, back, 3));
  // An unknown escape or a backslash at the end fails the whole byte conversion, while the text
  // decoder below puts a '*' and goes on.
  EXPECT_EQ(clibUnescapeBytes("\\x", back, sizeof(back)), -1);
  EXPECT_EQ(clibUnescapeBytes("abc\\", back, sizeof(back)), -1);
  EXPECT_EQ(clibUnescapeBytes("abc", back, 2), -1);
  // The result has five characters and needs a sixth byte for the terminator; even the failed call
  // leaves the text terminated.
  EXPECT_EQ(clibEscapeBytes(in, 3, out, 5), -1);
  EXPECT_EQ(out[4], '\0');
}

TEST(ClibEscape, Texts) {
  char out[64];
  EXPECT_EQ(clibEscapeText(FALSE, "a,b", -1, out, sizeof(out)), 4);
  EXPECT_STREQ(out, "a\\,b");
  clibEscapeText(TRUE, "a,b", -1, out, sizeof(out));
  EXPECT_STREQ(out, "a\\u12Cb");
  clibEscapeText(TRUE, "\x81\x7C", -1, out, sizeof(out));  // second byte is '|'
  EXPECT_STREQ(out, "\\u2817C");
  clibEscapeText(TRUE, "\xB0\xA1x\\", -1, out, sizeof(out));  // a plain two-byte character
  EXPECT_STREQ(out, "\xB0\xA1x\\\\");
  clibEscapeText(TRUE, "\x81\x30\x81\x39", -1, out, sizeof(out));  // four plain bytes
  EXPECT_STREQ(out, "\x81\x30\x81\x39");
  clibEscapeText(TRUE, "\x81\x40", -1, out, sizeof(out));  // trail byte '@'
  EXPECT_STREQ(out, "\\u28140");
  clibEscapeText(TRUE, "\x01\x7F\xFF", -1, out, sizeof(out));
  EXPECT_STREQ(out, "\\u101\\u17F\\u1FF");

  EXPECT_EQ(clibUnescapeText("a\\u12Cb", out, sizeof(out)), 3);
  EXPECT_STREQ(out, "a,b");
  clibUnescapeText("a\\qb", out, sizeof(out));
  EXPECT_STREQ(out, "a*qb");
  clibUnescapeText("\\u0x\\u2zz\\", out, sizeof(out));
  EXPECT_STREQ(out, "*u0x*u2zz*");
  clibUnescapeText("\\,\\|\\\\", out, sizeof(out));
  EXPECT_STREQ(out, ",|\\");
  EXPECT_EQ(clibUnescapeText(nullptr, out, sizeof(out)), -1);

  char small[6];
  // The full text needs seven characters and the buffer holds five, so the cut falls inside the
  // second escape and the call reports -1.
  EXPECT_EQ(clibEscapeText(FALSE, "a,b,c", -1, small, sizeof(small)), -1);
  EXPECT_STREQ(small, "a\\,b\\");
  // The escaped text takes seven characters and a terminator, exactly the size of the array.
  char place[8] = "a,b,c";
  clibEscapeInPlace(FALSE, place, sizeof(place));
  EXPECT_STREQ(place, "a\\,b\\,c");
  clibUnescapeInPlace(place, sizeof(place));
  EXPECT_STREQ(place, "a,b,c");
}

TEST(ClibEscape, PercentCoding) {
  char out[64];
  // The blank and the dot grow to three characters each: 1 + 3 + 1 + 3 + 1 = 9.
  EXPECT_EQ(clibPercentEncode("a b.c", out, sizeof(out)), 9);
  EXPECT_STREQ(out, "a%20b%2Ec");
  // Hex digits count in either case, '+' does not become a blank, and an invalid sequence is
  // copied as it stands: 2 + 1 + 3 = 6.
  EXPECT_EQ(clibPercentDecode("%4a%4A+%zz", out, sizeof(out)), 6);
  EXPECT_STREQ(out, "JJ+%zz");
  EXPECT_EQ(clibPercentDecode("abcdef", out, 4), -1);
  char text[] = "x%25y%";
  EXPECT_STREQ(clibUrlDecodeInPlace(text), "x%y%");
  char utf8[] = "%E4%B8%AD";  // one CJK character in UTF-8
  ASSERT_NE(clibUrlDecodeToLocal(utf8), nullptr);
  // The three UTF-8 bytes become two GBK bytes, so the result fits in place.
  EXPECT_STREQ(utf8, "\xD6\xD0");
  EXPECT_EQ(clibUrlDecodeToLocal(nullptr), nullptr);
}

namespace {

std::string Load(const std::string& path, const char* key, BOOL* created, BOOL builtIn = TRUE) {
  char id[64];
  EXPECT_TRUE(clibLoadOrCreateIdFile(path.c_str(), builtIn, "ID{", "}", key, id, sizeof(id), created));
  return id;
}

bool IsGuid(const std::string& s) {
  if (s.size() != 36) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    // One comparison catches both a missing dash and a dash in the wrong place.
    if (dash != (s[i] == '-')) return false;
    if (!dash && !std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
    if (std::islower(static_cast<unsigned char>(s[i]))) return false;
  }
  return true;
}

}  // namespace

TEST(ClibIdFile, CreatedOnceReadBackAndReplacedWhenTheKeyChanges) {
  ClibTempHome home;
  std::string path = home.path("machine.id");
  BOOL created = FALSE;
  std::string first = Load(path, "key-1", &created);
  EXPECT_TRUE(created);
  EXPECT_TRUE(IsGuid(first)) << first;
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 260);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(bytes.find(first), std::string::npos);  // not in the clear

  EXPECT_EQ(Load(path, "key-1", &created), first);
  EXPECT_FALSE(created);
  std::string second = Load(path, "key-2", &created);
  EXPECT_TRUE(created);
  EXPECT_NE(second, first);
  EXPECT_EQ(Load(path, "key-2", &created), second);
  // The same key with the other flag does not match the stored identifier, so a new one replaces
  // it.
  EXPECT_NE(Load(path, "key-2", &created, FALSE), second);  // the built-in part of the key
  EXPECT_TRUE(created);

  // Another installation gets another identifier.
  std::string other = home.path("other.id");
  // The identifier does not follow from the key: another path with the same key gets a different
  // one.
  EXPECT_NE(Load(other, "key-1", &created), first);
}

TEST(ClibIdFile, AnOutBufferTooSmallForTheIdentifierKeepsTheStoredOne) {
  ClibTempHome home;
  std::string path = home.path("machine.id");
  BOOL created = FALSE;
  const std::string first = Load(path, "k", &created);
  ASSERT_TRUE(created);
  // A size of 1 leaves an empty text and 9 the first eight characters. A cut result must not be
  // taken for a damaged file, or the stored identifier would be replaced.
  for (int size : {1, 2, 9}) {
    char out[16];
    EXPECT_TRUE(clibLoadOrCreateIdFile(path.c_str(), TRUE, "ID{", "}", "k", out, size, &created));
    EXPECT_FALSE(created) << size;
    EXPECT_EQ(std::string(out), first.substr(0, static_cast<size_t>(size - 1)));
  }
  EXPECT_EQ(Load(path, "k", &created), first);
}

TEST(ClibIdFile, ShortFilesAndBadArguments) {
  ClibTempHome home;
  std::string path = home.path("short.id");
  // Nine bytes cannot hold a stored identifier, so the file is replaced and the call still
  // succeeds.
  std::ofstream(path) << "too short";
  BOOL created = FALSE;
  std::string id = Load(path, "k", &created);
  EXPECT_TRUE(created);
  EXPECT_TRUE(IsGuid(id));
  char out[8];
  EXPECT_FALSE(clibLoadOrCreateIdFile(nullptr, TRUE, "", nullptr, "k", out, 8, nullptr));
  EXPECT_FALSE(clibLoadOrCreateIdFile(path.c_str(), TRUE, "", nullptr, nullptr, out, 8, nullptr));
  EXPECT_FALSE(clibLoadOrCreateIdFile(path.c_str(), TRUE, "", nullptr, "k", nullptr, 8, nullptr));
  EXPECT_FALSE(clibLoadOrCreateIdFile(path.c_str(), TRUE, "", nullptr, "k", out, 0, nullptr));
}
