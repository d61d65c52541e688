#include "crypto/Gf2m.h"

#include <gtest/gtest.h>

#include "OsslRef.h"

namespace {

const int kT3[] = {3, 1, 0, -1};  // t^3 + t + 1

TEST(Gf2m, SmallFieldCases) {
  BigNum t2 = FromHexText("4"), r;
  ASSERT_EQ(Gf2mModMulArr(&r, &t2, &t2, kT3), 1);
  EXPECT_EQ(Hex(r), "06");  // t^4 = t^2 + t
  BigNum t = FromHexText("2");
  ASSERT_EQ(Gf2mModInvArr(&r, &t, kT3), 1);
  EXPECT_EQ(Hex(r), "05");  // t^-1 = t^2 + 1
  ASSERT_EQ(Gf2mModSqrtArr(&r, &t, kT3), 1);
  EXPECT_EQ(Hex(r), "06");  // (t^2 + t)^2 = t
  BigNum big = FromHexText("FF"), one = FromHexText("1");
  ASSERT_EQ(Gf2mModExpArr(&r, &big, &one, kT3), 1);
  EXPECT_EQ(Hex(r), "FF");  // e = 1 copies, unreduced
  BigNum zero;
  ASSERT_EQ(Gf2mModSolveQuadArr(&r, &zero, kT3), 1);
  EXPECT_EQ(r.top, 0);
  // Trace of 1 over GF(2^3) is 1: z^2 + z = 1 has no solution.
  EXPECT_EQ(Gf2mModSolveQuadArr(&r, &one, kT3), 0);
  const int constant[] = {0, -1};
  ASSERT_EQ(Gf2mModArr(&r, &big, constant), 1);
  EXPECT_EQ(r.top, 0);
}

TEST(Gf2m, ExponentLists) {
  BigNum p;
  const int sect163[] = {163, 7, 6, 3, 0, -1};
  ASSERT_EQ(Gf2mArrToPoly(sect163, &p), 1);
  int list[6] = {9, 9, 9, 9, 9, 9};
  EXPECT_EQ(Gf2mPolyToArr(&p, list, 6), 6);
  EXPECT_EQ(std::vector<int>(list, list + 6), std::vector<int>(sect163, sect163 + 6));
  int shortList[6] = {9, 9, 9, 9, 9, 9};
  EXPECT_EQ(Gf2mPolyToArr(&p, shortList, 4), 6);
  EXPECT_EQ(shortList[3], 3);
  EXPECT_EQ(shortList[4], 9);  // nothing past the given size
  BigNum zero;
  EXPECT_EQ(Gf2mPolyToArr(&zero, list, 6), 0);
  const int seven[] = {20, 9, 7, 5, 3, 1, 0, -1};
  BigNum p7, r, a = FromHexText("123456789");
  ASSERT_EQ(Gf2mArrToPoly(seven, &p7), 1);
  EXPECT_EQ(Gf2mMod(&r, &a, &p7), 0);
  EXPECT_EQ(Gf2mMod(&r, &a, &zero), 0);
}

TEST(Gf2m, MatchesReferenceOnCurveFields) {
  BnCtx ctx(BN_CTX_new());
  std::mt19937_64 rng(99);
  const std::vector<std::vector<int>> fields = {{113, 9, 0, -1},       {163, 7, 6, 3, 0, -1},  {193, 15, 0, -1},
                                                {233, 74, 0, -1},      {257, 12, 0, -1},       {283, 12, 7, 5, 0, -1},
                                                {409, 87, 0, -1},      {571, 10, 5, 2, 0, -1}, {176, 43, 2, 1, 0, -1},
                                                {208, 83, 2, 1, 0, -1}};
  for (const auto& f : fields) {
    BigNum p;
    ASSERT_EQ(Gf2mArrToPoly(f.data(), &p), 1);
    Bn rp = ToRef(p);
    int m = f[0];
    for (int rep = 0; rep < 12; ++rep) {
      BigNum a = RandomNumber(rng, 1 + static_cast<int>(rng() % (2 * m)), false);
      BigNum b = RandomNumber(rng, 1 + static_cast<int>(rng() % m), false);
      Bn ra = ToRef(a), rb = ToRef(b), rr(BN_new());
      BigNum r;
      ASSERT_EQ(Gf2mMod(&r, &a, &p), 1);
      BN_GF2m_mod(rr.get(), ra.get(), rp.get());
      ASSERT_EQ(Hex(r), Hex(rr.get())) << m;
      ASSERT_EQ(Gf2mModMulArr(&r, &a, &b, f.data()), 1);
      BN_GF2m_mod_mul(rr.get(), ra.get(), rb.get(), rp.get(), ctx.get());
      ASSERT_EQ(Hex(r), Hex(rr.get())) << m;
      ASSERT_EQ(Gf2mModSqr(&r, &a, &p), 1);
      BN_GF2m_mod_sqr(rr.get(), ra.get(), rp.get(), ctx.get());
      ASSERT_EQ(Hex(r), Hex(rr.get())) << m;
      ASSERT_EQ(Gf2mModInv(&r, &b, &p), 1);
      BN_GF2m_mod_inv(rr.get(), rb.get(), rp.get(), ctx.get());
      ASSERT_EQ(Hex(r), Hex(rr.get())) << m;
      ASSERT_EQ(Gf2mModDiv(&r, &a, &b, &p), 1);
      BN_GF2m_mod_div(rr.get(), ra.get(), rb.get(), rp.get(), ctx.get());
      ASSERT_EQ(Hex(r), Hex(rr.get())) << m;
      ASSERT_EQ(Gf2mModSqrt(&r, &a, &p), 1);
      BN_GF2m_mod_sqrt(rr.get(), ra.get(), rp.get(), ctx.get());
      ASSERT_EQ(Hex(r), Hex(rr.get())) << m;
      BigNum e = RandomNumber(rng, 1 + static_cast<int>(rng() % 300), false);
      Bn re = ToRef(e);
      ASSERT_EQ(Gf2mModExp(&r, &a, &e, &p), 1);
      BN_GF2m_mod_exp(rr.get(), ra.get(), re.get(), rp.get(), ctx.get());
      BigNum want = FromRef(rr.get());
      ASSERT_EQ(Hex(r), Hex(want)) << m;
      // Quadratic: solvable exactly when the reference solves it; solutions may differ by 1.
      bool refOk = BN_GF2m_mod_solve_quad(rr.get(), ra.get(), rp.get(), ctx.get()) == 1;
      ERR_clear_error();
      int ok = Gf2mModSolveQuad(&r, &a, &p);
      ASSERT_EQ(ok == 1, refOk) << m;
      if (ok) {
        BigNum z2, red;
        Gf2mModSqr(&z2, &r, &p);
        Gf2mAdd(&z2, &z2, &r);
        Gf2mMod(&red, &a, &p);
        EXPECT_EQ(BigNumCompare(&z2, &red), 0);
      }
    }
  }
}

}  // namespace
