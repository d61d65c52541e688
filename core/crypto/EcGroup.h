#pragma once
// Elliptic-curve groups, points and keys. Groups, points and keys are fixed records supplied
// by the caller; a group computes through its method table (prime field with Montgomery,
// NIST or plain products, or binary field). Operations return 1 for success and 0 for
// failure unless stated otherwise.
#include <cstddef>
#include <cstdint>

#include "crypto/BigNumMod.h"
#include "crypto/Gf2m.h"

struct EcGroup;
struct EcPoint;

// Point forms of the octet encoding.
constexpr int kEcFormCompressed = 2;
constexpr int kEcFormUncompressed = 4;
constexpr int kEcFormHybrid = 6;

struct EcMethod {
  int32_t fieldType;  // 406 prime, 407 binary
  int (*groupInit)(EcGroup*);
  void (*groupFinish)(EcGroup*);
  void (*groupClearFinish)(EcGroup*);
  int (*groupCopy)(EcGroup*, const EcGroup*);
  int (*setCurve)(EcGroup*, const BigNum* p, const BigNum* a, const BigNum* b);
  int (*getCurve)(const EcGroup*, BigNum* p, BigNum* a, BigNum* b);
  int (*degree)(const EcGroup*);
  int (*checkDiscriminant)(const EcGroup*);
  int (*pointInit)(EcPoint*);
  void (*pointFinish)(EcPoint*);
  void (*pointClearFinish)(EcPoint*);
  int (*pointCopy)(EcPoint*, const EcPoint*);
  int (*setToInfinity)(const EcGroup*, EcPoint*);
  int (*setJacobian)(const EcGroup*, EcPoint*, const BigNum* x, const BigNum* y, const BigNum* z);
  int (*getJacobian)(const EcGroup*, const EcPoint*, BigNum* x, BigNum* y, BigNum* z);
  int (*setAffine)(const EcGroup*, EcPoint*, const BigNum* x, const BigNum* y);
  int (*getAffine)(const EcGroup*, const EcPoint*, BigNum* x, BigNum* y);
  int (*setCompressed)(const EcGroup*, EcPoint*, const BigNum* x, int yBit);
  size_t (*pointToOctets)(const EcGroup*, const EcPoint*, int form, uint8_t* buf, size_t size);
  int (*octetsToPoint)(const EcGroup*, EcPoint*, const uint8_t* buf, size_t len);
  int (*add)(const EcGroup*, EcPoint* r, const EcPoint* a, const EcPoint* b);
  int (*dbl)(const EcGroup*, EcPoint* r, const EcPoint* a);
  int (*invert)(const EcGroup*, EcPoint*);
  int (*isAtInfinity)(const EcGroup*, const EcPoint*);
  int (*isOnCurve)(const EcGroup*, const EcPoint*);
  int (*pointCompare)(const EcGroup*, const EcPoint*, const EcPoint*);
  int (*makeAffine)(const EcGroup*, EcPoint*);
  int (*pointsMakeAffine)(const EcGroup*, size_t count, EcPoint* points[]);
  int (*mul)(const EcGroup*, EcPoint* r, const BigNum* scalar, size_t count, const EcPoint* points[],
             const BigNum* scalars[]);
  int (*precomputeMult)(EcGroup*);
  int (*havePrecompute)(const EcGroup*);
  int (*fieldMul)(const EcGroup*, BigNum* r, const BigNum* a, const BigNum* b);
  int (*fieldSqr)(const EcGroup*, BigNum* r, const BigNum* a);
  int (*fieldDiv)(const EcGroup*, BigNum* r, const BigNum* a, const BigNum* b);
  int (*fieldEncode)(const EcGroup*, BigNum* r, const BigNum* a);
  int (*fieldDecode)(const EcGroup*, BigNum* r, const BigNum* a);
  int (*fieldSetToOne)(const EcGroup*, BigNum* r);
};

