#pragma once
// SM2 key agreement (GB/T 32918.3) in two steps, and the engine's self-tests on the
// standard's worked-example keys.
#include <cstdint>

#include "crypto/Sm2Engine.h"

struct Sm2UserId {
  const uint8_t* id;
  int32_t idLength;
  int32_t keyBits;  // length of the shared key to derive
};

struct Sm2ExchangeOffer {
  uint8_t publicX[64];
  uint8_t publicY[64];
  uint8_t randomX[64];
  uint8_t randomY[64];
  uint8_t z[32];
};
static_assert(sizeof(Sm2ExchangeOffer) == 288);

struct Sm2ExchangeResult {
  uint8_t ShareKey[256];
  uint8_t SelfSign[HASH_BYTE_LENGTH];
  uint8_t OtherSign[HASH_BYTE_LENGTH];
  Sm2PublicKey peerKey;
};

int Sm2ExchangeStep1(const EcGroup* group, const Sm2UserId* user, const Sm2PublicKey* pub, BigNum* random,
                     Sm2ExchangeOffer* offer);
// The same with a given random scalar (reproduces worked examples).
int Sm2ExchangeStep1WithRandom(const EcGroup* group, const Sm2UserId* user, const Sm2PublicKey* pub,
                               const BigNum* random, Sm2ExchangeOffer* offer);
// initiator: 1 for the party that starts (A), 0 for the responder (B).
int Sm2ExchangeStep2(const EcGroup* group, const Sm2UserId* user, const BigNum* priv, const BigNum* random,
                     const Sm2ExchangeOffer* own, int initiator, const Sm2ExchangeOffer* peer,
                     Sm2ExchangeResult* result);

void Sm2SignSelfTest(int curveId);
void Sm2EncryptSelfTest(int curveId);
void Sm2ExchangeSelfTest(int curveId);
void Sm2FullSelfTest(int curveId);
