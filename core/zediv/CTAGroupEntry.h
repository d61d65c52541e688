#pragma once
// The configured values of one client group ("Host" of "RPCGroup" or "INetGroup"), as the
// cluster loader reads them. Login passwords are not among them: the caller sets those.

#include "clib/ClibTypes.h"

#include <string>

namespace qor::zediv {

struct CTAGroupEntry {
  enum class Kind { Rpc, Inet };

  Kind kind = Kind::Rpc;
  std::string UniqueName;
  int ClusterID = 0;
  int BalanceMode = 0;  // 0 round robin, 1 least load
  // Identity.
  std::string Device;
  std::string BuildName;
  WORD ClientType = 120;
  DWORD ClientVer = 0;
  std::string LoginID;  // RPC: Username; INET: LoginID, replaced by AID when given
  // RPC.
  DWORD ServerID = 0;
  std::string Domain;
  BYTE FromExtern = 0;
  BYTE Partition = 0;
  BYTE MSFlag = 0;
  // INET.
  WORD EntryPointID = 0;
  BYTE PersistentFlag = 0;
  BYTE EncryptLv = 0;
  bool WeakAlgoRirm = false;
  BYTE IdealPKIType = 0;
  std::string OEMName = "qor";
  std::string BTYPE, ATYPE, SID, RYYB, LYYB;
  std::string UID;  // at most 63 characters
};

}  // namespace qor::zediv
