#include "crypto/EcGroup.h"

#include <cstring>

#include "crypto/BigNumRandom.h"
#include "crypto/EcCurveTable.h"
#include "foundation/Secret.h"

#include <new>

namespace {

bool SameMethod(const EcGroup* g, const EcPoint* p) { return p && p->method == g->method; }

}  // namespace

EcGroup* EcGroupInit(EcGroup* group, const EcMethod* method) {
  if (!group || !method || !method->groupInit) return nullptr;
  std::memset(static_cast<void*>(group), 0, sizeof *group);
  group->method = method;
  BigNumInit(&group->order);
  BigNumInit(&group->cofactor);
  BigNumInit(&group->field);
  BigNumInit(&group->a);
  BigNumInit(&group->b);
  BigNumInit(&group->one);
  MontContextInit(&group->mont);
  group->pointForm = kEcFormUncompressed;
  if (!method->groupInit(group)) return nullptr;
  return group;
}

void EcGroupFinish(EcGroup* group) {
  if (!group || !group->method) return;
  EcExtraDataFreeAll(&group->extraData);
  if (group->method->groupFinish) group->method->groupFinish(group);
}

EcGroup* EcGroupSetPrimeCurve(EcGroup* group, const BigNum* p, const BigNum* a, const BigNum* b) {
  const EcMethod* m = NistReduceFor(p) ? GfpNistMethod() : GfpMontMethod();
  if (!EcGroupInit(group, m)) return nullptr;
  if (!EcGroupSetCurve(group, p, a, b)) return nullptr;
  return group;
}

EcGroup* EcGroupSetBinaryCurve(EcGroup* group, const BigNum* poly, const BigNum* a, const BigNum* b) {
  if (!EcGroupInit(group, Gf2mMethod())) return nullptr;
  if (!EcGroupSetCurve(group, poly, a, b)) return nullptr;
  return group;
}

EcGroup* EcGroupFromCurveId(EcGroup* group, int curveId, EcPoint* generator) {
  if (!group || !generator) return nullptr;
  const EcCurveRow* row = EcCurveFind(curveId);
  if (!row) return nullptr;
  const EcCurveData* d = row->data;
  size_t len = static_cast<size_t>(d->parameterLength);
  bool shortA = d->fieldType == kEcFieldBinaryShortA;
  const uint8_t* q = d->bytes + d->seedLength;
  BigNum p, a, b, x, y, order, cofactor;
  BigNumFromBytes(q, len, &p);
  q += len;
  BigNumFromBytes(q, shortA ? 1 : len, &a);
  q += shortA ? 1 : len;
  BigNumFromBytes(q, len, &b);
  q += len;
  BigNumFromBytes(q, len, &x);
  q += len;
  BigNumFromBytes(q, len, &y);
  q += len;
  BigNumFromBytes(q, shortA ? len - 1 : len, &order);
  BigNumSetWord(&cofactor, static_cast<uint32_t>(d->cofactor));
  if (d->fieldType == kEcFieldPrime) {
    if (!EcGroupSetPrimeCurve(group, &p, &a, &b)) return nullptr;
  } else if (d->fieldType == kEcFieldBinary || shortA) {
    if (!EcGroupSetBinaryCurve(group, &p, &a, &b)) return nullptr;
  } else {
    return nullptr;
  }
  EcPoint g;
  if (!EcPointInit(group, &g) || !EcPointSetAffine(group, &g, &x, &y)) return nullptr;
  if (!EcPointInit(group, generator)) return nullptr;
  group->generator = generator;
  if (!EcGroupSetGenerator(group, &g, &order, &cofactor)) return nullptr;
  if (d->seedLength > 0) EcGroupSetSeed(group, d->bytes, static_cast<size_t>(d->seedLength));
  group->curveId = curveId;
  return group;
}

