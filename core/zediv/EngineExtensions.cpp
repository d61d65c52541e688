/*
 * Keeps one process-wide registry of client types, job classes and an attachment maker.
 * Registering and looking up go through TheRegistry and hold its lock just for the list work;
 * callers get copies or plain pointers and use them unlocked. The lists store the pointers they
 * are given, so names and class records must outlive their use here.
 */
#include "zediv/EngineExtensions.h"

#include <cstring>
#include <mutex>

namespace qor::zediv::extensions {

namespace {

struct Registry {
  std::mutex lock;
  std::vector<ClientTypeRecord> clients;
  std::vector<const CRTClass*> jobs;
  AttachmentMaker maker = nullptr;
};

Registry& TheRegistry() {
  // Built at first use, so registrations run from static initialisers in other source files find
  // it ready.
  static Registry registry;
  return registry;
}

// Null matches nothing, not even another null, so looking up a null name returns null.
bool Same(LPCSTR a, LPCSTR b) { return a != nullptr && b != nullptr && std::strcmp(a, b) == 0; }

}  // namespace

void RegisterClientType(LPCSTR lpszType, const CRTClass* pClient, const CRTClass* pIdentity) {
  if (lpszType == nullptr || pClient == nullptr || pIdentity == nullptr) return;
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  for (ClientTypeRecord& record : r.clients) {
    if (Same(record.lpszType, lpszType)) {
      // Overwritten in place, so the type keeps its position in the list that ClientTypes returns.
      record = ClientTypeRecord{lpszType, pClient, pIdentity};
      return;
    }
  }
  r.clients.push_back(ClientTypeRecord{lpszType, pClient, pIdentity});
}

void RegisterJobClass(const CRTClass* pClass) {
  if (pClass == nullptr) return;
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  for (const CRTClass*& pOld : r.jobs) {
    if (Same(pOld->lpszClassName, pClass->lpszClassName)) {
      pOld = pClass;
      return;
    }
  }
  r.jobs.push_back(pClass);
}

void SetAttachmentMaker(AttachmentMaker maker) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  r.maker = maker;
}

std::vector<ClientTypeRecord> ClientTypes() {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  return r.clients;
}

const CRTClass* FindClientType(LPCSTR lpszType) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  for (const ClientTypeRecord& record : r.clients) {
    if (Same(record.lpszType, lpszType)) return record.pClient;
  }
  return nullptr;
}

const CRTClass* FindJobClass(LPCSTR lpszName) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  for (const CRTClass* pClass : r.jobs) {
    if (Same(pClass->lpszClassName, lpszName)) return pClass;
  }
  return nullptr;
}

AttachmentMaker GetAttachmentMaker() {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  // Null until a maker is set. The lock is released on return, so a maker the caller runs may
  // itself use this registry.
  return r.maker;
}

}  // namespace qor::zediv::extensions
