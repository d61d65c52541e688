// Prime-field curve methods: one set of Jacobian point operations over three kinds of field
// product (Montgomery, NIST fast reduction, plain modular).
#include <cstring>

#include "crypto/EcGroup.h"
#include "crypto/EcPointWords.h"

namespace {
namespace gfp {

using G = const EcGroup*;

// Field helpers in the method's representation.
bool Mul(G g, BigNum* r, const BigNum* a, const BigNum* b) { return g->method->fieldMul(g, r, a, b) != 0; }
bool Sqr(G g, BigNum* r, const BigNum* a) { return g->method->fieldSqr(g, r, a) != 0; }
bool Add(G g, BigNum* r, const BigNum* a, const BigNum* b) { return BigNumModAddQuick(r, a, b, &g->field) != 0; }
bool Sub(G g, BigNum* r, const BigNum* a, const BigNum* b) { return BigNumModSubQuick(r, a, b, &g->field) != 0; }
bool Dbl(G g, BigNum* r, const BigNum* a) { return BigNumModShiftLeft1Quick(r, a, &g->field) != 0; }
bool Encode(G g, BigNum* r, const BigNum* a) {
  if (g->method->fieldEncode) return g->method->fieldEncode(g, r, a) != 0;
  BigNumCopy(r, a);
  return true;
}
bool Decode(G g, BigNum* r, const BigNum* a) {
  if (g->method->fieldDecode) return g->method->fieldDecode(g, r, a) != 0;
  BigNumCopy(r, a);
  return true;
}
bool SetOne(G g, BigNum* r) {
  if (g->method->fieldSetToOne) return g->method->fieldSetToOne(g, r) != 0;
  BigNumSetWord(r, 1);
  return true;
}
bool IsInf(const EcPoint* p) { return BigNumIsZero(&p->Z); }

// Field operations of the three methods.
int MontFieldMul(G g, BigNum* r, const BigNum* a, const BigNum* b) { return BigNumMontMul(r, a, b, &g->mont); }
int MontFieldSqr(G g, BigNum* r, const BigNum* a) { return BigNumMontMul(r, a, a, &g->mont); }
int MontEncode(G g, BigNum* r, const BigNum* a) { return BigNumToMont(r, a, &g->mont); }
int MontDecode(G g, BigNum* r, const BigNum* a) { return BigNumFromMont(r, a, &g->mont); }
int MontSetOne(G g, BigNum* r) {
  BigNumCopy(r, &g->one);
  return 1;
}
int NistFieldMul(G g, BigNum* r, const BigNum* a, const BigNum* b) {
  BigNum t;
  return BigNumMul(&t, a, b) && g->fieldReduce(r, &t, &g->field);
}
int NistFieldSqr(G g, BigNum* r, const BigNum* a) {
  BigNum t;
  return BigNumSquare(&t, a) && g->fieldReduce(r, &t, &g->field);
}
int SimpleFieldMul(G g, BigNum* r, const BigNum* a, const BigNum* b) { return BigNumModMul(r, a, b, &g->field); }
int SimpleFieldSqr(G g, BigNum* r, const BigNum* a) { return BigNumModSquare(r, a, &g->field); }

int GroupInit(EcGroup* g) {
  BigNumInit(&g->field);
  BigNumInit(&g->a);
  BigNumInit(&g->b);
  BigNumInit(&g->one);
  MontContextInit(&g->mont);
  g->aIsMinus3 = 0;
  g->fieldReduce = nullptr;
  return 1;
}

void GroupFinish(EcGroup*) {}

void GroupClearFinish(EcGroup* g) {
  BigNumClearWords(&g->field);
  BigNumClearWords(&g->a);
  BigNumClearWords(&g->b);
}

int GroupCopy(EcGroup* d, const EcGroup* s) {
  BigNumCopy(&d->field, &s->field);
  BigNumCopy(&d->a, &s->a);
  BigNumCopy(&d->b, &s->b);
  d->aIsMinus3 = s->aIsMinus3;
  MontContextCopy(&d->mont, &s->mont);
  BigNumCopy(&d->one, &s->one);
  d->fieldReduce = s->fieldReduce;
  return 1;
}

int SetCurveCommon(EcGroup* g, const BigNum* p, const BigNum* a, const BigNum* b) {
  BigNum ta, tb;
  if (!BigNumNonNegMod(&ta, a, &g->field) || !BigNumNonNegMod(&tb, b, &g->field)) return 0;
  BigNum t;
  BigNumCopy(&t, &ta);
  if (!BigNumAddWord(&t, 3)) return 0;
  g->aIsMinus3 = BigNumCompare(&t, &g->field) == 0;
  (void)p;
  return Encode(g, &g->a, &ta) && Encode(g, &g->b, &tb);
}

bool FieldOk(const BigNum* p) { return BigNumIsOdd(p) && BigNumBits(p) > 2; }

int MontSetCurve(EcGroup* g, const BigNum* p, const BigNum* a, const BigNum* b) {
  if (!FieldOk(p)) return 0;
  BigNumCopy(&g->field, p);
  g->field.negative = 0;
  if (!MontContextSet(&g->mont, &g->field)) return 0;
  if (!BigNumToMont(&g->one, BigNumOne(), &g->mont)) return 0;
  return SetCurveCommon(g, p, a, b);
}

int NistSetCurve(EcGroup* g, const BigNum* p, const BigNum* a, const BigNum* b) {
  if (!FieldOk(p)) return 0;
  g->fieldReduce = NistReduceFor(p);
  if (!g->fieldReduce) return 0;
  BigNumCopy(&g->field, p);
  g->field.negative = 0;
  return SetCurveCommon(g, p, a, b);
}

int SimpleSetCurve(EcGroup* g, const BigNum* p, const BigNum* a, const BigNum* b) {
  if (!FieldOk(p)) return 0;
  BigNumCopy(&g->field, p);
  g->field.negative = 0;
  return SetCurveCommon(g, p, a, b);
}

int GetCurve(G g, BigNum* p, BigNum* a, BigNum* b) {
  if (p) BigNumCopy(p, &g->field);
  if (a && !Decode(g, a, &g->a)) return 0;
  if (b && !Decode(g, b, &g->b)) return 0;
  return 1;
}

int Degree(G g) { return BigNumBits(&g->field); }

int CheckDiscriminant(G g) {
  BigNum a, b, t, u;
  const BigNum* p = &g->field;
  if (!Decode(g, &a, &g->a) || !Decode(g, &b, &g->b)) return 0;
  if (BigNumIsZero(&a)) return !BigNumIsZero(&b);
  if (BigNumIsZero(&b)) return 1;
  // 4a^3 + 27b^2 != 0 (mod p)
  if (!BigNumModSquare(&t, &a, p) || !BigNumModMul(&t, &t, &a, p) || !BigNumMulWord(&t, 4)) return 0;
  if (!BigNumModSquare(&u, &b, p) || !BigNumMulWord(&u, 27)) return 0;
  if (!BigNumModAdd(&t, &t, &u, p)) return 0;
  return !BigNumIsZero(&t);
}

using ecpoint::PointClearFinish;
using ecpoint::PointCopy;
using ecpoint::PointFinish;
using ecpoint::PointInit;
using ecpoint::SetInfinity;

int SetJacobian(G g, EcPoint* p, const BigNum* x, const BigNum* y, const BigNum* z) {
  BigNum t;
  if (x && !(BigNumNonNegMod(&t, x, &g->field) && Encode(g, &p->X, &t))) return 0;
  if (y && !(BigNumNonNegMod(&t, y, &g->field) && Encode(g, &p->Y, &t))) return 0;
  if (z) {
    if (!BigNumNonNegMod(&t, z, &g->field)) return 0;
    p->zIsOne = BigNumIsOne(&t);
    if (p->zIsOne ? !SetOne(g, &p->Z) : !Encode(g, &p->Z, &t)) return 0;
  }
  return 1;
}

int GetJacobian(G g, const EcPoint* p, BigNum* x, BigNum* y, BigNum* z) {
  if (x && !Decode(g, x, &p->X)) return 0;
  if (y && !Decode(g, y, &p->Y)) return 0;
  if (z && !Decode(g, z, &p->Z)) return 0;
  return 1;
}

int SetAffine(G g, EcPoint* p, const BigNum* x, const BigNum* y) {
  if (!x || !y) return 0;
  return SetJacobian(g, p, x, y, BigNumOne());
}

int GetAffine(G g, const EcPoint* p, BigNum* x, BigNum* y) {
  if (IsInf(p)) return 0;
  BigNum X, Y, Z;
  if (!Decode(g, &X, &p->X) || !Decode(g, &Y, &p->Y) || !Decode(g, &Z, &p->Z)) return 0;
  if (p->zIsOne || BigNumIsOne(&Z)) {
    if (x) BigNumCopy(x, &X);
    if (y) BigNumCopy(y, &Y);
    return 1;
  }
  const BigNum* f = &g->field;
  BigNum zi, zi2;
  if (!BigNumModInverse(&zi, &Z, f)) return 0;
  if (!BigNumModMul(&zi2, &zi, &zi, f)) return 0;
  if (x && !BigNumModMul(x, &X, &zi2, f)) return 0;
  if (y && !(BigNumModMul(&zi2, &zi2, &zi, f) && BigNumModMul(y, &Y, &zi2, f))) return 0;
  return 1;
}

int PointDouble(G g, EcPoint* r, const EcPoint* a) {
  if (IsInf(a) || BigNumIsZero(&a->Y)) return SetInfinity(g, r);
  BigNum n0, n1, n2, n3, X3, Y3, Z3;
  // n1 = 3X^2 + aZ^4 (slope numerator)
  if (a->zIsOne) {
    if (!Sqr(g, &n0, &a->X) || !Dbl(g, &n1, &n0) || !Add(g, &n0, &n0, &n1) || !Add(g, &n1, &n0, &g->a)) return 0;
  } else if (g->aIsMinus3) {
    if (!Sqr(g, &n1, &a->Z) || !Add(g, &n0, &a->X, &n1) || !Sub(g, &n2, &a->X, &n1) || !Mul(g, &n1, &n0, &n2) ||
        !Dbl(g, &n0, &n1) || !Add(g, &n1, &n0, &n1))
      return 0;
  } else {
    if (!Sqr(g, &n0, &a->X) || !Dbl(g, &n1, &n0) || !Add(g, &n0, &n0, &n1) || !Sqr(g, &n1, &a->Z) ||
        !Sqr(g, &n1, &n1) || !Mul(g, &n1, &n1, &g->a) || !Add(g, &n1, &n1, &n0))
      return 0;
  }
  // Z3 = 2YZ
  if (a->zIsOne) {
    BigNumCopy(&n0, &a->Y);
  } else if (!Mul(g, &n0, &a->Y, &a->Z)) {
    return 0;
  }
  if (!Dbl(g, &Z3, &n0)) return 0;
  // n2 = 4XY^2
  if (!Sqr(g, &n3, &a->Y) || !Mul(g, &n2, &a->X, &n3) || !Dbl(g, &n2, &n2) || !Dbl(g, &n2, &n2)) return 0;
  // X3 = n1^2 - 2 n2
  if (!Dbl(g, &n0, &n2) || !Sqr(g, &X3, &n1) || !Sub(g, &X3, &X3, &n0)) return 0;
  // n3 = 8Y^4
  if (!Sqr(g, &n0, &n3) || !Dbl(g, &n3, &n0) || !Dbl(g, &n3, &n3) || !Dbl(g, &n3, &n3)) return 0;
  // Y3 = n1 (n2 - X3) - n3
  if (!Sub(g, &n0, &n2, &X3) || !Mul(g, &n0, &n1, &n0) || !Sub(g, &Y3, &n0, &n3)) return 0;
  BigNumCopy(&r->X, &X3);
  BigNumCopy(&r->Y, &Y3);
  BigNumCopy(&r->Z, &Z3);
  r->zIsOne = 0;
  return 1;
}

int PointAdd(G g, EcPoint* r, const EcPoint* a, const EcPoint* b) {
  if (a == b) return PointDouble(g, r, a);
  if (IsInf(a)) return PointCopy(r, b);
  if (IsInf(b)) return PointCopy(r, a);
  BigNum u1, u2, s1, s2, t, h, rr, X3, Y3, Z3;
  if (b->zIsOne) {
    BigNumCopy(&u1, &a->X);
    BigNumCopy(&s1, &a->Y);
  } else if (!Sqr(g, &t, &b->Z) || !Mul(g, &u1, &a->X, &t) || !Mul(g, &t, &t, &b->Z) || !Mul(g, &s1, &a->Y, &t)) {
    return 0;
  }
  if (a->zIsOne) {
    BigNumCopy(&u2, &b->X);
    BigNumCopy(&s2, &b->Y);
  } else if (!Sqr(g, &t, &a->Z) || !Mul(g, &u2, &b->X, &t) || !Mul(g, &t, &t, &a->Z) || !Mul(g, &s2, &b->Y, &t)) {
    return 0;
  }
  if (!Sub(g, &h, &u2, &u1) || !Sub(g, &rr, &s2, &s1)) return 0;
  if (BigNumIsZero(&h)) {
    if (BigNumIsZero(&rr)) return PointDouble(g, r, a);  // the same point
    return SetInfinity(g, r);  // P + (-P)
  }
  if (a->zIsOne && b->zIsOne) {
    BigNumCopy(&Z3, &h);
  } else if (a->zIsOne) {
    if (!Mul(g, &Z3, &b->Z, &h)) return 0;
  } else if (b->zIsOne) {
    if (!Mul(g, &Z3, &a->Z, &h)) return 0;
  } else if (!Mul(g, &t, &a->Z, &b->Z) || !Mul(g, &Z3, &t, &h)) {
    return 0;
  }
  BigNum h2, h3;
  if (!Sqr(g, &h2, &h) || !Mul(g, &h3, &h2, &h) || !Mul(g, &u1, &u1, &h2)) return 0;
  // X3 = R^2 - H^3 - 2 U1 H^2
  if (!Sqr(g, &X3, &rr) || !Sub(g, &X3, &X3, &h3) || !Dbl(g, &t, &u1) || !Sub(g, &X3, &X3, &t)) return 0;
  // Y3 = R (U1 H^2 - X3) - S1 H^3
  if (!Sub(g, &t, &u1, &X3) || !Mul(g, &Y3, &rr, &t) || !Mul(g, &t, &s1, &h3) || !Sub(g, &Y3, &Y3, &t)) return 0;
  BigNumCopy(&r->X, &X3);
  BigNumCopy(&r->Y, &Y3);
  BigNumCopy(&r->Z, &Z3);
  r->zIsOne = 0;
  return 1;
}

int Invert(G g, EcPoint* p) {
  if (IsInf(p) || BigNumIsZero(&p->Y)) return 1;
  return BigNumSub(&p->Y, &g->field, &p->Y);
}

int IsAtInfinity(G, const EcPoint* p) { return IsInf(p); }

int IsOnCurve(G g, const EcPoint* p) {
  if (IsInf(p)) return 1;
  BigNum rh, t, z2, z4, z6, y2;
  // Y^2 = X^3 + a X Z^4 + b Z^6
  if (!Sqr(g, &rh, &p->X)) return -1;
  if (p->zIsOne) {
    if (!Add(g, &rh, &rh, &g->a) || !Mul(g, &rh, &rh, &p->X) || !Add(g, &rh, &rh, &g->b)) return -1;
  } else {
    if (!Sqr(g, &z2, &p->Z) || !Sqr(g, &z4, &z2) || !Mul(g, &z6, &z4, &z2)) return -1;
    if (!Mul(g, &t, &g->a, &z4) || !Add(g, &rh, &rh, &t) || !Mul(g, &rh, &rh, &p->X) || !Mul(g, &t, &g->b, &z6) ||
        !Add(g, &rh, &rh, &t))
      return -1;
  }
  if (!Sqr(g, &y2, &p->Y)) return -1;
  return BigNumCompare(&rh, &y2) == 0 ? 1 : 0;
}

int PointCompare(G g, const EcPoint* a, const EcPoint* b) {
  if (IsInf(a)) return IsInf(b) ? 0 : 1;
  if (IsInf(b)) return 1;
  if (a->zIsOne && b->zIsOne) return (BigNumCompare(&a->X, &b->X) == 0 && BigNumCompare(&a->Y, &b->Y) == 0) ? 0 : 1;
  // Cross-multiply: X_a Z_b^2 vs X_b Z_a^2, Y_a Z_b^3 vs Y_b Z_a^3.
  BigNum za2, zb2, t1, t2;
  if (!b->zIsOne) {
    if (!Sqr(g, &zb2, &b->Z) || !Mul(g, &t1, &a->X, &zb2)) return -1;
  } else {
    BigNumCopy(&t1, &a->X);
  }
  if (!a->zIsOne) {
    if (!Sqr(g, &za2, &a->Z) || !Mul(g, &t2, &b->X, &za2)) return -1;
  } else {
    BigNumCopy(&t2, &b->X);
  }
  if (BigNumCompare(&t1, &t2) != 0) return 1;
  if (!b->zIsOne) {
    if (!Mul(g, &zb2, &zb2, &b->Z) || !Mul(g, &t1, &a->Y, &zb2)) return -1;
  } else {
    BigNumCopy(&t1, &a->Y);
  }
  if (!a->zIsOne) {
    if (!Mul(g, &za2, &za2, &a->Z) || !Mul(g, &t2, &b->Y, &za2)) return -1;
  } else {
    BigNumCopy(&t2, &b->Y);
  }
  return BigNumCompare(&t1, &t2) != 0 ? 1 : 0;
}

int MakeAffine(G g, EcPoint* p) {
  if (IsInf(p) || p->zIsOne) return 1;
  BigNum x, y;
  return GetAffine(g, p, &x, &y) && SetAffine(g, p, &x, &y);
}

constexpr size_t kBatch = 16;

// One inversion for up to 16 points: prefix products of the Z values, the last inverted,
// then walked back to give each point its own inverse.
int MakeAffineBatch(G g, size_t count, EcPoint* points[]) {
  BigNum prefix[kBatch];
  size_t idx[kBatch];
  size_t n = 0;
  for (size_t i = 0; i < count; ++i) {
    EcPoint* p = points[i];
    if (IsInf(p) || p->zIsOne) continue;
    if (n == 0)
      BigNumCopy(&prefix[0], &p->Z);
    else if (!Mul(g, &prefix[n], &prefix[n - 1], &p->Z))
      return 0;
    idx[n++] = i;
  }
  if (n == 0) return 1;
  BigNum inv, t;
  if (!Decode(g, &t, &prefix[n - 1]) || !BigNumModInverse(&inv, &t, &g->field) || !Encode(g, &inv, &inv)) return 0;
  for (size_t k = n; k-- > 0;) {
    EcPoint* p = points[idx[k]];
    BigNum zi, zi2;
    if (k > 0) {
      if (!Mul(g, &zi, &inv, &prefix[k - 1]) || !Mul(g, &inv, &inv, &p->Z)) return 0;
    } else {
      BigNumCopy(&zi, &inv);
    }
    if (!Sqr(g, &zi2, &zi) || !Mul(g, &p->X, &p->X, &zi2) || !Mul(g, &zi2, &zi2, &zi) || !Mul(g, &p->Y, &p->Y, &zi2) ||
        !SetOne(g, &p->Z))
      return 0;
    p->zIsOne = 1;
  }
  return 1;
}

int PointsMakeAffine(G g, size_t count, EcPoint* points[]) {
  for (size_t i = 0; i < count; i += kBatch) {
    size_t n = count - i < kBatch ? count - i : kBatch;
    if (!MakeAffineBatch(g, n, points + i)) return 0;
  }
  return 1;
}

// Compressed coordinates and octets (NIST and simple methods: plain residues).
int SetCompressed(G g, EcPoint* p, const BigNum* x, int yBit) {
  const BigNum* f = &g->field;
  BigNum xx, rhs, t, a, b, y;
  if (!BigNumNonNegMod(&xx, x, f) || !Decode(g, &a, &g->a) || !Decode(g, &b, &g->b)) return 0;
  // y^2 = x^3 + a x + b
  if (!BigNumModSquare(&rhs, &xx, f) || !BigNumModAdd(&rhs, &rhs, &a, f) || !BigNumModMul(&rhs, &rhs, &xx, f) ||
      !BigNumModAdd(&rhs, &rhs, &b, f))
    return 0;
  (void)t;
  if (!BigNumModSqrt(&y, &rhs, f)) return 0;
  yBit = yBit ? 1 : 0;
  if (BigNumIsZero(&y) && yBit) return 0;
  if ((BigNumIsOdd(&y) ? 1 : 0) != yBit && !BigNumSub(&y, f, &y)) return 0;
  return SetAffine(g, p, &xx, &y);
}

size_t ToOctets(G g, const EcPoint* p, int form, uint8_t* buf, size_t size) {
  if (form != kEcFormCompressed && form != kEcFormUncompressed && form != kEcFormHybrid) return 0;
  if (IsInf(p)) {
    if (!buf) return 1;
    if (size < 1) return 0;
    buf[0] = 0;
    return 1;
  }
  size_t L = (static_cast<size_t>(BigNumBits(&g->field)) + 7) / 8;
  size_t len = form == kEcFormCompressed ? L + 1 : 2 * L + 1;
  if (!buf) return len;
  if (size < len) return 0;
  BigNum x, y;
  if (!GetAffine(g, p, &x, &y)) return 0;
  buf[0] = static_cast<uint8_t>(form);
  if (form != kEcFormUncompressed && BigNumIsOdd(&y)) buf[0] += 1;
  auto put = [&](const BigNum* v, uint8_t* out) {
    size_t n = (static_cast<size_t>(BigNumBits(v)) + 7) / 8;
    std::memset(out, 0, L - n);
    BigNumToBytes(v, out + (L - n));
  };
  put(&x, buf + 1);
  if (form != kEcFormCompressed) put(&y, buf + 1 + L);
  return len;
}

int FromOctets(G g, EcPoint* p, const uint8_t* buf, size_t len) {
  if (len == 0) return 0;
  int form = buf[0];
  if (form > 7 || form == 1 || form == 5) return 0;
  if (form == 0) return len == 1 ? SetInfinity(g, p) : 0;
  size_t L = (static_cast<size_t>(BigNumBits(&g->field)) + 7) / 8;
  bool compressed = form == 2 || form == 3;
  if (len != (compressed ? L + 1 : 2 * L + 1)) return 0;
  BigNum x, y;
  BigNumFromBytes(buf + 1, L, &x);
  if (BigNumCompare(&x, &g->field) >= 0) return 0;
  EcPoint t;
  t.method = p->method;
  PointInit(&t);
  if (compressed) {
    if (!SetCompressed(g, &t, &x, form & 1)) return 0;
  } else {
    BigNumFromBytes(buf + 1 + L, L, &y);
    if (BigNumCompare(&y, &g->field) >= 0) return 0;
    if (form >= 6 && (BigNumIsOdd(&y) ? 1 : 0) != (form & 1)) return 0;
    if (!SetAffine(g, &t, &x, &y)) return 0;
  }
  if (IsOnCurve(g, &t) != 1) return 0;
  return PointCopy(p, &t);
}

}  // namespace gfp
}  // namespace