const EcMethod* GfpMontMethod();
const EcMethod* GfpNistMethod();
const EcMethod* GfpSimpleMethod();
const EcMethod* Gf2mMethod();

// Attached data, keyed by its three operations.
using EcExtraDup = void* (*)(void*);
using EcExtraFree = void (*)(void*);
struct EcExtraData {
  EcExtraData* next;
  void* data;
  EcExtraDup dup;
  EcExtraFree free;
  EcExtraFree clearFree;
};

struct EcPoint {
  const EcMethod* method;
  BigNum X, Y, Z;  // Jacobian for prime fields (x = X/Z^2, y = Y/Z^3); Z = 0 at infinity
  int32_t zIsOne;
};

struct EcGroup {
  const EcMethod* method;
  EcPoint* generator;  // the creator's record
  BigNum order;
  BigNum cofactor;
  int32_t curveId;
  int32_t encodingFlag;
  int32_t pointForm;
  uint8_t seed[20];
  uint64_t seedLength;
  EcExtraData* extraData;
  BigNum field;
  int32_t poly[kGf2mMaxTerms];
  BigNum a, b;
  int32_t aIsMinus3;
  MontContext mont;
  BigNum one;
  NistReduceFn fieldReduce;
};

struct EcKey {
  int32_t version;
  EcGroup* group;
  EcPoint* publicKey;
  BigNum* privateKey;
  uint32_t encodingFlags;
  int32_t pointForm;
  int32_t references;
  void* methodData;
};

// Groups.
EcGroup* EcGroupInit(EcGroup* group, const EcMethod* method);
// Releases attached data (the generator precomputation) and runs the method's finish.
void EcGroupFinish(EcGroup* group);
EcGroup* EcGroupFromCurveId(EcGroup* group, int curveId, EcPoint* generator);
EcGroup* EcGroupSetPrimeCurve(EcGroup* group, const BigNum* p, const BigNum* a, const BigNum* b);
EcGroup* EcGroupSetBinaryCurve(EcGroup* group, const BigNum* poly, const BigNum* a, const BigNum* b);
int EcGroupSetGenerator(EcGroup* group, const EcPoint* point, const BigNum* order, const BigNum* cofactor);
const EcPoint* EcGroupGenerator(const EcGroup* group);
int EcGroupOrder(const EcGroup* group, BigNum* order);
int EcGroupCofactor(const EcGroup* group, BigNum* cofactor);
void EcGroupSetCurveId(EcGroup* group, int id);
int EcGroupCurveId(const EcGroup* group);
size_t EcGroupSetSeed(EcGroup* group, const uint8_t* seed, size_t len);
const EcMethod* EcGroupMethod(const EcGroup* group);
int EcMethodFieldType(const EcMethod* method);
int EcGroupSetCurve(EcGroup* group, const BigNum* p, const BigNum* a, const BigNum* b);
int EcGroupGetCurve(const EcGroup* group, BigNum* p, BigNum* a, BigNum* b);
int EcGroupSetCurvePrime(EcGroup* group, const BigNum* p, const BigNum* a, const BigNum* b);
int EcGroupGetCurvePrime(const EcGroup* group, BigNum* p, BigNum* a, BigNum* b);
int EcGroupSetCurveBinary(EcGroup* group, const BigNum* p, const BigNum* a, const BigNum* b);
int EcGroupGetCurveBinary(const EcGroup* group, BigNum* p, BigNum* a, BigNum* b);
int EcGroupDegree(const EcGroup* group);
int EcGroupCheckDiscriminant(const EcGroup* group);
int EcGroupCompare(const EcGroup* a, const EcGroup* b);  // 0 equal, 1 different, -1 failure

