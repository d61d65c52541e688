/*
 * Checks elliptic-curve groups, points, scalar multiplication and keys against OpenSSL where it
 * knows the curve, and against group laws such as n·G = infinity where it does not. An
 * EcCurveHolder turns a numeric id into a loaded group with its generator. Results from the two
 * sides are reduced to affine coordinates and compared as hex text, because their internal point
 * forms have nothing in common. Points are initialised for a group before they receive a result,
 * and a point stays tied to the method of that group. Random scalars come from fixed seeds, so a
 * failing run can be repeated.
 */
#include "crypto/EcGroup.h"

#include <gtest/gtest.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>

#include <cstring>
#include <vector>

#include "OsslRef.h"
#include "crypto/EcCurveHolder.h"
#include "crypto/EcCurveTable.h"

namespace {

// Ids swept by the two whole-table tests. An id added to the table gets no generator or parameter
// check until it is listed here too.
const int kAllIds[] = {704, 705, 706, 707, 708, 709, 710, 711, 712, 713, 714, 715, 716, 409,  410, 411,   412,   413,
                       414, 415, 717, 718, 719, 720, 721, 722, 723, 724, 725, 726, 727, 728,  729, 730,   731,   732,
                       733, 734, 684, 685, 686, 687, 688, 689, 690, 693, 694, 695, 696, 699,  700, 701,   702,   703,
                       735, 736, 737, 738, 739, 740, 741, 742, 743, 744, 745, 749, 750, 1044, 958, 10001, 10002, 10003};

struct GroupFree {
  void operator()(EC_GROUP* g) const { EC_GROUP_free(g); }
};
struct PointFree {
  void operator()(EC_POINT* p) const { EC_POINT_free(p); }
};
using RefGroup = std::unique_ptr<EC_GROUP, GroupFree>;
using RefPoint = std::unique_ptr<EC_POINT, PointFree>;

// Id 958 is translated because OpenSSL numbers its SM2 curve differently. An id OpenSSL does not
// know gives a null group, so callers must test for null or pass only ids it has.
RefGroup RefCurve(int id) { return RefGroup(EC_GROUP_new_by_curve_name(id == 958 ? NID_sm2 : id)); }

// The fatal assertion needs a void function and leaves only this helper, not the calling test. On
// failure x and y stay as they were and the caller's own comparison still runs.
void Affine(const EcGroup* g, const EcPoint* p, std::string* x, std::string* y) {
  BigNum bx, by;
  ASSERT_EQ(EcPointGetAffine(g, p, &bx, &by), 1);
  *x = Hex(bx);
  *y = Hex(by);
}

void RefAffine(const EC_GROUP* g, const EC_POINT* p, std::string* x, std::string* y) {
  Bn bx(BN_new()), by(BN_new());
  ASSERT_EQ(EC_POINT_get_affine_coordinates(g, p, bx.get(), by.get(), nullptr), 1);
  *x = Hex(bx.get());
  *y = Hex(by.get());
}

// EcPointMul takes a scalar for the generator and then an optional point with its own scalar. With
// the last two null, as here, the result is scalar·G alone.
TEST(EcCurves, EveryCurveLoadsWithItsGeneratorOfOrderN) {
  for (int id : kAllIds) {
    EcCurveHolder c(id);
    ASSERT_TRUE(c.ok) << id;
    const EcGroup* g = &c.group;
    EXPECT_EQ(EcGroupCurveId(g), id);
    EXPECT_EQ(EcPointIsOnCurve(g, &c.generator), 1) << id;
    EXPECT_EQ(EcGroupCheckDiscriminant(g), 1) << id;
    BigNum n;
    ASSERT_EQ(EcGroupOrder(g, &n), 1);
    EcPoint r, negG;
    EcPointInit(g, &r);
    // A copy between points of different methods is refused, so negG has to be set up for this
    // group before the generator is copied into it.
    EcPointInit(g, &negG);
    ASSERT_EQ(EcPointMul(g, &r, &n, nullptr, nullptr), 1) << id;
    EXPECT_EQ(EcPointIsInfinity(g, &r), 1) << id;
    // n·G = infinity would also hold for a multiplication that returned infinity every time.
    // (n-1)·G = n·G - G = -G rules that out, and uses a scalar at the top of the valid range.
    BigNum nm1 = n;
    BigNumSubWord(&nm1, 1);
    ASSERT_EQ(EcPointMul(g, &r, &nm1, nullptr, nullptr), 1);
    EcPointCopy(&negG, &c.generator);
    EcPointInvert(g, &negG);
    EXPECT_EQ(EcPointCompare(g, &r, &negG), 0) << id;
    // A default BigNum is zero, and zero times the generator has to succeed with infinity rather
    // than fail.
    BigNum zero;
    ASSERT_EQ(EcPointMul(g, &r, &zero, nullptr, nullptr), 1);
    EXPECT_EQ(EcPointIsInfinity(g, &r), 1);
    // A negative scalar must negate the point: (-5)·G is compared with 5·G after inversion. Both
    // sides use the same multiplication, so only the handling of the sign is at stake.
    BigNum minus5 = FromHexText("-5"), five = FromHexText("5");
    EcPoint r5;
    EcPointInit(g, &r5);
    ASSERT_EQ(EcPointMul(g, &r, &minus5, nullptr, nullptr), 1) << id;
    ASSERT_EQ(EcPointMul(g, &r5, &five, nullptr, nullptr), 1);
    EcPointInvert(g, &r5);
    EXPECT_EQ(EcPointCompare(g, &r, &r5), 0) << id;
  }
}

// The table's parameters against the reference's copies of the same standard curves.
TEST(EcCurves, ParametersMatchTheStandards) {
  for (int id : kAllIds) {
    RefGroup ref = RefCurve(id);
    if (!ref) continue;  // the WAPI and the three other SM2 curves: checked by their tests
    EcCurveHolder c(id);
    ASSERT_TRUE(c.ok);
    BigNum p, a, b, n, h;
    ASSERT_EQ(EcGroupGetCurve(&c.group, &p, &a, &b), 1);
    Bn rp(BN_new()), ra(BN_new()), rb(BN_new());
    EC_GROUP_get_curve(ref.get(), rp.get(), ra.get(), rb.get(), nullptr);
    EXPECT_EQ(Hex(p), Hex(rp.get())) << id;
    EXPECT_EQ(Hex(a), Hex(ra.get())) << id;
    EXPECT_EQ(Hex(b), Hex(rb.get())) << id;
    EcGroupOrder(&c.group, &n);
    EcGroupCofactor(&c.group, &h);
    EXPECT_EQ(Hex(n), Hex(EC_GROUP_get0_order(ref.get()))) << id;
    EXPECT_EQ(Hex(h), Hex(EC_GROUP_get0_cofactor(ref.get()))) << id;
    std::string x, y, rx, ry;
    // The generators are compared through affine coordinates, since each library may hold a point
    // in a scaled or converted form.
    Affine(&c.group, &c.generator, &x, &y);
    RefAffine(ref.get(), EC_GROUP_get0_generator(ref.get()), &rx, &ry);
    EXPECT_EQ(x, rx) << id;
    EXPECT_EQ(y, ry) << id;
    size_t seedLen = EC_GROUP_get_seed_len(ref.get());
    // Id 958 is left out of the seed comparison. Its seed length of 0 is pinned by the row list in
    // the next test instead.
    if (id != 958) {
      ASSERT_EQ(c.group.seedLength, seedLen) << id;
      // Without a seed the reference may hand back a null pointer, which memcmp must not receive
      // even for a length of zero.
      if (seedLen) {
        EXPECT_EQ(0, std::memcmp(c.group.seed, EC_GROUP_get0_seed(ref.get()), seedLen)) << id;
      }
    }
  }
}

TEST(EcCurves, TableLookupsAndTellingRows) {
  EcGroup g;
  EcPoint gen;
  // 691, 692, 697 and 698 are gaps inside the range of valid ids, so a lookup that only checked
  // the ends of the range would fail here. The others lie outside it.
  for (int id : {0, -5, 691, 692, 697, 698, 10004, 99999}) {
    EXPECT_EQ(EcGroupFromCurveId(&g, id, &gen), nullptr) << id;
    EXPECT_EQ(EcCurveFind(id), nullptr) << id;
  }
  // A valid id is not enough: the caller must also supply storage for the generator, or loading
  // fails.
  EXPECT_EQ(EcGroupFromCurveId(&g, 415, nullptr), nullptr);
  // Each row gives the id, field type, seed length, parameter length in bytes and cofactor. Type
  // 406 is a prime field and 407 a binary one. The parameter length is the field size rounded up
  // to bytes: 521 bits for id 716 give 66, and 193 bits for id 10002 give 25.
  struct {
    int id, type, seed, len, h;
  } rows[] = {{711, 406, 0, 24, 1},  {713, 406, 20, 28, 1},  {415, 406, 20, 32, 1},    {715, 406, 20, 48, 1},
              {716, 406, 20, 66, 1}, {745, 406, 0, 28, 1},   {749, 407, 0, 20, 3},     {1044, 406, 0, 24, 1},
              {958, 406, 0, 32, 1},  {10001, 406, 0, 32, 1}, {10002, 10000, 0, 25, 4}, {10003, 10000, 0, 33, 4}};
  for (auto& r : rows) {
    const EcCurveRow* row = EcCurveFind(r.id);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->data->fieldType, r.type);
    EXPECT_EQ(row->data->seedLength, r.seed);
    EXPECT_EQ(row->data->parameterLength, r.len);
    EXPECT_EQ(row->data->cofactor, r.h);
  }
  EXPECT_STREQ(EcCurveFind(745)->comment, "WTLS curvs over a 224 bit prime field");
  // Pointer equality is meant here: two ids lead to one parameter block, so an edit to that block
  // changes both curves.
  EXPECT_EQ(EcCurveFind(736)->data, EcCurveFind(721)->data);  // shared block