const EcMethod* GfpMontMethod() {
  using namespace gfp;
  static const EcMethod m = {
      406,          GroupInit,   GroupFinish,       GroupClearFinish, GroupCopy,        MontSetCurve,
      GetCurve,     Degree,      CheckDiscriminant, PointInit,        PointFinish,      PointClearFinish,
      PointCopy,    SetInfinity, SetJacobian,       GetJacobian,      SetAffine,        GetAffine,
      nullptr,      nullptr,     nullptr,           PointAdd,         PointDouble,      Invert,
      IsAtInfinity, IsOnCurve,   PointCompare,      MakeAffine,       PointsMakeAffine, nullptr,
      nullptr,      nullptr,     MontFieldMul,      MontFieldSqr,     nullptr,          MontEncode,
      MontDecode,   MontSetOne};
  return &m;
}

const EcMethod* GfpNistMethod() {
  using namespace gfp;
  static const EcMethod m = {
      406,           GroupInit,   GroupFinish,       GroupClearFinish, GroupCopy,        NistSetCurve,
      GetCurve,      Degree,      CheckDiscriminant, PointInit,        PointFinish,      PointClearFinish,
      PointCopy,     SetInfinity, SetJacobian,       GetJacobian,      SetAffine,        GetAffine,
      SetCompressed, ToOctets,    FromOctets,        PointAdd,         PointDouble,      Invert,
      IsAtInfinity,  IsOnCurve,   PointCompare,      MakeAffine,       PointsMakeAffine, nullptr,
      nullptr,       nullptr,     NistFieldMul,      NistFieldSqr,     nullptr,          nullptr,
      nullptr,       nullptr};
  return &m;
}

const EcMethod* GfpSimpleMethod() {
  using namespace gfp;
  static const EcMethod m = {
      406,           GroupInit,   GroupFinish,       GroupClearFinish, GroupCopy,        SimpleSetCurve,
      GetCurve,      Degree,      CheckDiscriminant, PointInit,        PointFinish,      PointClearFinish,
      PointCopy,     SetInfinity, SetJacobian,       GetJacobian,      SetAffine,        GetAffine,
      SetCompressed, ToOctets,    FromOctets,        PointAdd,         PointDouble,      Invert,
      IsAtInfinity,  IsOnCurve,   PointCompare,      MakeAffine,       PointsMakeAffine, nullptr,
      nullptr,       nullptr,     SimpleFieldMul,    SimpleFieldSqr,   nullptr,          nullptr,
      nullptr,       nullptr};
  return &m;
}