// Points.
EcPoint* EcPointInit(const EcGroup* group, EcPoint* point);
int EcPointCopy(EcPoint* dst, const EcPoint* src);
int EcPointSetInfinity(const EcGroup* group, EcPoint* point);
int EcPointSetJacobian(const EcGroup* group, EcPoint* point, const BigNum* x, const BigNum* y, const BigNum* z);
int EcPointGetJacobian(const EcGroup* group, const EcPoint* point, BigNum* x, BigNum* y, BigNum* z);
int EcPointSetAffine(const EcGroup* group, EcPoint* point, const BigNum* x, const BigNum* y);
int EcPointSetAffinePrime(const EcGroup* group, EcPoint* point, const BigNum* x, const BigNum* y);
int EcPointSetAffineBinary(const EcGroup* group, EcPoint* point, const BigNum* x, const BigNum* y);
int EcPointGetAffine(const EcGroup* group, const EcPoint* point, BigNum* x, BigNum* y);
int EcPointGetAffinePrime(const EcGroup* group, const EcPoint* point, BigNum* x, BigNum* y);
int EcPointGetAffineBinary(const EcGroup* group, const EcPoint* point, BigNum* x, BigNum* y);
int EcPointSetCompressed(const EcGroup* group, EcPoint* point, const BigNum* x, int yBit);
// Length written (or needed, without a buffer); 0 on failure.
size_t EcPointToOctets(const EcGroup* group, const EcPoint* point, int form, uint8_t* buf, size_t size);
int EcPointFromOctets(const EcGroup* group, EcPoint* point, const uint8_t* buf, size_t len);
int EcPointAdd(const EcGroup* group, EcPoint* r, const EcPoint* a, const EcPoint* b);
int EcPointDouble(const EcGroup* group, EcPoint* r, const EcPoint* a);
int EcPointInvert(const EcGroup* group, EcPoint* point);
int EcPointIsInfinity(const EcGroup* group, const EcPoint* point);
int EcPointIsOnCurve(const EcGroup* group, const EcPoint* point);  // 1, 0, or -1
int EcPointCompare(const EcGroup* group, const EcPoint* a, const EcPoint* b);  // 0, 1, -1
int EcPointMakeAffine(const EcGroup* group, EcPoint* point);
int EcPointsMakeAffine(const EcGroup* group, size_t count, EcPoint* points[]);
int EcPointsMul(const EcGroup* group, EcPoint* r, const BigNum* scalar, size_t count, const EcPoint* points[],
                const BigNum* scalars[]);
int EcPointMul(const EcGroup* group, EcPoint* r, const BigNum* gScalar, const EcPoint* point, const BigNum* pScalar);
int EcGroupPrecompute(EcGroup* group);
int EcGroupHasPrecompute(const EcGroup* group);

// Keys.
EcKey* EcKeyInit(EcKey* key, EcGroup* group);
EcKey* EcKeyLoadCurve(EcKey* key, int curveId, EcPoint* generator);
EcGroup* EcKeyGroup(const EcKey* key);
EcPoint* EcKeyPublic(const EcKey* key);
BigNum* EcKeyPrivate(const EcKey* key);
int EcKeyGenerate(EcKey* key);
int EcKeyCheck(const EcKey* key);

// Attached data.
int EcExtraDataSet(EcExtraData** list, void* data, EcExtraDup dup, EcExtraFree free, EcExtraFree clearFree);
void* EcExtraDataGet(EcExtraData* const* list, EcExtraDup dup, EcExtraFree free, EcExtraFree clearFree);
void EcExtraDataFree(EcExtraData** list, EcExtraDup dup, EcExtraFree free, EcExtraFree clearFree);
void EcExtraDataClearFree(EcExtraData** list, EcExtraDup dup, EcExtraFree free, EcExtraFree clearFree);
void EcExtraDataFreeAll(EcExtraData** list);
void EcExtraDataClearFreeAll(EcExtraData** list);

// Windowed signed-digit multiplication used by methods without a multiply of their own, and
// the generator precomputation (internal to the curve methods, shared between them).
int EcWnafMul(const EcGroup* group, EcPoint* r, const BigNum* scalar, size_t count, const EcPoint* points[],
              const BigNum* scalars[]);
int EcWnafPrecompute(EcGroup* group);
int EcWnafHasPrecompute(const EcGroup* group);
