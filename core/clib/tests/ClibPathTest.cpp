#include "clib/CGlobalDirInitilizer.h"
#include "clib/ClibPath.h"

#include "ClibTempHome.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

namespace {

std::string Call(LPSTR (*fn)(LPCSTR, LPSTR, int), const char* in, int size = MAX_PATH) {
  char out[MAX_PATH];
  fn(in, out, size);
  return out;
}

std::string Resolve(const char* name) {
  char out[MAX_PATH];
  clibResolvePathFrom(name, "/Apps/T.app/Contents/MacOS/", out, sizeof(out));
  return out;
}

}  // namespace

TEST(ClibPath, PiecesOfAPath) {
  EXPECT_EQ(Call(clibGetFilePath, "a/b\\c.txt"), "a/b\\");
  EXPECT_EQ(Call(clibGetFilePath, "c.txt"), "");
  EXPECT_EQ(Call(clibGetFileName, "a/b\\c.txt"), "c.txt");
  EXPECT_EQ(Call(clibGetFileName, "c.txt"), "c.txt");
  EXPECT_EQ(Call(clibGetFileName, "/x/long-name", 5), "long");
  EXPECT_EQ(Call(clibGetFileTitle, "/x/y.tar.gz"), "y.tar");
  EXPECT_EQ(Call(clibGetFileTitle, "/x/.hidden"), "");
  EXPECT_EQ(Call(clibGetFileExt, "/x/y.tar.gz"), "gz");
  EXPECT_EQ(Call(clibGetFileExt, "/x.d/y"), "");
}

TEST(ClibPath, ResolveBesideTheExecutable) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"win.ini", "/Apps/T.app/Contents/MacOS/win.ini"},
      {"./cfg/../a.ini", "/Apps/T.app/Contents/MacOS/a.ini"},
      {"/etc/a.ini", "/etc/a.ini"},
      {"\"a b.ini\"", "/Apps/T.app/Contents/MacOS/a b.ini"},
      {"a .ini", "/Apps/T.app/Contents/MacOS/a .ini"},
      {"cfg / x.ini", "/Apps/T.app/Contents/MacOS/cfg/x.ini"},
      {"c:\\x.ini", "c:/x.ini"},
      {"//srv/share/../x", "//srv/x"},
      {"sub\\\\dir//f.ini", "/Apps/T.app/Contents/MacOS/sub/dir/f.ini"},
      {".../x", "/Apps/T.app/x"},
      {"a/..", "/Apps/T.app/Contents/MacOS/a/.."},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Resolve(c.in), c.out) << c.in;
  char out[MAX_PATH];
  clibResolveModulePath("win.ini", out, sizeof(out));
  EXPECT_EQ(out[0], '/');
  EXPECT_NE(std::string(out).find("/win.ini"), std::string::npos);
}

TEST(ClibPath, DirectoryTexts) {
  char t[MAX_PATH] = "\\\\srv\\\\share";
  EXPECT_STREQ(clibMakeDirText(t, sizeof(t)), "//srv/share/");
  char u[MAX_PATH] = " a / b \\ ";
  EXPECT_STREQ(clibMakeDirText(u, sizeof(u)), "a/b/");
  char v[MAX_PATH] = "/a/b/c";
  EXPECT_STREQ(clibParentDirText(v, sizeof(v)), "/a/b/");
  char small[4] = "abc";
  EXPECT_STREQ(clibMakeDirText(small, sizeof(small)), "abc");  // no room for the '/'
  char blanks[8] = " \t ";
  EXPECT_STREQ(clibTrimBlanks(blanks), " ");
  EXPECT_TRUE(clibStrEndsWithChar("ab/", '/'));
  EXPECT_FALSE(clibStrEndsWithChar("", '/'));
  EXPECT_TRUE(clibIsStrEmpty(nullptr));
  EXPECT_TRUE(clibIsStrEmpty(""));
}