  EcCurveHolder sm2(958);
  ASSERT_TRUE(sm2.ok);
  EXPECT_EQ(EcGroupMethod(&sm2.group), GfpMontMethod());
  EXPECT_EQ(EcMethodFieldType(EcGroupMethod(&sm2.group)), 406);
  EXPECT_EQ(EcGroupDegree(&sm2.group), 256);
  BigNum n, h;
  EcGroupOrder(&sm2.group, &n);
  EXPECT_EQ(BigNumBits(&n), 256);
  EcGroupCofactor(&sm2.group, &h);
  EXPECT_TRUE(BigNumIsOne(&h));

  for (int id : {10002, 10003}) {
    EcCurveHolder bin(id);
    ASSERT_TRUE(bin.ok);
    // The table marks these two rows with field type 10000, yet the loaded group reports the
    // ordinary binary type 407. Code that needs to tell them apart must look at the row, not at
    // the method.
    EXPECT_EQ(EcMethodFieldType(EcGroupMethod(&bin.group)), 407);
    EXPECT_EQ(EcGroupDegree(&bin.group), id == 10002 ? 193 : 257);
    EcGroupCofactor(&bin.group, &h);
    EXPECT_EQ(Hex(h), "04");
    EXPECT_EQ(EcPointIsOnCurve(&bin.group, &bin.generator), 1);
  }
  // Prime curves do not all share one method: 415 and 716 get the NIST one, while 958 above gets
  // the Montgomery one.
  EcCurveHolder p256(415);
  EXPECT_EQ(EcGroupMethod(&p256.group), GfpNistMethod());
  EcCurveHolder p521(716);
  EXPECT_EQ(EcGroupMethod(&p521.group), GfpNistMethod());
}

