#include "clib/ClibConnRecords.h"
#include "clib/ClibHostPort.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

std::pair<std::string, std::string> Split(const char* text, BOOL keep = FALSE) {
  char host[64], port[64];
  clibSplitHostPortBuf(text, host, sizeof(host), port, sizeof(port), keep);
  return {host, port};
}

}  // namespace

TEST(ClibHostPort, SplitCases) {
  using P = std::pair<std::string, std::string>;
  EXPECT_EQ(Split("srv:8080"), (P{"srv", "8080"}));
  EXPECT_EQ(Split("[fe80::1]:443"), (P{"fe80::1", "443"}));
  EXPECT_EQ(Split("[fe80::1]:443", TRUE), (P{"[fe80::1]", "443"}));
  EXPECT_EQ(Split("host"), (P{"host", ""}));
  EXPECT_EQ(Split("::1"), (P{"", ":1"}));
  EXPECT_EQ(Split("  srv : 80 "), (P{"srv", "80"}));
  EXPECT_EQ(Split("[fe80::1"), (P{"", ""}));
  EXPECT_EQ(Split(":"), (P{"", ""}));
  EXPECT_EQ(Split(nullptr), (P{"", ""}));

  char text[] = "Srv.Example:21";
  LPSTR host, port;
  clibSplitHostPortInPlace(text, &host, &port, FALSE);
  EXPECT_STREQ(host, "Srv.Example");
  EXPECT_STREQ(port, "21");

  LPCSTR h, p;
  int hn, pn;
  clibSplitHostPortText("a:1xyz", 3, &h, &hn, &p, &pn, FALSE);
  EXPECT_EQ(std::string(h, static_cast<size_t>(hn)), "a");
  EXPECT_EQ(std::string(p, static_cast<size_t>(pn)), "1");

  TClibStr sh, sp;
  clibSplitHostPort(" MiXeD.Host :99", sh, sp, FALSE);
  EXPECT_STREQ(sh, "mixed.host");
  EXPECT_STREQ(sp, "99");
  std::string longText(3000, 'h');
  clibSplitHostPort(longText.c_str(), sh, sp, FALSE);
  EXPECT_EQ(sh.GetLength(), 2047);
}

TEST(ClibHostPort, ParseUrl) {
  auto url = std::make_unique<CLIB_URL>();
  ASSERT_EQ(clibParseUrl(" HTTPS://user:pa:ss@srv/a/b.html#top ", url.get()), 0);
  EXPECT_STREQ(url->szScheme, "https://");
  EXPECT_STREQ(url->szUserName, "user");
  EXPECT_STREQ(url->szPassword, "pa:ss");
  EXPECT_EQ(url->bHasCredentials, 1);
  EXPECT_STREQ(url->szHost, "srv");
  EXPECT_EQ(url->nPort, 443);
  EXPECT_STREQ(url->szPath, "/a/b.html");
  EXPECT_STREQ(url->szDirectory, "/a/");
  EXPECT_STREQ(url->szFileName, "b.html");
  EXPECT_STREQ(url->szFragment, "#top");

  ASSERT_EQ(clibParseUrl("srv", url.get()), 0);
  EXPECT_STREQ(url->szScheme, "http://");
  EXPECT_EQ(url->nPort, 80);
  EXPECT_STREQ(url->szPath, "/");
  EXPECT_STREQ(url->szDirectory, "");
  ASSERT_EQ(clibParseUrl("telnet://h:0/", url.get()), 0);
  EXPECT_EQ(url->nPort, 1080);
  ASSERT_EQ(clibParseUrl("ftp://[::1]:2121/x", url.get()), 0);
  EXPECT_STREQ(url->szHost, "::1");
  EXPECT_EQ(url->nPort, 2121);
  ASSERT_EQ(clibParseUrl("ssh://:secret@h", url.get()), 0);
  EXPECT_STREQ(url->szUserName, ":secret");  // a leading ':' does not split
  EXPECT_EQ(url->nPort, 22);
  EXPECT_EQ(clibParseUrl(nullptr, url.get()), -1);
  // Over-long pieces are cut to their fields.
  std::string longUrl = "http://" + std::string(3000, 'h') + "/" + std::string(3000, 'p');
  ASSERT_EQ(clibParseUrl(longUrl.c_str(), url.get()), 0);
  EXPECT_EQ(std::strlen(url->szHost), 255u);

  char scheme[16];
  EXPECT_EQ(clibGetUrlScheme("Ftp://x", scheme, sizeof(scheme)), 0);
  EXPECT_STREQ(scheme, "ftp://");
  EXPECT_EQ(clibGetUrlScheme(nullptr, scheme, sizeof(scheme)), -1);
  EXPECT_TRUE(clibIsWebUrl("  HTTP://x"));
  EXPECT_TRUE(clibIsWebUrl("https://x"));
  EXPECT_FALSE(clibIsWebUrl("ssh://x"));
  EXPECT_FALSE(clibIsWebUrl(nullptr));
}

