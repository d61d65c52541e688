#pragma once
// An EC key whose public point and private scalar live with it for one operation; the
// scalar is wiped on exit.
#include <cstdint>

#include "crypto/EcGroup.h"
#include "crypto/PkRecords.h"
#include "foundation/Secret.h"

struct EcKeyStore {
  EcPoint pub;
  BigNum priv;
  EcKey key;
  explicit EcKeyStore(EcGroup* g) : pub(), priv() {
    EcKeyInit(&key, g);
    EcPointInit(g, &pub);
    key.publicKey = &pub;
    key.privateKey = &priv;
  }
  ~EcKeyStore() { platform::secureWipe(priv.words, sizeof priv.words); }
  EcKeyStore(const EcKeyStore&) = delete;
  EcKeyStore& operator=(const EcKeyStore&) = delete;
};

// Draws a new key on the curve and writes both records, tagged with `curveIndex`, sized for
// a key of `bits`; 0 on success, 1 on failure.
int EcWriteNewKeyPair(int curveId, int curveIndex, int bits, uint8_t* publicRecord, uint8_t* privateRecord);