TEST(EcCurves, MultiplesAgreeWithReference) {
  std::mt19937_64 rng(42);
  BnCtx ctx(BN_CTX_new());
  for (int id : {415, 958, 721, 10002, 716, 733}) {
    EcCurveHolder c(id);
    ASSERT_TRUE(c.ok);
    // Id 10002 has no counterpart in OpenSSL, so its null group selects the group-law checks in
    // the else branch below.
    RefGroup ref = id == 10002 ? nullptr : RefCurve(id);
    const EcGroup* g = &c.group;
    BigNum n;
    EcGroupOrder(g, &n);
    // 716 and 733 have the longest orders in this list, which makes each multiplication dearer, so
    // they run two rounds instead of five.
    int iterations = (id == 716 || id == 733) ? 2 : 5;
    for (int it = 0; it < iterations; ++it) {
      BigNum k = RandomNumber(rng, BigNumBits(&n), false), k2 = RandomNumber(rng, 100);
      // Brings k into 0 to n-1, as the random number can have as many bits as n and still exceed
      // it. k2 needs no reduction for the checks that follow.
      BigNumNonNegMod(&k, &k, &n);
      EcPoint kg, p, sum, check, t;
      EcPointInit(g, &kg);
      EcPointInit(g, &p);
      EcPointInit(g, &sum);
      EcPointInit(g, &check);
      EcPointInit(g, &t);
      ASSERT_EQ(EcPointMul(g, &kg, &k, nullptr, nullptr), 1);
      EXPECT_EQ(EcPointIsOnCurve(g, &kg), 1);
      // k2 * (kG) and the two-term sum k G + k2 P.
      ASSERT_EQ(EcPointMul(g, &p, nullptr, &kg, &k2), 1);
      // Computes both terms in one call and checks them against two separate products. With k = 3
      // and k2 = 2, kg is 3G and p is 6G, so sum = 3G + 2·(3G) = 9G must equal check = 3G + 6G.
      ASSERT_EQ(EcPointMul(g, &sum, &k, &kg, &k2), 1);
      ASSERT_EQ(EcPointAdd(g, &check, &kg, &p), 1);
      EXPECT_EQ(EcPointCompare(g, &sum, &check), 0) << id;
      // Three terms (generator plus two points) on the binary method goes the windowed way.
      if (ref) {
        Bn rk = ToRef(k), rk2 = ToRef(k2);
        // The reference repeats the same chain, first k·G and then k2 times that result, so a
        // mismatch in kg alone can be told from one in the second step.
        RefPoint rkg(EC_POINT_new(ref.get())), rp(EC_POINT_new(ref.get()));
        ASSERT_EQ(EC_POINT_mul(ref.get(), rkg.get(), rk.get(), nullptr, nullptr, ctx.get()), 1);
        ASSERT_EQ(EC_POINT_mul(ref.get(), rp.get(), nullptr, rkg.get(), rk2.get(), ctx.get()), 1);
        std::string x, y, rx, ry;
        Affine(g, &kg, &x, &y);
        RefAffine(ref.get(), rkg.get(), &rx, &ry);
        EXPECT_EQ(x, rx) << id;
        EXPECT_EQ(y, ry) << id;
        Affine(g, &p, &x, &y);
        RefAffine(ref.get(), rp.get(), &rx, &ry);
        EXPECT_EQ(x, rx) << id;
        EXPECT_EQ(y, ry) << id;
      } else {
        // No reference curve: n * (kG) = infinity and (k + 1) G = kG + G.
        ASSERT_EQ(EcPointMul(g, &t, nullptr, &kg, &n), 1);
        EXPECT_EQ(EcPointIsInfinity(g, &t), 1);
        // k is below n, so k + 1 is at most n. In that last case both sides of the comparison are
        // infinity, and the check still holds.
        BigNum k1 = k;
        BigNumAddWord(&k1, 1);
        ASSERT_EQ(EcPointMul(g, &t, &k1, nullptr, nullptr), 1);
        ASSERT_EQ(EcPointAdd(g, &check, &kg, &c.generator), 1);
        EXPECT_EQ(EcPointCompare(g, &t, &check), 0);
      }
    }
  }
}

