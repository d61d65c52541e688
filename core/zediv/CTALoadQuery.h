#pragma once
// The load probe and load query that the INET and RPC clients share (command 9900): a 30-byte
// identification of the terminal (entry point, local address, hardware address, client type
// and version), and an answer whose maximum and current loads sit at body offsets 1 and 5.
// Answers too short to hold what is read are not read.

#include "clib/ClibAddress.h"
#include "clib/ClibTypes.h"
#include "net/SkepRecords.h"

struct SITE_FIND_INFO;

namespace qor::zediv {

class CTAIdentity;
class CTAPeerBase;
class CDUZodava;
struct CTAHostTry;

class CTALoadQuery {
 public:
  static constexpr int kCommand = 9900;
  static constexpr int kIdentificationSize = 30;
  static constexpr int kProbeAnswerMin = 25;
  static constexpr int kLoadsEnd = 9;  // byte 0 unread, then maximum and current

  static void WriteIdentification(const CTAIdentity* pIdentity, const CLIB_IP& localIP, UINT64 u64Mac, BYTE* pBuffer);
  static bool BuildProbe(const CTAIdentity* pIdentity, const CLIB_IP& localIP, UINT64 u64Mac, BYTE* pBuffer, int nRoom,
                         int* pnCommand, int* pnLength);
  static bool ParseProbe(const BYTE* pBody, int nLength, SITE_FIND_INFO& info);
  // The query on a connected peer, with the hardware address of the interface that holds the
  // peer's local address (zero when the engine knows none); null when none can be made.
  static SKEP_TRANSACTION* BuildLoader(const CTAIdentity* pIdentity, const CDUZodava* pEngine, CTAPeerBase* pPeer,
                                       DWORD dwTag);
  static bool ParseLoader(const BYTE* pBody, int nLength, CTAHostTry& attempt);
  // The six bytes of a hardware address as the identification carries them.
  static UINT64 MacValue(const BYTE abMac[6]);
};

}  // namespace qor::zediv
