#pragma once
// Room for one key pair as TPKI writes it, for the tests that make their pairs once and
// share them between cases.

#include <cstdint>

#include "crypto/TPKI.h"

namespace pkitest {

struct KeyPair {
  uint8_t pub[TPKI::kPublicBufferSize] = {};
  uint8_t priv[TPKI::kPrivateBufferSize] = {};
};

}  // namespace pkitest