TEST(EcCurves, WindowSwitchPointsGiveConsistentMultiples) {
  EcCurveHolder c(716);  // P-521: scalars up to 521 bits
  ASSERT_TRUE(c.ok);
  const EcGroup* g = &c.group;
  RefGroup ref = RefCurve(716);
  BnCtx ctx(BN_CTX_new());
  std::mt19937_64 rng(8);
  // Neighbouring lengths such as 19 and 20, 69 and 70, or 299 and 300 bits put a scalar on either
  // side of a change of window width, where an off-by-one would show. 520 bits stays just below
  // the 521-bit order.
  for (int bits : {19, 20, 69, 70, 299, 300, 520}) {
    BigNum k = RandomNumber(rng, bits, false);
    EcPoint r;
    EcPointInit(g, &r);
    ASSERT_EQ(EcPointMul(g, &r, &k, nullptr, nullptr), 1);
    Bn rk = ToRef(k);
    // The reference computes the same multiple independently, so an error repeated at every window
    // width would still be noticed.
    RefPoint rr(EC_POINT_new(ref.get()));
    EC_POINT_mul(ref.get(), rr.get(), rk.get(), nullptr, nullptr, ctx.get());
    std::string x, y, rx, ry;
    Affine(g, &r, &x, &y);
    RefAffine(ref.get(), rr.get(), &rx, &ry);
    EXPECT_EQ(x, rx) << bits;
  }
  // Beyond the fixed working storage: refused, not overrun.
  BigNum big = RandomNumber(rng, 600, false);
  EcPoint r;
  EcPointInit(g, &r);
  // The 600-bit scalar is not reduced modulo the 521-bit order first. A caller with a longer
  // number must reduce it before the call or get 0 back.
  EXPECT_EQ(EcPointMul(g, &r, &big, nullptr, nullptr), 0);
}

