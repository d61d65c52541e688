#pragma once
// A small root key pair for tests of server signatures: its public half goes into the key
// store as a root certificate, its private half signs what a test server sends.

#include "crypto/TPKI.h"
#include "net/CSkepKeyStore.h"

#include <array>
#include <string>
#include <vector>

struct TcRootKey {
  std::array<BYTE, CSkepKeyStore::kPublicSize> pub{};
  std::array<BYTE, CSkepKeyStore::kPrivateSize> priv{};
  TcRootKey() { TPKI::GenerateKeyPair(pub.data(), priv.data(), 0, 0, 0, 0); }
  // The signature the key store checks (hash id 7); empty when signing failed.
  std::vector<BYTE> Sign(const std::string& data) const {
    std::vector<BYTE> sign(512);
    const int n = TPKI::PrivateSign(reinterpret_cast<const BYTE*>(data.data()), static_cast<int>(data.size()),
                                    sign.data(), static_cast<int>(sign.size()), 0, priv.data(), 7, true);
    sign.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return sign;
  }
};