int EcGroupSetGenerator(EcGroup* group, const EcPoint* point, const BigNum* order, const BigNum* cofactor) {
  if (!group || !point || !group->generator) return 0;
  if (!SameMethod(group, point) || !SameMethod(group, group->generator)) return 0;
  if (!EcPointCopy(group->generator, point)) return 0;
  if (order)
    BigNumCopy(&group->order, order);
  else
    BigNumSetWord(&group->order, 0);
  if (cofactor)
    BigNumCopy(&group->cofactor, cofactor);
  else
    BigNumSetWord(&group->cofactor, 0);
  return 1;
}

const EcPoint* EcGroupGenerator(const EcGroup* group) { return group->generator; }

int EcGroupOrder(const EcGroup* group, BigNum* order) {
  if (BigNumIsZero(&group->order)) return 0;
  BigNumCopy(order, &group->order);
  return 1;
}

int EcGroupCofactor(const EcGroup* group, BigNum* cofactor) {
  if (BigNumIsZero(&group->cofactor)) return 0;
  BigNumCopy(cofactor, &group->cofactor);
  return 1;
}

void EcGroupSetCurveId(EcGroup* group, int id) { group->curveId = id; }
int EcGroupCurveId(const EcGroup* group) { return group->curveId; }

size_t EcGroupSetSeed(EcGroup* group, const uint8_t* seed, size_t len) {
  if (!seed || len == 0) return 1;
  if (len > sizeof group->seed) len = sizeof group->seed;  // the record holds 20 bytes
  std::memcpy(group->seed, seed, len);
  group->seedLength = len;
  return len;
}

const EcMethod* EcGroupMethod(const EcGroup* group) { return group->method; }
int EcMethodFieldType(const EcMethod* method) { return method->fieldType; }

int EcGroupSetCurve(EcGroup* group, const BigNum* p, const BigNum* a, const BigNum* b) {
  if (!group->method->setCurve) return 0;
  return group->method->setCurve(group, p, a, b);
}

int EcGroupGetCurve(const EcGroup* group, BigNum* p, BigNum* a, BigNum* b) {
  if (!group->method->getCurve) return 0;
  return group->method->getCurve(group, p, a, b);
}

int EcGroupSetCurvePrime(EcGroup* g, const BigNum* p, const BigNum* a, const BigNum* b) {
  return EcGroupSetCurve(g, p, a, b);
}
int EcGroupGetCurvePrime(const EcGroup* g, BigNum* p, BigNum* a, BigNum* b) { return EcGroupGetCurve(g, p, a, b); }
int EcGroupSetCurveBinary(EcGroup* g, const BigNum* p, const BigNum* a, const BigNum* b) {
  return EcGroupSetCurve(g, p, a, b);
}
int EcGroupGetCurveBinary(const EcGroup* g, BigNum* p, BigNum* a, BigNum* b) { return EcGroupGetCurve(g, p, a, b); }

int EcGroupDegree(const EcGroup* group) { return group->method->degree ? group->method->degree(group) : 0; }

int EcGroupCheckDiscriminant(const EcGroup* group) {
  return group->method->checkDiscriminant ? group->method->checkDiscriminant(group) : 0;
}

int EcGroupCompare(const EcGroup* a, const EcGroup* b) {
  if (a->method->fieldType != b->method->fieldType) return 1;
  if (a->curveId && b->curveId && a->curveId == b->curveId) return 0;
  BigNum pa, aa, ba, pb, ab, bb;
  if (!EcGroupGetCurve(a, &pa, &aa, &ba) || !EcGroupGetCurve(b, &pb, &ab, &bb)) return -1;
  if (BigNumCompare(&pa, &pb) || BigNumCompare(&aa, &ab) || BigNumCompare(&ba, &bb)) return 1;
  if (!a->generator || !b->generator) return -1;
  if (a->method != b->method) return 1;
  int c = EcPointCompare(a, a->generator, b->generator);
  if (c != 0) return c < 0 ? -1 : 1;
  if (BigNumIsZero(&a->order) || BigNumIsZero(&b->order) || BigNumIsZero(&a->cofactor) || BigNumIsZero(&b->cofactor))
    return -1;
  if (BigNumCompare(&a->order, &b->order) || BigNumCompare(&a->cofactor, &b->cofactor)) return 1;
  return 0;
}

