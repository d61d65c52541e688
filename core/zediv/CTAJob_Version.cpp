/*
 * Builds requests whose whole content is a command number and a fixed body.
 * CTAFixedRequestJob::BuildRequest asks the job's Command() and FixedBody() for the two, opens a
 * request of exactly that size, copies the body in and sends it. The version job's body comes from
 * the client's identity, laid out byte by byte by VersionBody.
 */
#include "zediv/CTAJob_Version.h"

#include "zediv/CTAClient.h"
#include "zediv/CTAIdentity.h"
#include "zediv/CTAPeerBase.h"
#include "zediv/CTARequest.h"
#include "zediv/CZedivLog.h"
#include "zediv/JobErrors.h"

#include <algorithm>
#include <cstring>

namespace qor::zediv {

namespace {

constexpr size_t kBuildNameField = 16;

}  // namespace

const CRTClass CTAJob_Version::classRT = {"CTAJob_Version", sizeof(CTAJob_Version), &RTConstruct<CTAJob_Version>,
                                          &CTABinaryJob::classRT};
const CRTClass CTAJob_Patch::classRT = {"CTAJob_Patch", sizeof(CTAJob_Patch), &RTConstruct<CTAJob_Patch>,
                                        &CTABinaryJob::classRT};
const CRTClass CTAJob_Download::classRT = {"CTAJob_Download", sizeof(CTAJob_Download), &RTConstruct<CTAJob_Download>,
                                           &CTABinaryJob::classRT};
const CRTClass CTAJob_Publish::classRT = {"CTAJob_Publish", sizeof(CTAJob_Publish), &RTConstruct<CTAJob_Publish>,
                                          &CTABinaryJob::classRT};

void CTAFixedRequestJob::BuildRequest() {
  CTAPeerBase* pPeer = GetTaPeer();
  const std::string body = FixedBody();
  const int nBody = static_cast<int>(body.size());
  const std::optional<CTARequest> request = CTARequest::Open(pPeer, Command(), 0, nBody, 0);
  if (!request) {
    CompleteWithEngineError(kNoMemory, joberr::kTextNoMemory);
    return;
  }
  // A job may have an empty body, and then there is nothing to copy and pBody is not touched.
  if (nBody > 0) std::memcpy(request->pBody, body.data(), body.size());
  SendTransaction(request->pTrans, pPeer, 0);
  // Gives back this method's hold on the transaction once it has been passed on for sending.
  GetModel()->ReleaseTransaction(request->pTrans);
}

CTAJob_Version::CTAJob_Version() { ZedivLogPrintf(5, "CTAJob_Version(),0x%p", static_cast<void*>(this)); }
CTAJob_Version::~CTAJob_Version() { ZedivLogPrintf(5, "~CTAJob_Version(),0x%p", static_cast<void*>(this)); }

// Lays out a zero-filled record: the build name in bytes 0 to 15, the client type in 16 and 17,
// the client version in 18 to 21. Without an identity the record stays all zeros, and FixedBody
// still returns it at full size.
std::string CTAJob_Version::VersionBody(const CTAIdentity* pIdentity) {
  std::string body(kBodySize, '\0');
  if (pIdentity == nullptr) return body;
  const std::string name(pIdentity->GetBuildName());
  // Replaces as many bytes as it copies, so the record keeps its length and later fields stay in
  // place. A 20-character name is cut to 15, which leaves byte 15 as the terminating zero.
  body.replace(0, std::min(name.size(), kBuildNameField - 1), name, 0, kBuildNameField - 1);
  const WORD wType = pIdentity->GetClientType();
  const DWORD dwVer = pIdentity->GetClientVer();
  // Shifting writes the low byte first whatever the host's byte order: type 0x0102 becomes 02 01,
  // and version 0x01020304 becomes 04 03 02 01.
  for (size_t i = 0; i < 2; ++i) body[kBuildNameField + i] = static_cast<char>((wType >> (8 * i)) & 0xFF);
  for (size_t i = 0; i < 4; ++i) body[kBuildNameField + 2 + i] = static_cast<char>((dwVer >> (8 * i)) & 0xFF);
  return body;
}

std::string CTAJob_Version::FixedBody() const {
  const CTAClient* pClient = GetTaClient();
  return VersionBody(pClient != nullptr ? pClient->GetIdentity() : nullptr);
}

CTAJob_Patch::CTAJob_Patch() { ZedivLogPrintf(5, "CTAJob_Patch(),0x%p", static_cast<void*>(this)); }
CTAJob_Patch::~CTAJob_Patch() { ZedivLogPrintf(5, "~CTAJob_Patch(),0x%p", static_cast<void*>(this)); }

CTAJob_Download::CTAJob_Download() { ZedivLogPrintf(5, "CTAJob_Download(),0x%p", static_cast<void*>(this)); }
CTAJob_Download::~CTAJob_Download() { ZedivLogPrintf(5, "~CTAJob_Download(),0x%p", static_cast<void*>(this)); }

CTAJob_Publish::CTAJob_Publish() { ZedivLogPrintf(5, "CTAJob_Publish(),0x%p", static_cast<void*>(this)); }
CTAJob_Publish::~CTAJob_Publish() { ZedivLogPrintf(5, "~CTAJob_Publish(),0x%p", static_cast<void*>(this)); }

}  // namespace qor::zediv
