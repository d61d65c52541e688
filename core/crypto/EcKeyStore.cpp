#include "crypto/EcKeyStore.h"

#include "crypto/EcCurveHolder.h"

int EcWriteNewKeyPair(int curveId, int curveIndex, int bits, uint8_t* publicRecord, uint8_t* privateRecord) {
  EcCurveHolder curve(curveId);
  if (!curve.ok) return 1;
  EcKeyStore ks(&curve.group);
  if (!EcKeyGenerate(&ks.key)) return 1;
  int priv = 0, pub = 0;
  EccKeyBufferSizes(bits, &priv, &pub);
  if (WriteEccPublicKey(&ks.key, curveIndex, publicRecord, pub, nullptr)) return 1;
  if (WriteEccPrivateKey(&ks.key, curveIndex, privateRecord, priv, nullptr)) return 1;
  return 0;
}