// The first octet selects the form. Form 4 holds x and y in 1 + 32 + 32 = 65 bytes, form 2 holds x
// alone in 33, and form 6 holds both coordinates plus the parity of y.
TEST(EcPoints, OctetFormsOnP256) {
  EcCurveHolder c(415);
  const EcGroup* g = &c.group;
  uint8_t buf[80];
  // A null buffer asks only for the size. With a real buffer the same call writes the point, and
  // returns 0 if even one byte is lacking, as with 64 below.
  EXPECT_EQ(EcPointToOctets(g, &c.generator, 4, nullptr, 0), 65u);
  ASSERT_EQ(EcPointToOctets(g, &c.generator, 4, buf, sizeof buf), 65u);
  EXPECT_EQ(buf[0], 4);
  EcPoint back;
  EcPointInit(g, &back);
  ASSERT_EQ(EcPointFromOctets(g, &back, buf, 65), 1);
  EXPECT_EQ(EcPointCompare(g, &back, &c.generator), 0);
  EXPECT_EQ(EcPointToOctets(g, &c.generator, 4, buf, 64), 0u);  // short buffer
  ASSERT_EQ(EcPointToOctets(g, &c.generator, 2, buf, sizeof buf), 33u);
  // The low bit of the first octet carries the parity of y. The reader recovers y as a square root
  // and uses that bit to choose between the two candidates.
  EXPECT_TRUE(buf[0] == 2 || buf[0] == 3);
  ASSERT_EQ(EcPointFromOctets(g, &back, buf, 33), 1);
  EXPECT_EQ(EcPointCompare(g, &back, &c.generator), 0);
  ASSERT_EQ(EcPointToOctets(g, &c.generator, 6, buf, sizeof buf), 65u);
  ASSERT_EQ(EcPointFromOctets(g, &back, buf, 65), 1);
  EXPECT_EQ(EcPointCompare(g, &back, &c.generator), 0);
  buf[0] ^= 1;  // hybrid form with the wrong parity
  EXPECT_EQ(EcPointFromOctets(g, &back, buf, 65), 0);
  // 5 would be the uncompressed form with a parity bit, a combination that does not exist.
  buf[0] = 5;
  EXPECT_EQ(EcPointFromOctets(g, &back, buf, 65), 0);
  // The caller asks for form 2 and the writer adds the parity itself, so 3 is not a valid request
  // although it can appear as a first octet.
  EXPECT_EQ(EcPointToOctets(g, &c.generator, 3, buf, sizeof buf), 0u);
  // Infinity has no coordinates and is encoded as one zero byte. An empty input is not taken as
  // infinity but refused.
  uint8_t zero = 0;
  ASSERT_EQ(EcPointFromOctets(g, &back, &zero, 1), 1);
  EXPECT_EQ(EcPointIsInfinity(g, &back), 1);
  EXPECT_EQ(EcPointFromOctets(g, &back, buf, 0), 0);
  // A point off the curve is refused.
  EcPointToOctets(g, &c.generator, 4, buf, sizeof buf);
  // Changes the low bit of y. For a given x only y and p - y satisfy the equation, and the altered
  // value is neither.
  buf[64] ^= 1;
  EXPECT_EQ(EcPointFromOctets(g, &back, buf, 65), 0);
  // Coordinates at or above p are refused.
  std::memset(buf + 1, 0xFF, 32);
  // x is now 2^256 - 1, which is above the P-256 prime. Reducing it silently would give one point
  // two encodings.
  buf[0] = 4;
  EXPECT_EQ(EcPointFromOctets(g, &back, buf, 65), 0);
  // Octets are not part of the Montgomery method.
  EcCurveHolder sm2(958);
  // A return of 0 is the only sign that a group's method has no octet form, so callers have to
  // check it before using the buffer.
  EXPECT_EQ(EcPointToOctets(&sm2.group, &sm2.generator, 4, buf, sizeof buf), 0u);
}

