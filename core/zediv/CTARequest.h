#pragma once
// A request transaction on a peer with room for its option part and body, its header written
// (on an engine peer with the encryption the wish chooses) and both parts found. The caller
// fills the parts, sends and releases the transaction.

#include "net/SkepRecords.h"

#include <optional>

namespace qor::zediv {

class CTAPeerBase;

struct CTARequest {
  SKEP_TRANSACTION* pTrans = nullptr;
  BYTE* pOption = nullptr;  // null without an option part
  BYTE* pBody = nullptr;

  // Nothing (and nothing held) when no transaction or buffer could be had.
  static std::optional<CTARequest> Open(CTAPeerBase* pPeer, int nCommand, int nOptionLength, int nBodyLength,
                                        int nEncryptWish);
};

}  // namespace qor::zediv