EcPoint* EcPointInit(const EcGroup* group, EcPoint* point) {
  if (!group || !point || !group->method->pointInit) return nullptr;
  point->method = group->method;
  if (!group->method->pointInit(point)) return nullptr;
  return point;
}

int EcPointCopy(EcPoint* dst, const EcPoint* src) {
  if (!dst || !src || dst->method != src->method || !src->method || !src->method->pointCopy) return 0;
  if (dst == src) return 1;
  return src->method->pointCopy(dst, src);
}

int EcPointSetInfinity(const EcGroup* g, EcPoint* p) {
  if (!SameMethod(g, p) || !g->method->setToInfinity) return 0;
  return g->method->setToInfinity(g, p);
}

int EcPointSetJacobian(const EcGroup* g, EcPoint* p, const BigNum* x, const BigNum* y, const BigNum* z) {
  if (!SameMethod(g, p) || !g->method->setJacobian) return 0;
  return g->method->setJacobian(g, p, x, y, z);
}

int EcPointGetJacobian(const EcGroup* g, const EcPoint* p, BigNum* x, BigNum* y, BigNum* z) {
  if (!SameMethod(g, p) || !g->method->getJacobian) return 0;
  return g->method->getJacobian(g, p, x, y, z);
}

int EcPointSetAffine(const EcGroup* g, EcPoint* p, const BigNum* x, const BigNum* y) {
  if (!SameMethod(g, p) || !g->method->setAffine) return 0;
  return g->method->setAffine(g, p, x, y);
}
int EcPointSetAffinePrime(const EcGroup* g, EcPoint* p, const BigNum* x, const BigNum* y) {
  return EcPointSetAffine(g, p, x, y);
}
int EcPointSetAffineBinary(const EcGroup* g, EcPoint* p, const BigNum* x, const BigNum* y) {
  return EcPointSetAffine(g, p, x, y);
}

int EcPointGetAffine(const EcGroup* g, const EcPoint* p, BigNum* x, BigNum* y) {
  if (!SameMethod(g, p) || !g->method->getAffine) return 0;
  return g->method->getAffine(g, p, x, y);
}
int EcPointGetAffinePrime(const EcGroup* g, const EcPoint* p, BigNum* x, BigNum* y) {
  return EcPointGetAffine(g, p, x, y);
}
int EcPointGetAffineBinary(const EcGroup* g, const EcPoint* p, BigNum* x, BigNum* y) {
  return EcPointGetAffine(g, p, x, y);
}

int EcPointSetCompressed(const EcGroup* g, EcPoint* p, const BigNum* x, int yBit) {
  if (!SameMethod(g, p) || !g->method->setCompressed) return 0;
  return g->method->setCompressed(g, p, x, yBit);
}

size_t EcPointToOctets(const EcGroup* g, const EcPoint* p, int form, uint8_t* buf, size_t size) {
  if (!SameMethod(g, p) || !g->method->pointToOctets) return 0;
  return g->method->pointToOctets(g, p, form, buf, size);
}

int EcPointFromOctets(const EcGroup* g, EcPoint* p, const uint8_t* buf, size_t len) {
  if (!SameMethod(g, p) || !g->method->octetsToPoint || (!buf && len)) return 0;
  return g->method->octetsToPoint(g, p, buf, len);
}

int EcPointAdd(const EcGroup* g, EcPoint* r, const EcPoint* a, const EcPoint* b) {
  if (!SameMethod(g, r) || !SameMethod(g, a) || !SameMethod(g, b) || !g->method->add) return 0;
  return g->method->add(g, r, a, b);
}