TEST(EcPoints, BinaryFieldEdgeCases) {
  EcCurveHolder c(721);
  const EcGroup* g = &c.group;
  EcPoint neg, r;
  EcPointInit(g, &neg);
  EcPointInit(g, &r);
  // G and -G share the same x, so the ordinary slope would divide by zero. Addition has to notice
  // this case and return infinity.
  EcPointCopy(&neg, &c.generator);
  EcPointInvert(g, &neg);
  ASSERT_EQ(EcPointAdd(g, &r, &c.generator, &neg), 1);
  EXPECT_EQ(EcPointIsInfinity(g, &r), 1);
  // The point with x = 0 (y^2 = b) has order 2.
  BigNum p, a, b, y, zero;
  EcGroupGetCurve(g, &p, &a, &b);
  // At x = 0 the equation y^2 + xy = x^3 + ax^2 + b shrinks to y^2 = b, which has exactly one root
  // in a binary field. The negative of (x, y) is (x, x + y), so this point is its own negative and
  // doubling it gives infinity.
  ASSERT_EQ(Gf2mModSqrt(&y, &b, &p), 1);
  EcPoint x0;
  EcPointInit(g, &x0);
  ASSERT_EQ(EcPointSetAffine(g, &x0, &zero, &y), 1);
  EXPECT_EQ(EcPointIsOnCurve(g, &x0), 1);
  ASSERT_EQ(EcPointDouble(g, &r, &x0), 1);
  EXPECT_EQ(EcPointIsInfinity(g, &r), 1);
  // Four-term field polynomial refused.
  EcGroup bad;
  BigNum four;
  // Exponents in falling order, ended by -1: x^163 + x^7 + x^3 + 1. An even number of terms makes
  // the polynomial zero at x = 1, so it has the factor x + 1 and cannot define a field.
  const int list[] = {163, 7, 3, 0, -1};
  Gf2mArrToPoly(list, &four);
  EXPECT_EQ(EcGroupSetBinaryCurve(&bad, &four, &a, &b), nullptr);
  // Points of different methods do not mix.
  EcCurveHolder prime(415);
  EcPoint cp;
  EcPointInit(&prime.group, &cp);
  // Copying and adding both report the mismatch with 0, so an ignored return value would leave the
  // target without the expected point.
  EXPECT_EQ(EcPointCopy(&cp, &c.generator), 0);
  EXPECT_EQ(EcPointAdd(g, &r, &c.generator, &prime.generator), 0);
}

// Converts a batch of points in one call and compares each with the affine value read from it
// beforehand. One entry is infinity, to show that it neither spoils its neighbours nor makes the
// call fail.
TEST(EcPoints, SixteenPointsMadeAffineTogether) {
  EcCurveHolder c(958);
  const EcGroup* g = &c.group;
  EcPoint pts[16];
  EcPoint* ptrs[16];
  BigNum xs[16], ys[16];
  EcPoint acc;
  EcPointInit(g, &acc);
  EcPointCopy(&acc, &c.generator);
  for (int i = 0; i < 16; ++i) {
    EcPointInit(g, &pts[i]);
    // acc doubles each time round, so pts[i] holds 2^(i+1)·G: 2G, 4G, 8G and so on, all distinct.
    EcPointDouble(g, &acc, &acc);  // Jacobian, Z != 1
    EcPointCopy(&pts[i], &acc);
    ASSERT_EQ(EcPointGetAffine(g, &pts[i], &xs[i], &ys[i]), 1);
    ptrs[i] = &pts[i];
  }
  // Infinity has no affine form, and its Z of zero cannot be inverted. xs[5] and ys[5] still
  // describe the old point, which is why the loop below leaves out index 5.
  EcPointSetInfinity(g, &pts[5]);  // infinity is skipped
  ASSERT_EQ(EcPointsMakeAffine(g, 16, ptrs), 1);
  for (int i = 0; i < 16; ++i) {
    if (i == 5) {
      EXPECT_EQ(EcPointIsInfinity(g, &pts[i]), 1);
      continue;
    }
    EXPECT_EQ(pts[i].zIsOne, 1);
    BigNum x, y;
    ASSERT_EQ(EcPointGetAffine(g, &pts[i], &x, &y), 1);
    EXPECT_EQ(BigNumCompare(&x, &xs[i]), 0);
    EXPECT_EQ(BigNumCompare(&y, &ys[i]), 0);
  }
}

