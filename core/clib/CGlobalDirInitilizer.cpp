#include "clib/CGlobalDirInitilizer.h"

#include "clib/ClibCopyCut.h"
#include "clib/ClibTextCodec.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

using clib::detail::CopyCut;

namespace {

// The built-in identifier, kept encoded as the program has always kept it.
constexpr char kIdentifierBase64[] = "NkYxQzJBOTQtM0Q3Qi00RTU4LTlBMjEtQzRCN0UwRDM1Rjg2";
constexpr char kAppFolder[] = "etrade";

char g_szGlobalDirName[MAX_PATH];

void SetText(char (&out)[MAX_PATH], LPCSTR text) { CopyCut(text ? text : "", out, sizeof(out)); }

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && *home == '/') return home;
  struct passwd pw;
  struct passwd* result = nullptr;
  char buf[4096];
  if (getpwuid_r(geteuid(), &pw, buf, sizeof(buf), &result) == 0 && result && result->pw_dir) return result->pw_dir;
  return "/tmp";
}

// An XDG base folder: the variable when it is absolute, else HOME + the fallback.
std::string XdgFolder(const char* variable, const char* fallback) {
  const char* v = std::getenv(variable);
  std::string base = v && *v == '/' ? std::string(v) : HomeFolder() + "/" + fallback;
  if (base.back() != '/') base += '/';
  return base + kAppFolder + "/";
}

}  // namespace

void clibCreatePrivateDirTree(LPCSTR lpszPath, unsigned nMode) {
  if (!lpszPath || !*lpszPath) return;
  std::string path = lpszPath;
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at < path.size() && path[at] != '/') continue;
    std::string prefix = path.substr(0, at);
    if (prefix.empty() || prefix.back() == '/') continue;
    mkdir(prefix.c_str(), static_cast<mode_t>(nMode));
  }
}

CGlobalDirInitilizer::CGlobalDirInitilizer() { Construct(); }

void CGlobalDirInitilizer::Construct() {
  std::memset(m_szIdentifier, 0, sizeof(m_szIdentifier));
  clibBase64DecodeStr(kIdentifierBase64, m_szIdentifier, MAX_PATH);
  m_szIdentifier[MAX_PATH - 1] = '\0';
  CopyCut(XdgFolder("XDG_CACHE_HOME", ".cache") + "tmp/", m_szTempDir, sizeof(m_szTempDir));
  CopyCut(XdgFolder("XDG_CONFIG_HOME", ".config"), m_szHomeDir, sizeof(m_szHomeDir));
  std::string base = XdgFolder("XDG_STATE_HOME", ".local/state");
  if (g_szGlobalDirName[0]) base += std::string(g_szGlobalDirName) + "/";
  CopyCut(base + ".shared/", m_szSharedDir, sizeof(m_szSharedDir));
  CopyCut(base + ".users/", m_szUsersDir, sizeof(m_szUsersDir));
}

CGlobalDirInitilizer& CGlobalDirInitilizer::Instance() {
  static CGlobalDirInitilizer* instance = new CGlobalDirInitilizer();  // never destroyed
  return *instance;
}

LPCSTR CGlobalDirInitilizer::GetSingleton() { return Instance().m_szIdentifier; }

void ClibResetGlobalDirs() { CGlobalDirInitilizer::Instance().Construct(); }

void clibSetGlobalDirName(LPCSTR lpszName) { SetText(g_szGlobalDirName, lpszName); }
LPCSTR clibGetGlobalDirName() { return g_szGlobalDirName; }

CGlobalDirInitilizer* clibSetTempDir(LPCSTR lpszDir) {
  auto& g = CGlobalDirInitilizer::Instance();
  SetText(g.m_szTempDir, lpszDir);
  return &g;
}
LPCSTR clibGetTempDir() { return CGlobalDirInitilizer::Instance().m_szTempDir; }

void clibSetHomeDir(LPCSTR lpszDir) { SetText(CGlobalDirInitilizer::Instance().m_szHomeDir, lpszDir); }
LPCSTR clibGetHomeDir() { return CGlobalDirInitilizer::Instance().m_szHomeDir; }

CGlobalDirInitilizer* clibSetSharedDir(LPCSTR lpszDir) {
  auto& g = CGlobalDirInitilizer::Instance();
  SetText(g.m_szSharedDir, lpszDir);
  return &g;
}
LPCSTR clibGetSharedDir() { return CGlobalDirInitilizer::Instance().m_szSharedDir; }

CGlobalDirInitilizer* clibSetUsersDir(LPCSTR lpszDir) {
  auto& g = CGlobalDirInitilizer::Instance();
  SetText(g.m_szUsersDir, lpszDir);
  return &g;
}
LPCSTR clibGetUsersDir() { return CGlobalDirInitilizer::Instance().m_szUsersDir; }

void clibCreateGlobalDirs() {
  auto& g = CGlobalDirInitilizer::Instance();
  if (g.m_szHomeDir[0]) clibCreatePrivateDirTree(g.m_szHomeDir, 0700);
  clibCreatePrivateDirTree(g.m_szSharedDir, 0700);
  clibCreatePrivateDirTree(g.m_szUsersDir, 0700);
}