int EcPointDouble(const EcGroup* g, EcPoint* r, const EcPoint* a) {
  if (!SameMethod(g, r) || !SameMethod(g, a) || !g->method->dbl) return 0;
  return g->method->dbl(g, r, a);
}

int EcPointInvert(const EcGroup* g, EcPoint* p) {
  if (!SameMethod(g, p) || !g->method->invert) return 0;
  return g->method->invert(g, p);
}

int EcPointIsInfinity(const EcGroup* g, const EcPoint* p) {
  if (!SameMethod(g, p) || !g->method->isAtInfinity) return 0;
  return g->method->isAtInfinity(g, p);
}

int EcPointIsOnCurve(const EcGroup* g, const EcPoint* p) {
  if (!SameMethod(g, p) || !g->method->isOnCurve) return -1;
  return g->method->isOnCurve(g, p);
}

int EcPointCompare(const EcGroup* g, const EcPoint* a, const EcPoint* b) {
  if (!SameMethod(g, a) || !SameMethod(g, b) || !g->method->pointCompare) return -1;
  return g->method->pointCompare(g, a, b);
}

int EcPointMakeAffine(const EcGroup* g, EcPoint* p) {
  if (!SameMethod(g, p) || !g->method->makeAffine) return 0;
  return g->method->makeAffine(g, p);
}

int EcPointsMakeAffine(const EcGroup* g, size_t count, EcPoint* points[]) {
  if (!g->method->pointsMakeAffine) return 0;
  for (size_t i = 0; i < count; ++i)
    if (!SameMethod(g, points[i])) return 0;
  return g->method->pointsMakeAffine(g, count, points);
}

int EcPointsMul(const EcGroup* g, EcPoint* r, const BigNum* scalar, size_t count, const EcPoint* points[],
                const BigNum* scalars[]) {
  if (!SameMethod(g, r)) return 0;
  for (size_t i = 0; i < count; ++i)
    if (!SameMethod(g, points[i]) || !scalars[i]) return 0;
  if (g->method->mul) return g->method->mul(g, r, scalar, count, points, scalars);
  return EcWnafMul(g, r, scalar, count, points, scalars);
}

int EcPointMul(const EcGroup* g, EcPoint* r, const BigNum* gScalar, const EcPoint* point, const BigNum* pScalar) {
  const EcPoint* points[1] = {point};
  const BigNum* scalars[1] = {pScalar};
  size_t count = (point && pScalar) ? 1 : 0;
  return EcPointsMul(g, r, gScalar, count, points, scalars);
}

int EcGroupPrecompute(EcGroup* g) {
  if (!g->method->mul) return EcWnafPrecompute(g);
  return g->method->precomputeMult ? g->method->precomputeMult(g) : 1;
}

int EcGroupHasPrecompute(const EcGroup* g) {
  if (!g->method->mul) return EcWnafHasPrecompute(g);
  return g->method->havePrecompute ? g->method->havePrecompute(g) : 0;
}

EcKey* EcKeyInit(EcKey* key, EcGroup* group) {
  if (!key) return nullptr;
  key->version = 1;
  key->group = group;
  key->publicKey = nullptr;
  key->privateKey = nullptr;
  key->encodingFlags = 0;
  key->pointForm = kEcFormUncompressed;
  key->references = 1;
  key->methodData = nullptr;
  return key;
}

EcKey* EcKeyLoadCurve(EcKey* key, int curveId, EcPoint* generator) {
  if (!key || !key->group) return nullptr;
  return EcGroupFromCurveId(key->group, curveId, generator) ? key : nullptr;
}

EcGroup* EcKeyGroup(const EcKey* key) { return key->group; }
EcPoint* EcKeyPublic(const EcKey* key) { return key->publicKey; }
BigNum* EcKeyPrivate(const EcKey* key) { return key->privateKey; }