TEST(ClibPath, CanonicalizeAndCombine) {
  char out[MAX_PATH];
  EXPECT_TRUE(clibCanonicalizePath("/a/./b/../c/", out, sizeof(out), FALSE));
  EXPECT_STREQ(out, "/a/c/");
  EXPECT_TRUE(clibCanonicalizePath("/a/b/c/.../d", out, sizeof(out), FALSE));
  EXPECT_STREQ(out, "/a/d");
  EXPECT_FALSE(clibCanonicalizePath("/a/../../x", out, sizeof(out), FALSE));
  EXPECT_FALSE(clibCanonicalizePath("rel/x", out, sizeof(out), FALSE));
  EXPECT_TRUE(clibCanonicalizePath("C:\\a\\ b \\..\\c", out, sizeof(out), TRUE));
  EXPECT_STREQ(out, "C:\\a\\c");
  EXPECT_TRUE(clibCanonicalizePath("/a/b/..", out, sizeof(out), FALSE));
  EXPECT_STREQ(out, "/a/b/..");  // a dot segment that ends the path stays as text

  char p[MAX_PATH] = "x/../y.ini";
  EXPECT_TRUE(clibCombinePath(p, sizeof(p), "/base/", FALSE));
  EXPECT_STREQ(p, "/base/y.ini");
  char q[MAX_PATH] = "y.ini";
  EXPECT_FALSE(clibCombinePath(q, sizeof(q), "/base", FALSE));  // base without separator
  EXPECT_FALSE(clibCombinePath(q, sizeof(q), "", FALSE));
  char w[MAX_PATH] = "\\dir\\f";
  EXPECT_TRUE(clibCombinePath(w, sizeof(w), "D:\\other\\", TRUE));
  EXPECT_STREQ(w, "D:\\dir\\f");
  char r[MAX_PATH] = "f";
  EXPECT_TRUE(clibCombinePath(r, sizeof(r), "D:\\", TRUE));
  EXPECT_STREQ(r, "D:\\f");
}

TEST(ClibGlobalDirs, PerUserFoldersUnderXdg) {
  ClibTempHome home;
  std::string root = home.dir().string();
  EXPECT_EQ(std::string(clibGetTempDir()), root + "/cache/etrade/tmp/");
  EXPECT_EQ(std::string(clibGetHomeDir()), root + "/config/etrade/");
  EXPECT_EQ(std::string(clibGetSharedDir()), root + "/state/etrade/.shared/");
  EXPECT_EQ(std::string(clibGetUsersDir()), root + "/state/etrade/.users/");
  struct stat st;
  EXPECT_NE(stat(clibGetTempDir(), &st), 0);  // nothing is made before it is needed
  clibCreateGlobalDirs();
  for (LPCSTR dir : {clibGetHomeDir(), clibGetSharedDir(), clibGetUsersDir()}) {
    ASSERT_EQ(stat(dir, &st), 0) << dir;
    EXPECT_EQ(st.st_mode & 0777, 0700u) << dir;
  }
  EXPECT_EQ(std::string(CGlobalDirInitilizer::GetSingleton()).size(), 36u);
}

TEST(ClibGlobalDirs, GlobalFolderNameAndSetters) {
  ClibTempHome home;
  clibSetGlobalDirName("X");
  ClibResetGlobalDirs();
  std::string root = home.dir().string();
  EXPECT_EQ(std::string(clibGetSharedDir()), root + "/state/etrade/X/.shared/");
  EXPECT_EQ(std::string(clibGetUsersDir()), root + "/state/etrade/X/.users/");
  clibSetGlobalDirName(nullptr);
  EXPECT_STREQ(clibGetGlobalDirName(), "");
  EXPECT_NE(clibSetTempDir("/t/"), nullptr);
  EXPECT_STREQ(clibGetTempDir(), "/t/");
  clibSetHomeDir(std::string(400, 'h').c_str());
  EXPECT_EQ(std::string(clibGetHomeDir()).size(), 259u);
  clibSetSharedDir(nullptr);
  EXPECT_STREQ(clibGetSharedDir(), "");
}

TEST(ClibGlobalDirs, RelativeXdgValuesFallBackToHome) {
  ClibTempHome home;
  setenv("XDG_CACHE_HOME", "relative/cache", 1);  // NOLINT(concurrency-mt-unsafe): before any thread
  ClibResetGlobalDirs();
  EXPECT_EQ(std::string(clibGetTempDir()), home.dir().string() + "/.cache/etrade/tmp/");
}
