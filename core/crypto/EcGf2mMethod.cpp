// Binary-field curve method: affine points on y^2 + xy = x^3 + ax^2 + b over GF(2^m), and
// the Montgomery ladder for scalar multiplication.
#include <cstring>

#include "crypto/EcGroup.h"
#include "crypto/EcPointWords.h"

namespace {
namespace gf2m {

using G = const EcGroup*;

bool Mul(G g, BigNum* r, const BigNum* a, const BigNum* b) { return Gf2mModMulArr(r, a, b, g->poly) != 0; }
bool Sqr(G g, BigNum* r, const BigNum* a) { return Gf2mModSqrArr(r, a, g->poly) != 0; }
bool Div(G g, BigNum* r, const BigNum* a, const BigNum* b) { return Gf2mModDiv(r, a, b, &g->field) != 0; }
void Add(BigNum* r, const BigNum* a, const BigNum* b) { Gf2mAdd(r, a, b); }
bool IsInf(const EcPoint* p) { return BigNumIsZero(&p->Z); }

int FieldWords(G g) { return (BigNumBits(&g->field) + 31) / 32; }

// Zero words from top up to the field's word count so masked swaps see whole arrays.
void Widen(BigNum* a, int words) {
  for (int i = a->top; i < words; ++i) a->words[i] = 0;
}

void ResetList(EcGroup* g) {
  for (int i = 0; i < kGf2mMaxTerms; ++i) g->poly[i] = 0;
  g->poly[kGf2mMaxTerms - 1] = -1;
}

int GroupInit(EcGroup* g) {
  BigNumInit(&g->field);
  BigNumInit(&g->a);
  BigNumInit(&g->b);
  ResetList(g);
  return 1;
}

void GroupFinish(EcGroup*) {}
void GroupClearFinish(EcGroup* g) {
  BigNumClearWords(&g->field);
  BigNumClearWords(&g->a);
  BigNumClearWords(&g->b);
  ResetList(g);
}

int GroupCopy(EcGroup* d, const EcGroup* s) {
  BigNumCopy(&d->field, &s->field);
  BigNumCopy(&d->a, &s->a);
  BigNumCopy(&d->b, &s->b);
  std::memcpy(d->poly, s->poly, sizeof d->poly);
  return 1;
}

int SetCurve(EcGroup* g, const BigNum* p, const BigNum* a, const BigNum* b) {
  int list[kGf2mMaxTerms];
  int n = Gf2mPolyToArr(p, list, kGf2mMaxTerms);
  if (n != 4 && n != 6) return 0;  // trinomials and pentanomials only
  BigNumCopy(&g->field, p);
  g->field.negative = 0;
  std::memcpy(g->poly, list, sizeof list);
  if (!Gf2mModArr(&g->a, a, g->poly) || !Gf2mModArr(&g->b, b, g->poly)) return 0;
  int w = FieldWords(g);
  Widen(&g->a, w);
  Widen(&g->b, w);
  return 1;
}

int GetCurve(G g, BigNum* p, BigNum* a, BigNum* b) {
  if (p) BigNumCopy(p, &g->field);
  if (a) BigNumCopy(a, &g->a);
  if (b) BigNumCopy(b, &g->b);
  return 1;
}

int Degree(G g) { return BigNumBits(&g->field) - 1; }

int CheckDiscriminant(G g) {
  BigNum b;
  return Gf2mModArr(&b, &g->b, g->poly) && !BigNumIsZero(&b);
}

using ecpoint::PointClearFinish;
using ecpoint::PointCopy;
using ecpoint::PointFinish;
using ecpoint::PointInit;
using ecpoint::SetInfinity;

int SetAffine(G, EcPoint* p, const BigNum* x, const BigNum* y) {
  if (!x || !y) return 0;
  BigNumCopy(&p->X, x);
  p->X.negative = 0;
  BigNumCopy(&p->Y, y);
  p->Y.negative = 0;
  BigNumSetWord(&p->Z, 1);
  p->zIsOne = 1;
  return 1;
}

int GetAffine(G, const EcPoint* p, BigNum* x, BigNum* y) {
  if (IsInf(p) || !BigNumIsOne(&p->Z)) return 0;
  if (x) BigNumCopy(x, &p->X);
  if (y) BigNumCopy(y, &p->Y);
  return 1;
}

int PointAdd(G g, EcPoint* r, const EcPoint* a, const EcPoint* b) {
  if (IsInf(a)) return PointCopy(r, b);
  if (IsInf(b)) return PointCopy(r, a);
  BigNum x0, y0, x1, y1, x2, y2, s, t;
  if (!GetAffine(g, a, &x0, &y0) || !GetAffine(g, b, &x1, &y1)) return 0;
  if (BigNumCompare(&x0, &x1) != 0) {
    Add(&t, &x0, &x1);
    Add(&s, &y0, &y1);
    if (!Div(g, &s, &s, &t) || !Sqr(g, &x2, &s)) return 0;
    Add(&x2, &x2, &g->a);
    Add(&x2, &x2, &s);
    Add(&x2, &x2, &t);
  } else {
    if (BigNumCompare(&y0, &y1) != 0 || BigNumIsZero(&x1)) return SetInfinity(g, r);
    if (!Div(g, &s, &y1, &x1)) return 0;
    Add(&s, &s, &x1);
    if (!Sqr(g, &x2, &s)) return 0;
    Add(&x2, &x2, &s);
    Add(&x2, &x2, &g->a);
  }
  Add(&y2, &x1, &x2);
  if (!Mul(g, &y2, &y2, &s)) return 0;
  Add(&y2, &y2, &x2);
  Add(&y2, &y2, &y1);
  return SetAffine(g, r, &x2, &y2);
}

int PointDouble(G g, EcPoint* r, const EcPoint* a) { return PointAdd(g, r, a, a); }

int Invert(G g, EcPoint* p) {
  if (IsInf(p) || BigNumIsZero(&p->Y)) return 1;
  if (!BigNumIsOne(&p->Z)) return 0;
  (void)g;
  Gf2mAdd(&p->Y, &p->X, &p->Y);
  return 1;
}

int IsAtInfinity(G, const EcPoint* p) { return IsInf(p); }

int IsOnCurve(G g, const EcPoint* p) {
  if (IsInf(p)) return 1;
  if (!BigNumIsOne(&p->Z)) return -1;
  // ((x + a) x + y) x + b + y^2 = 0
  BigNum lh, y2;
  Add(&lh, &p->X, &g->a);
  if (!Mul(g, &lh, &lh, &p->X)) return -1;
  Add(&lh, &lh, &p->Y);
  if (!Mul(g, &lh, &lh, &p->X)) return -1;
  Add(&lh, &lh, &g->b);
  if (!Sqr(g, &y2, &p->Y)) return -1;
  Add(&lh, &lh, &y2);
  return BigNumIsZero(&lh) ? 1 : 0;
}

int PointCompare(G, const EcPoint* a, const EcPoint* b) {
  if (IsInf(a)) return IsInf(b) ? 0 : 1;
  if (IsInf(b)) return 1;
  return (BigNumCompare(&a->X, &b->X) == 0 && BigNumCompare(&a->Y, &b->Y) == 0) ? 0 : 1;
}

int MakeAffine(G g, EcPoint* p) {
  if (IsInf(p)) return 1;
  BigNum x, y;
  return GetAffine(g, p, &x, &y) && SetAffine(g, p, &x, &y);
}

int PointsMakeAffine(G g, size_t count, EcPoint* points[]) {
  for (size_t i = 0; i < count; ++i)
    if (!MakeAffine(g, points[i])) return 0;
  return 1;
}

int FieldMul(G g, BigNum* r, const BigNum* a, const BigNum* b) { return Mul(g, r, a, b); }
int FieldSqr(G g, BigNum* r, const BigNum* a) { return Sqr(g, r, a); }
int FieldDiv(G g, BigNum* r, const BigNum* a, const BigNum* b) { return Div(g, r, a, b); }

// Montgomery ladder on projective x-coordinates; the same operations run for every bit and
// the swaps are masked, so the running time does not depend on the scalar's bits.
int Ladder(G g, EcPoint* r, const BigNum* k, const EcPoint* p) {
  if (r == p) return 0;
  if (!k || BigNumIsZero(k) || IsInf(p)) return SetInfinity(g, r);
  if (!BigNumIsOne(&p->Z)) return 0;
  const BigNum* x = &p->X;
  const BigNum* y = &p->Y;
  int w = FieldWords(g);
  BigNum x1, z1, x2, z2, t1, t2;
  BigNumCopy(&x1, x);
  BigNumSetWord(&z1, 1);
  if (!Sqr(g, &z2, &x1) || !Sqr(g, &x2, &z2)) return 0;
  Add(&x2, &x2, &g->b);
  Widen(&x1, w);
  Widen(&z1, w);
  Widen(&x2, w);
  Widen(&z2, w);
  for (int i = BigNumBits(k) - 2; i >= 0; --i) {
    uint32_t bit = static_cast<uint32_t>(BigNumTestBit(k, i));
    BigNumConditionalSwap(bit, &x1, &x2, w);
    BigNumConditionalSwap(bit, &z1, &z2, w);
    // (x2, z2) <- (x1, z1) + (x2, z2), difference P
    if (!Mul(g, &t1, &x1, &z2) || !Mul(g, &t2, &x2, &z1)) return 0;
    Add(&z2, &t1, &t2);
    if (!Sqr(g, &z2, &z2) || !Mul(g, &t1, &t1, &t2) || !Mul(g, &x2, x, &z2)) return 0;
    Add(&x2, &x2, &t1);
    // (x1, z1) <- 2 (x1, z1)
    if (!Sqr(g, &t1, &x1) || !Sqr(g, &t2, &z1) || !Mul(g, &z1, &t1, &t2) || !Sqr(g, &t1, &t1) || !Sqr(g, &t2, &t2) ||
        !Mul(g, &t2, &t2, &g->b))
      return 0;
    Add(&x1, &t1, &t2);
    Widen(&x1, w);
    Widen(&z1, w);
    Widen(&x2, w);
    Widen(&z2, w);
    BigNumConditionalSwap(bit, &x1, &x2, w);
    BigNumConditionalSwap(bit, &z1, &z2, w);
  }
  BigNumTrim(&x1);
  BigNumTrim(&z1);
  BigNumTrim(&x2);
  BigNumTrim(&z2);
  // Recover y from x, y, (x1, z1) = kP and (x2, z2) = (k + 1)P.
  if (BigNumIsZero(&z1)) return SetInfinity(g, r);
  if (BigNumIsZero(&z2)) {
    BigNum yy;
    Gf2mAdd(&yy, x, y);
    return SetAffine(g, r, x, &yy);
  }
  BigNum t3, t4;
  if (!Mul(g, &t3, &z1, &z2) || !Mul(g, &z1, &z1, x)) return 0;
  Add(&z1, &z1, &x1);
  if (!Mul(g, &z2, &z2, x) || !Mul(g, &x1, &z2, &x1)) return 0;
  Add(&z2, &z2, &x2);
  if (!Mul(g, &z2, &z2, &z1) || !Sqr(g, &t4, x)) return 0;
  Add(&t4, &t4, y);
  if (!Mul(g, &t4, &t4, &t3)) return 0;
  Add(&t4, &t4, &z2);
  if (!Mul(g, &t3, &t3, x)) return 0;
  BigNum inv;
  if (!Gf2mModInvArr(&inv, &t3, g->poly)) return 0;
  if (!Mul(g, &t4, &inv, &t4) || !Mul(g, &x2, &x1, &inv)) return 0;
  Add(&z2, &x2, x);
  if (!Mul(g, &z2, &z2, &t4)) return 0;
  Add(&z2, &z2, y);
  return SetAffine(g, r, &x2, &z2);
}

int Multiply(G g, EcPoint* r, const BigNum* scalar, size_t count, const EcPoint* points[], const BigNum* scalars[]) {
  if ((scalar && count > 1) || count > 2 || (scalar && count == 0 && EcWnafHasPrecompute(g)))
    return EcWnafMul(g, r, scalar, count, points, scalars);
  if (scalar && !g->generator) return 0;
  EcPoint acc, term;
  PointInit(&acc);
  PointInit(&term);
  acc.method = term.method = g->method;
  SetInfinity(g, &acc);
  auto addTerm = [&](const BigNum* k, const EcPoint* p) {
    BigNum mag;
    BigNumCopy(&mag, k);
    mag.negative = 0;
    if (!Ladder(g, &term, &mag, p)) return false;
    if (k->negative && !Invert(g, &term)) return false;
    return PointAdd(g, &acc, &acc, &term) != 0;
  };
  if (scalar && !addTerm(scalar, g->generator)) return 0;
  for (size_t i = 0; i < count; ++i)
    if (!addTerm(scalars[i], points[i])) return 0;
  return PointCopy(r, &acc);
}

}  // namespace gf2m
}  // namespace

const EcMethod* Gf2mMethod() {
  using namespace gf2m;
  static const EcMethod m = {407,
                             GroupInit,
                             GroupFinish,
                             GroupClearFinish,
                             GroupCopy,
                             SetCurve,
                             GetCurve,
                             Degree,
                             CheckDiscriminant,
                             PointInit,
                             PointFinish,
                             PointClearFinish,
                             PointCopy,
                             SetInfinity,
                             nullptr,
                             nullptr,
                             SetAffine,
                             GetAffine,
                             nullptr,
                             nullptr,
                             nullptr,
                             PointAdd,
                             PointDouble,
                             Invert,
                             IsAtInfinity,
                             IsOnCurve,
                             PointCompare,
                             MakeAffine,
                             PointsMakeAffine,
                             Multiply,
                             EcWnafPrecompute,
                             EcWnafHasPrecompute,
                             FieldMul,
                             FieldSqr,
                             FieldDiv,
                             nullptr,
                             nullptr,
                             nullptr};
  return &m;
}