// Builds one curve under several methods, then covers group comparison, seeds and precomputation.
TEST(EcGroups, MethodsCompareSeedAndPrecompute) {
  EcCurveHolder c(415);
  EcGroup* g = &c.group;
  BigNum p, a, b;
  EcGroupGetCurve(g, &p, &a, &b);
  EcGroup mont, simple;
  ASSERT_NE(EcGroupInit(&simple, GfpSimpleMethod()), nullptr);
  ASSERT_EQ(EcGroupSetCurve(&simple, &p, &a, &b), 1);
  // The same curve through the plain method: same multiples.
  EcPoint sg, r1, r2;
  EcPointInit(&simple, &sg);
  EcPointInit(&simple, &r1);
  EcPointInit(g, &r2);
  BigNum gx, gy;
  // The generator moves to the plain group as affine numbers, because a point of one method cannot
  // be copied into a group of another.
  EcPointGetAffine(g, &c.generator, &gx, &gy);
  EcPointSetAffine(&simple, &sg, &gx, &gy);
  // The group keeps a pointer to sg, not a copy, so sg has to stay alive and unchanged while the
  // group uses its generator.
  simple.generator = &sg;
  BigNum k = FromHexText("123456789ABCDEF0123456789ABCDEF");
  // The plain group passes sg as an explicit point and the other uses its built-in generator. Both
  // calls compute k·G, so their x coordinates must agree.
  ASSERT_EQ(EcPointMul(&simple, &r1, nullptr, &sg, &k), 1);
  ASSERT_EQ(EcPointMul(g, &r2, &k, nullptr, nullptr), 1);
  BigNum x1, x2;
  // Either coordinate may be left out by passing null.
  EcPointGetAffine(&simple, &r1, &x1, nullptr);
  EcPointGetAffine(g, &r2, &x2, nullptr);
  EXPECT_EQ(BigNumCompare(&x1, &x2), 0);
  ASSERT_NE(EcGroupInit(&mont, GfpMontMethod()), nullptr);
  ASSERT_EQ(EcGroupSetCurve(&mont, &p, &a, &b), 1);

  BigNum order;
  EcGroup empty;
  EcGroupInit(&empty, GfpSimpleMethod());
  // The group has a method but no curve or order yet. Asking for the order must fail rather than
  // return a number that looks usable.
  EXPECT_EQ(EcGroupOrder(&empty, &order), 0);

  EcCurveHolder c2(415), other(958);
  // 0 means equal and 1 different. The first two groups were loaded separately, so the comparison
  // goes by content and not by address.
  EXPECT_EQ(EcGroupCompare(&c.group, &c2.group), 0);
  EXPECT_EQ(EcGroupCompare(&c.group, &other.group), 1);
  EcCurveHolder bin(721);
  EXPECT_EQ(EcGroupCompare(&c.group, &bin.group), 1);

  uint8_t seed[20];
  for (int i = 0; i < 20; ++i) seed[i] = static_cast<uint8_t>(i);
  EcGroup sg2;
  EcGroupInit(&sg2, GfpSimpleMethod());
  EXPECT_EQ(EcGroupSetSeed(&sg2, seed, 20), 20u);
  EXPECT_EQ(0, std::memcmp(sg2.seed, seed, 20));
  // Setting a seed returns the length stored. A length of zero returns 1 and, as the next line
  // shows, leaves the earlier 20 bytes in place rather than clearing them.
  EXPECT_EQ(EcGroupSetSeed(&sg2, seed, 0), 1u);
  EXPECT_EQ(sg2.seedLength, 20u);

  EXPECT_EQ(EcGroupHasPrecompute(g), 0);
  ASSERT_EQ(EcGroupPrecompute(g), 1);
  EXPECT_EQ(EcGroupHasPrecompute(g), 1);
  ASSERT_EQ(EcGroupPrecompute(g), 1);  // replaces the earlier record
  EXPECT_EQ(EcGroupHasPrecompute(g), 1);
  ASSERT_EQ(EcGroupPrecompute(&bin.group), 1);
  EXPECT_EQ(EcGroupHasPrecompute(&bin.group), 1);
  // With a precomputation the binary method's generator multiple goes the windowed way.
  EcPoint w;
  EcPointInit(&bin.group, &w);
  BigNum n;
  EcGroupOrder(&bin.group, &n);
  // n·G = infinity passes through the whole scalar, so a wrong entry in the precomputed record is
  // likely to break it.
  ASSERT_EQ(EcPointMul(&bin.group, &w, &n, nullptr, nullptr), 1);
  EXPECT_EQ(EcPointIsInfinity(&bin.group, &w), 1);
}

