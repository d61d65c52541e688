#pragma once
// Libraries above the engine (which the engine cannot link without a cycle) add client
// flavours, job classes and one per-engine attachment here. They register once at start-up,
// before engines are made: an engine registers the classes it finds when it is constructed
// and makes the attachment then. Registering a type or class again replaces the entry.

#include "clib/ClibTypes.h"
#include "zediv/CRTObject.h"

#include <memory>
#include <vector>

namespace qor::zediv {

class CDUZodava;

// What a library keeps per engine (the TC client model of the 5X layer). The engine owns it
// from its construction until its destruction and tells it when the engine shuts down.
class IEngineAttachment {
 public:
  virtual ~IEngineAttachment() = default;
  virtual void Shutdown(int /*nWaitSeconds*/) {}
};

using AttachmentMaker = std::unique_ptr<IEngineAttachment> (*)(CDUZodava& engine);

struct ClientTypeRecord {
  LPCSTR lpszType;  // a literal
  const CRTClass* pClient;
  const CRTClass* pIdentity;
};

namespace extensions {

void RegisterClientType(LPCSTR lpszType, const CRTClass* pClient, const CRTClass* pIdentity);
void RegisterJobClass(const CRTClass* pClass);
void SetAttachmentMaker(AttachmentMaker maker);

std::vector<ClientTypeRecord> ClientTypes();
// The registered client class of that type name, or null.
const CRTClass* FindClientType(LPCSTR lpszType);
// The registered job class of that name, or null.
const CRTClass* FindJobClass(LPCSTR lpszName);
AttachmentMaker GetAttachmentMaker();

}  // namespace extensions

}  // namespace qor::zediv