int EcKeyGenerate(EcKey* key) {
  if (!key || !key->group || !key->privateKey || !key->publicKey) return 0;
  const EcGroup* g = key->group;
  if (BigNumIsZero(&g->order)) return 0;
  platform::Secret<RandPool> pool;  // zeroed, and wiped when it goes
  BigNum priv;
  do {
    if (!BigNumPseudoRandomRange(&priv, &g->order, &pool.get())) return 0;
  } while (BigNumIsZero(&priv));
  if (key->publicKey->method != g->method && !EcPointInit(g, key->publicKey)) return 0;
  if (!EcPointMul(g, key->publicKey, &priv, nullptr, nullptr)) return 0;
  BigNumCopy(key->privateKey, &priv);
  return 1;
}

int EcKeyCheck(const EcKey* key) {
  if (!key || !key->group || !key->publicKey) return 0;
  const EcGroup* g = key->group;
  const EcPoint* pub = key->publicKey;
  if (EcPointIsInfinity(g, pub)) return 0;
  if (EcPointIsOnCurve(g, pub) != 1) return 0;
  if (BigNumIsZero(&g->order)) return 0;
  EcPoint t;
  if (!EcPointInit(g, &t)) return 0;
  if (!EcPointMul(g, &t, nullptr, pub, &g->order) || !EcPointIsInfinity(g, &t)) return 0;
  if (key->privateKey) {
    if (BigNumCompare(key->privateKey, &g->order) >= 0) return 0;
    if (!EcPointMul(g, &t, key->privateKey, nullptr, nullptr)) return 0;
    if (EcPointCompare(g, &t, pub) != 0) return 0;
  }
  return 1;
}

namespace {

EcExtraData* FindNode(EcExtraData* list, EcExtraDup dup, EcExtraFree free, EcExtraFree clearFree) {
  for (EcExtraData* n = list; n; n = n->next)
    if (n->dup == dup && n->free == free && n->clearFree == clearFree) return n;
  return nullptr;
}

void Unlink(EcExtraData** list, EcExtraDup dup, EcExtraFree free, EcExtraFree clearFree, bool clear) {
  for (EcExtraData** p = list; *p; p = &(*p)->next) {
    EcExtraData* n = *p;
    if (n->dup == dup && n->free == free && n->clearFree == clearFree) {
      *p = n->next;
      EcExtraFree f = clear ? n->clearFree : n->free;
      if (f) f(n->data);
      delete n;
      return;
    }
  }
}

}  // namespace

int EcExtraDataSet(EcExtraData** list, void* data, EcExtraDup dup, EcExtraFree free, EcExtraFree clearFree) {
  if (FindNode(*list, dup, free, clearFree)) return 0;
  if (!data) return 1;
  EcExtraData* n = new (std::nothrow) EcExtraData{*list, data, dup, free, clearFree};
  if (!n) return 0;
  *list = n;
  return 1;
}

void* EcExtraDataGet(EcExtraData* const* list, EcExtraDup dup, EcExtraFree free, EcExtraFree clearFree) {
  EcExtraData* n = FindNode(*list, dup, free, clearFree);
  return n ? n->data : nullptr;
}

void EcExtraDataFree(EcExtraData** list, EcExtraDup dup, EcExtraFree free, EcExtraFree clearFree) {
  Unlink(list, dup, free, clearFree, false);
}

void EcExtraDataClearFree(EcExtraData** list, EcExtraDup dup, EcExtraFree free, EcExtraFree clearFree) {
  Unlink(list, dup, free, clearFree, true);
}

void EcExtraDataFreeAll(EcExtraData** list) {
  while (*list) {
    EcExtraData* n = *list;
    *list = n->next;
    if (n->free) n->free(n->data);
    delete n;
  }
}

void EcExtraDataClearFreeAll(EcExtraData** list) {
  while (*list) {
    EcExtraData* n = *list;
    *list = n->next;
    if (n->clearFree) n->clearFree(n->data);
    delete n;
  }
}