// Walks a key through its stages on curves of different methods: no storage, private storage only,
// both, then altered parts. EcKey only points to the group, number and point held here, so these
// must outlive its use.
TEST(EcKeys, GenerateAndCheck) {
  for (int id : {415, 958, 10002, 711}) {
    EcGroup group;
    EcPoint gen, pub;
    BigNum priv;
    EcKey key;
    ASSERT_NE(EcKeyInit(&key, &group), nullptr);
    ASSERT_NE(EcKeyLoadCurve(&key, id, &gen), nullptr);
    EXPECT_EQ(EcKeyGenerate(&key), 0);  // no storage yet
    key.privateKey = &priv;
    EXPECT_EQ(EcKeyGenerate(&key), 0);  // no public storage
    EcPointInit(&group, &pub);
    key.publicKey = &pub;
    ASSERT_EQ(EcKeyGenerate(&key), 1) << id;
    BigNum n;
    EcGroupOrder(&group, &n);
    EXPECT_FALSE(BigNumIsZero(&priv));
    // The private number must lie in 1 to n-1. Zero would give infinity as the public point, and n
    // or more would repeat a smaller key.
    EXPECT_LT(BigNumCompare(&priv, &n), 0);
    EXPECT_EQ(EcKeyCheck(&key), 1) << id;
    if (id == 415) {
      // The reference agrees: the point is on its curve and equals priv * G there.
      RefGroup ref = RefCurve(415);
      BnCtx ctx(BN_CTX_new());
      BigNum x, y;
      EcPointGetAffine(&group, &pub, &x, &y);
      Bn rx = ToRef(x), ry = ToRef(y), rp = ToRef(priv);
      RefPoint rpub(EC_POINT_new(ref.get())), rmul(EC_POINT_new(ref.get()));
      // Only the affine coordinates cross to the reference, which then recomputes priv·G with its
      // own code.
      ASSERT_EQ(EC_POINT_set_affine_coordinates(ref.get(), rpub.get(), rx.get(), ry.get(), ctx.get()), 1);
      EXPECT_EQ(EC_POINT_is_on_curve(ref.get(), rpub.get(), ctx.get()), 1);
      EC_POINT_mul(ref.get(), rmul.get(), rp.get(), nullptr, nullptr, ctx.get());
      EXPECT_EQ(EC_POINT_cmp(ref.get(), rpub.get(), rmul.get(), ctx.get()), 0);
    }
    // Public point = G with private number 2 is refused.
    EcPointCopy(&pub, &gen);
    // 2·G is not G, so the two halves no longer belong together even though each is valid by
    // itself.
    BigNumSetWord(&priv, 2);
    EXPECT_EQ(EcKeyCheck(&key), 0);
    // Without a private number the check covers the public point alone. Infinity, set below, is on
    // every curve but still may not serve as a public key.
    key.privateKey = nullptr;
    EXPECT_EQ(EcKeyCheck(&key), 1);  // G alone is a valid public key
    EcPointSetInfinity(&group, &pub);
    EXPECT_EQ(EcKeyCheck(&key), 0);
    EcGroupFinish(&group);
  }
}

// Attached data sits in a list keyed by its three functions: copy, free and clearing free. The
// test follows one entry through adding, lookup and both ways of removal.
TEST(EcGroups, AttachedData) {
  EcExtraData* list = nullptr;
  // Static so that the lambdas can reach it without a capture; only captureless lambdas convert to
  // plain function pointers. The reset keeps repeated runs in one process independent.
  static int freed;
  freed = 0;
  auto dup = [](void* d) -> void* { return d; };
  // Plain freeing adds 1 and clearing adds 10, so the total shows which function ran and how
  // often.
  auto fr = [](void*) { ++freed; };
  auto cf = [](void*) { freed += 10; };
  int x = 1;
  EXPECT_EQ(EcExtraDataSet(&list, &x, dup, fr, cf), 1);
  EXPECT_EQ(EcExtraDataSet(&list, &x, dup, fr, cf), 0);  // triple already present
  EXPECT_EQ(EcExtraDataGet(&list, dup, fr, cf), &x);
  // Swapping the two free functions gives a different key, so this is no duplicate. Null data is
  // reported as success although no entry appears, and the lookup below returns null.
  EXPECT_EQ(EcExtraDataSet(&list, nullptr, dup, cf, fr), 1);  // nothing added
  EXPECT_EQ(EcExtraDataGet(&list, dup, cf, fr), nullptr);
  EcExtraDataClearFree(&list, dup, fr, cf);
  EXPECT_EQ(freed, 10);
  EXPECT_EQ(list, nullptr);
  EcExtraDataSet(&list, &x, dup, fr, cf);
  EcExtraDataFreeAll(&list);
  // 10 from the clearing removal plus 1 from the plain one. Any other total would mean the wrong
  // function ran or one ran twice.
  EXPECT_EQ(freed, 11);
  EXPECT_EQ(list, nullptr);
}

}  // namespace