TEST(ClibHostPort, AnAtSignMarksCredentialsOnlyBeforeThePath) {
  // An '@' in the path once ended "credentials" there, sending the connection to the host
  // named after it.
  const struct {
    const char* url;
    const char* host;
    const char* user;
    const char* path;
  } cases[] = {
      {"http://srv/a@evil.example/x", "srv", "", "/a@evil.example/x"},
      {"http://srv:81/@evil", "srv", "", "/@evil"},
      {"http://u@srv/p@q", "srv", "u", "/p@q"},
      {"http://u:p@srv", "srv", "u", "/"},
      {"srv/mail@box", "srv", "", "/mail@box"},
  };
  auto url = std::make_unique<CLIB_URL>();
  for (const auto& c : cases) {
    ASSERT_EQ(clibParseUrl(c.url, url.get()), 0) << c.url;
    EXPECT_STREQ(url->szHost, c.host) << c.url;
    EXPECT_STREQ(url->szUserName, c.user) << c.url;
    EXPECT_EQ(url->bHasCredentials, *c.user ? 1 : 0) << c.url;
    EXPECT_STREQ(url->szPath, c.path) << c.url;
  }
}

TEST(ClibConnRecords, DefaultsAndCopyRule) {
  CLIB_CONN_OPT opt;
  clibInitConnOpt(&opt);
  EXPECT_EQ(+opt.cbSize, 166u);
  EXPECT_EQ(+opt.bDefault, 1);
  EXPECT_EQ(+opt.nValue1, 102);
  EXPECT_EQ(+opt.nValue3, 15);
  EXPECT_EQ(+opt.nValue5, -1);

  CLIB_CONN_FLAGS src, dst;
  clibInitConnFlags(&src);
  clibSetConnFlags(&src, 5, 6);
  src.cbSize = 9;  // an older, shorter record
  clibCopyConnFlags(&dst, &src);
  EXPECT_EQ(+dst.cbSize, 9u);
  EXPECT_EQ(+dst.nValue1, 5);
  EXPECT_EQ(+dst.nValue2, 1);
  EXPECT_EQ(+dst.bDefault, 0);
  clibCopyConnFlags(&dst, nullptr);
  EXPECT_EQ(+dst.cbSize, 13u);
  EXPECT_EQ(+dst.nValue1, 1);
  src.cbSize = 1000;  // a size beyond the record never reads past it
  clibCopyConnFlags(&dst, &src);
  EXPECT_EQ(+dst.cbSize, 13u);

  CLIB_CONN_TEXT t, u;
  clibInitConnText(&t);
  EXPECT_EQ(+t.cbSize, 517u);
  clibSetConnText(&t, std::string(600, 'x').c_str());
  EXPECT_EQ(std::strlen(t.szText), 511u);
  EXPECT_EQ(+t.bDefault, 0);
  clibCopyConnText(&u, &t);
  EXPECT_STREQ(u.szText, t.szText);
  clibCopyConnText(&u, &u);  // the same record: nothing happens
  EXPECT_EQ(std::strlen(u.szText), 511u);

  CLIB_CONN_PAIR pair;
  clibInitConnPair(&pair);
  EXPECT_EQ(+pair.cbSize, 21u);
  EXPECT_EQ(+pair.nValue2, -1);
  clibSetConnPair(&pair, 3, 4);
  EXPECT_EQ(+pair.bDefault, 0);
  EXPECT_EQ(+pair.nValue2, 4);
}
