/*
 * Loads one optional shared library from a given folder and forwards events to the ClientNotify
 * function it exports. Load passes the name through Resolve, opens the result and keeps handle and
 * function together, so Send does nothing until both were found. The library then stays loaded
 * until the destructor closes it.
 */
#include "zediv/CTARelationModule.h"

#include "zediv/CZedivLog.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

namespace qor::zediv {

CTARelationModule::~CTARelationModule() {
  if (m_hLibrary != nullptr) dlclose(m_hLibrary);
}

std::string CTARelationModule::ProgramFolder() {
  char szPath[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", szPath, sizeof(szPath) - 1);
  if (n <= 0) return {};
  // readlink writes no terminating zero, so the returned count sets the string's length.
  std::string path(szPath, static_cast<size_t>(n));
  const size_t nSlash = path.rfind('/');
  return nSlash == std::string::npos ? std::string() : path.substr(0, nSlash);
}

std::string CTARelationModule::Resolve(LPCSTR lpszName, const std::string& strFolder) {
  if (lpszName == nullptr || lpszName[0] == '\0' || strFolder.empty()) return {};
  if (std::strchr(lpszName, '/') != nullptr || std::strcmp(lpszName, ".") == 0 || std::strcmp(lpszName, "..") == 0)
    return {};
  char szFolder[PATH_MAX];
  char szFile[PATH_MAX];
  const std::string joined = strFolder + "/" + lpszName;
  // realpath follows links and fails for a missing file, so the comparison below works on real
  // locations and a missing file gives an empty result.
  if (realpath(strFolder.c_str(), szFolder) == nullptr || realpath(joined.c_str(), szFile) == nullptr) return {};
  // A link inside the folder must not lead out of it.
  const size_t nFolder = std::strlen(szFolder);
  // With the folder /opt/app, /opt/app/x.so passes, /opt/apple/x.so fails the slash test and
  // /opt/app/sub/x.so fails the last one.
  if (std::strncmp(szFile, szFolder, nFolder) != 0 || szFile[nFolder] != '/' ||
      std::strchr(szFile + nFolder + 1, '/') != nullptr)
    return {};
  return szFile;
}

bool CTARelationModule::Load(LPCSTR lpszName, bool bEnabled, const std::string& strFolder) {
  // A loaded library is never replaced: a second Load returns false and leaves the first in use.
  if (lpszName == nullptr || lpszName[0] == '\0' || m_hLibrary != nullptr) return false;
  if (!bEnabled) {
    ZedivLogPrintf(5, "RelationModule disabled, %s", lpszName);
    return false;
  }
  const std::string path = Resolve(lpszName, strFolder);
  if (path.empty()) {
    ZedivLogPrintf(3, "RelationModule refused (not a file of the program folder), %s", lpszName);
    return false;
  }
  // RTLD_NOW makes unresolved functions fail here instead of at their first call.
  void* hLibrary = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (hLibrary == nullptr) {
    ZedivLogPrintf(5, "RelationModule LoadLibrary Failed, %s", path.c_str());
    return false;
  }
  auto pNotify = reinterpret_cast<Notify>(dlsym(hLibrary, "ClientNotify"));
  if (pNotify == nullptr) {
    ZedivLogPrintf(5, "RelationModule GetProcAddress Failed, %s:%s", path.c_str(), "ClientNotify");
    // The members stay null on this path, so Load returns false and may be tried again.
    dlclose(hLibrary);
  } else {
    m_hLibrary = hLibrary;
    m_pNotify = pNotify;
  }
  ZedivLogPrintf(5, "RelationModule Load!, %s:0x%p", path.c_str(), reinterpret_cast<void*>(pNotify));
  return m_pNotify != nullptr;
}

void CTARelationModule::Send(LPCSTR lpszEvent, void* pEngine, void* pObject) const {
  if (m_pNotify != nullptr) m_pNotify(lpszEvent, pEngine, pObject);
}

}  // namespace qor::zediv
