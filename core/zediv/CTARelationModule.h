#pragma once
// The optional shared library that receives the engine's events through its "ClientNotify"
// symbol. Loading it runs code the configuration names, so it is off unless the program turns
// it on, and only a plain file name in the program's own folder is accepted: a path, a name
// with "/" or one that resolves outside that folder is refused. The library stays loaded
// until this object goes.

#include "clib/ClibTypes.h"

#include <string>

namespace qor::zediv {

class CTARelationModule {
 public:
  using Notify = int (*)(LPCSTR lpszEvent, void* pEngine, void* pObject);

  CTARelationModule() = default;
  ~CTARelationModule();
  CTARelationModule(const CTARelationModule&) = delete;
  CTARelationModule& operator=(const CTARelationModule&) = delete;

  // The folder of the running program (no trailing "/"); empty when it cannot be read.
  static std::string ProgramFolder();

  // Loads lpszName from strFolder when bEnabled; logs and returns false otherwise.
  bool Load(LPCSTR lpszName, bool bEnabled, const std::string& strFolder);
  Notify GetNotify() const { return m_pNotify; }
  bool IsLoaded() const { return m_hLibrary != nullptr; }
  // Calls the module's callback when there is one.
  void Send(LPCSTR lpszEvent, void* pEngine, void* pObject) const;

 private:
  // The file's real path inside the folder, or "" when the name is not acceptable.
  static std::string Resolve(LPCSTR lpszName, const std::string& strFolder);

  void* m_hLibrary = nullptr;
  Notify m_pNotify = nullptr;
};

}  // namespace qor::zediv
