#include "crypto/BigNumMod.h"

#include <gtest/gtest.h>

#include "OsslRef.h"

namespace {

BigNum Num(const char* h) { return FromHexText(h); }

TEST(BigNumMod, ExponentiationEdgeCases) {
  BigNum r, m = Num("65"), zero, a = Num("13");
  ASSERT_EQ(BigNumModExp(&r, &a, &zero, &m), 1);
  EXPECT_EQ(Hex(r), "01");
  ASSERT_EQ(BigNumModExp(&r, &zero, &zero, &m), 1);
  EXPECT_EQ(Hex(r), "01");
  BigNum five = Num("5");
  ASSERT_EQ(BigNumModExp(&r, &m, &five, &m), 1);
  EXPECT_EQ(r.top, 0);

  BigNum even = Num("64");
  EXPECT_EQ(BigNumModExpMont(&r, &a, &five, &even, nullptr), 0);
  ASSERT_EQ(BigNumModExp(&r, &a, &five, &even), 1);  // reciprocal way
  EXPECT_EQ(Hex(r), "63");  // 19^5 mod 100 = 99
}

TEST(BigNumMod, MarkedExponents) {
  BigNum r, r2, a = Num("123456789"), p = Num("FEDCBA987"), m = Num("F123456789ABCDEF1"), mp;
  BigNumCopyConstTime(&mp, &p);
  EXPECT_EQ(BigNumModExpRecip(&r, &a, &mp, &m), -1);
  EXPECT_EQ(BigNumModExpSimple(&r, &a, &mp, &m), -1);
  EXPECT_EQ(BigNumModExpMontWord(&r, 5, &mp, &m, nullptr), -1);
  ASSERT_EQ(BigNumModExpMont(&r, &a, &mp, &m, nullptr), 1);
  ASSERT_EQ(BigNumModExpMont(&r2, &a, &p, &m, nullptr), 1);
  EXPECT_EQ(Hex(r), Hex(r2));
}

TEST(BigNumMod, InverseKroneckerSqrtSmallCases) {
  BigNum r, three = Num("3"), seven = Num("7"), two = Num("2"), four = Num("4");
  ASSERT_NE(BigNumModInverse(&r, &three, &seven), nullptr);
  EXPECT_EQ(Hex(r), "05");
  EXPECT_EQ(BigNumModInverse(&r, &two, &four), nullptr);
  EXPECT_EQ(BigNumModInverse(nullptr, &three, &seven), nullptr);
  // Both inverse methods (binary for odd moduli, Euclid for even or secret ones) agree.
  BigNum nine = Num("9"), ten = Num("0A"), m = Num("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEFFFFFFFFFFFFFFFF"), mm, inv2;
  ASSERT_NE(BigNumModInverse(&r, &ten, &m), nullptr);
  BigNumCopyConstTime(&mm, &m);
  ASSERT_NE(BigNumModInverse(&inv2, &ten, &mm), nullptr);
  EXPECT_EQ(BigNumCompare(&r, &inv2), 0);
  EXPECT_EQ(BigNumModInverse(&r, &three, &nine), nullptr);
  BigNum one = Num("1");
  ASSERT_NE(BigNumModInverse(&r, &three, &one), nullptr);
  EXPECT_EQ(r.top, 0);
  BigNum minus3 = Num("-3");
  ASSERT_NE(BigNumModInverse(&r, &minus3, &seven), nullptr);
  EXPECT_EQ(Hex(r), "02");  // -3 * 2 = -6 = 1 (mod 7)
  BigNum zero;
  EXPECT_EQ(BigNumKronecker(&one, &zero), 1);
  EXPECT_EQ(BigNumKronecker(&two, &zero), 0);
  ASSERT_NE(BigNumModSqrt(&r, &seven, &two), nullptr);
  EXPECT_EQ(Hex(r), "01");
  // a * 2^n mod m by steps that keep the value below 2m.
  BigNum v = Num("123456789ABCDEF"), wide = Num("FEDCBA9876543210FEDCBA98765431"), want;
  ASSERT_EQ(BigNumModShiftLeftQuick(&r, &v, 77, &wide), 1);
  BigNumShiftLeft(&want, &v, 77);
  BigNumMod(&want, &want, &wide);
  EXPECT_EQ(BigNumCompare(&r, &want), 0);
  EXPECT_EQ(BigNumModShiftLeftQuick(&r, &wide, 1, &v), 0);  // a longer than m
  EXPECT_EQ(BigNumKronecker(&two, &seven), 1);
  EXPECT_EQ(BigNumKronecker(&three, &seven), -1);
  EXPECT_EQ(BigNumKronecker(&seven, &seven), 0);
  ASSERT_NE(BigNumModSqrt(&r, &four, &seven), nullptr);
  BigNum sq;
  BigNumModMul(&sq, &r, &r, &seven);
  EXPECT_EQ(Hex(sq), "04");
  EXPECT_EQ(BigNumModSqrt(&r, &three, &seven), nullptr);
  BigNum small = Num("5"), big = Num("1000000000000000001");
  RecipContext rc;
  RecipContextInit(&rc);
  RecipContextSet(&rc, &big);
  BigNum q, rem;
  ASSERT_EQ(BigNumDivRecip(&q, &rem, &small, &rc), 1);
  EXPECT_EQ(q.top, 0);
  EXPECT_EQ(Hex(rem), "05");
}

TEST(BigNumMod, ExponentiationMatchesReferenceAcrossWindows) {
  std::mt19937_64 rng(7);
  BnCtx ctx(BN_CTX_new());
  // Exponent sizes either side of every window switch point of both variants.
  const int expBits[] = {1, 2, 22, 23, 24, 25, 79, 80, 89, 90, 239, 240, 306, 307, 671, 672, 937, 938};
  const int modBits[] = {33, 256, 1024, 2048};
  for (int mb : modBits) {
    for (int eb : expBits) {
      BigNum m = RandomNumber(rng, mb, false), a = RandomNumber(rng, mb + 5), p = RandomNumber(rng, eb, false);
      Bn rm = ToRef(m), ra = ToRef(a), rp = ToRef(p), rr(BN_new());
      BN_mod_exp(rr.get(), ra.get(), rp.get(), rm.get(), ctx.get());
      std::string want = Hex(rr.get());
      BigNum r;
      ASSERT_EQ(BigNumModExp(&r, &a, &p, &m), 1);
      ASSERT_EQ(Hex(r), want) << mb << "/" << eb;
      ASSERT_EQ(BigNumModExpSimple(&r, &a, &p, &m), 1);
      ASSERT_EQ(Hex(r), want);
      ASSERT_EQ(BigNumModExpRecip(&r, &a, &p, &m), 1);
      ASSERT_EQ(Hex(r), want);
      m.words[0] |= 1;
      rm = ToRef(m);
      BN_mod_exp(rr.get(), ra.get(), rp.get(), rm.get(), ctx.get());
      want = Hex(rr.get());
      ASSERT_EQ(BigNumModExpMont(&r, &a, &p, &m, nullptr), 1);
      ASSERT_EQ(Hex(r), want) << mb << "/" << eb;
      ASSERT_EQ(BigNumModExpMontConstTime(&r, &a, &p, &m, nullptr), 1);
      ASSERT_EQ(Hex(r), want) << "const " << mb << "/" << eb;
      uint32_t w = static_cast<uint32_t>(rng());
      BigNum wa;
      BigNumSetWord(&wa, w);
      Bn rwa = ToRef(wa);
      BN_mod_exp(rr.get(), rwa.get(), rp.get(), rm.get(), ctx.get());
      ASSERT_EQ(BigNumModExpMontWord(&r, w, &p, &m, nullptr), 1);
      ASSERT_EQ(Hex(r), Hex(rr.get())) << "word " << mb << "/" << eb;
    }
  }
  // 4,096-bit modulus once.
  BigNum m = RandomNumber(rng, 4096, false), a = RandomNumber(rng, 4000), p = RandomNumber(rng, 300, false);
  m.words[0] |= 1;
  Bn rm = ToRef(m), ra = ToRef(a), rp = ToRef(p), rr(BN_new());
  BN_mod_exp(rr.get(), ra.get(), rp.get(), rm.get(), ctx.get());
  BigNum r;
  ASSERT_EQ(BigNumModExp(&r, &a, &p, &m), 1);
  EXPECT_EQ(Hex(r), Hex(rr.get()));
}

TEST(BigNumMod, ModularOpsMatchReference) {
  std::mt19937_64 rng(11);
  BnCtx ctx(BN_CTX_new());
  for (int bits : {17, 64, 255, 521, 1024, 2048, 4096}) {
    for (int rep = 0; rep < 4; ++rep) {
      BigNum m = RandomNumber(rng, bits, false), a = RandomNumber(rng, bits + 3), b = RandomNumber(rng, bits - 1);
      Bn rm = ToRef(m), ra = ToRef(a), rb = ToRef(b), rr(BN_new());
      BigNum r;
      ASSERT_EQ(BigNumNonNegMod(&r, &a, &m), 1);
      BN_nnmod(rr.get(), ra.get(), rm.get(), ctx.get());
      ASSERT_EQ(Hex(r), Hex(rr.get()));
      ASSERT_EQ(BigNumModMul(&r, &a, &b, &m), 1);
      BN_mod_mul(rr.get(), ra.get(), rb.get(), rm.get(), ctx.get());
      ASSERT_EQ(Hex(r), Hex(rr.get()));
      ASSERT_EQ(BigNumModAdd(&r, &a, &b, &m), 1);
      BN_mod_add(rr.get(), ra.get(), rb.get(), rm.get(), ctx.get());
      ASSERT_EQ(Hex(r), Hex(rr.get()));
      ASSERT_EQ(BigNumGcd(&r, &a, &b), 1);
      BN_gcd(rr.get(), ra.get(), rb.get(), ctx.get());
      ASSERT_EQ(Hex(r), Hex(rr.get()));
      BigNum inv;
      BIGNUM* ri = BN_mod_inverse(nullptr, ra.get(), rm.get(), ctx.get());
      BigNum* got = BigNumModInverse(&inv, &a, &m);
      ASSERT_EQ(got != nullptr, ri != nullptr);
      if (ri) {
        EXPECT_EQ(Hex(inv), Hex(ri));
      }
      BN_free(ri);
      EXPECT_EQ(BigNumKronecker(&a, &m), BN_kronecker(ra.get(), rm.get(), ctx.get()));
      // Montgomery round trip and product.
      m.words[0] |= 1;
      rm = ToRef(m);
      MontContext mc;
      MontContextInit(&mc);
      ASSERT_EQ(MontContextSet(&mc, &m), 1);
      BigNum x, y, am, bm;
      BigNumNonNegMod(&x, &a, &m);
      BigNumNonNegMod(&y, &b, &m);
      ASSERT_TRUE(BigNumToMont(&am, &x, &mc) && BigNumToMont(&bm, &y, &mc));
      ASSERT_EQ(BigNumMontMul(&r, &am, &bm, &mc), 1);
      ASSERT_EQ(BigNumFromMont(&r, &r, &mc), 1);
      BN_mod_mul(rr.get(), ra.get(), rb.get(), rm.get(), ctx.get());
      ASSERT_EQ(Hex(r), Hex(rr.get()));
      RecipContext rc;
      RecipContextInit(&rc);
      RecipContextSet(&rc, &m);
      BigNum prod;
      BigNumMul(&prod, &x, &y);
      BigNum q, rem;
      ASSERT_EQ(BigNumDivRecip(&q, &rem, &prod, &rc), 1);
      ASSERT_EQ(Hex(rem), Hex(rr.get()));
    }
  }
}

TEST(BigNumMod, SquareRootsMatchReference) {
  BnCtx ctx(BN_CTX_new());
  // Primes with p = 3 mod 4, 5 mod 8 and 1 mod 8 (Tonelli-Shanks).
  const char* primes[] = {
      "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEFFFFFFFFFFFFFFFF",  // p192, 3 mod 4
      "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF000000000000000000000001",  // p224, 1 mod 2^96
      "0D",  // 13, 5 mod 8
      "7FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFED",  // 5 mod 8
      "0101",  // 257, 1 mod 256
  };
  std::mt19937_64 rng(3);
  for (const char* ph : primes) {
    BigNum p = Num(ph);
    Bn rp = ToRef(p);
    for (int rep = 0; rep < 6; ++rep) {
      BigNum x = RandomNumber(rng, BigNumBits(&p) + 8, false), a, r;
      BigNumModMul(&a, &x, &x, &p);  // a square
      ASSERT_NE(BigNumModSqrt(&r, &a, &p), nullptr) << ph;
      BigNum check;
      BigNumModMul(&check, &r, &r, &p);
      EXPECT_EQ(BigNumCompare(&check, &a), 0);
      BigNumAddWord(&a, static_cast<uint32_t>(rep + 1));
      Bn ra = ToRef(a), rr(BN_new());
      bool refHas = BN_mod_sqrt(rr.get(), ra.get(), rp.get(), ctx.get()) != nullptr;
      ERR_clear_error();
      EXPECT_EQ(BigNumModSqrt(&r, &a, &p) != nullptr, refHas);
    }
  }
}

TEST(BigNumMod, NistReductionsMatchReference) {
  BnCtx ctx(BN_CTX_new());
  std::mt19937_64 rng(5);
  struct Case {
    const BigNum* p;
    NistReduceFn fn;
    int (*ref)(BIGNUM*, const BIGNUM*, const BIGNUM*, BN_CTX*);
  } cases[] = {{NistPrime192(), NistReduce192, BN_nist_mod_192},
               {NistPrime224(), NistReduce224, BN_nist_mod_224},
               {NistPrime256(), NistReduce256, BN_nist_mod_256},
               {NistPrime384(), NistReduce384, BN_nist_mod_384},
               {NistPrime521(), NistReduce521, BN_nist_mod_521}};
  for (const Case& c : cases) {
    Bn rp = ToRef(*c.p);
    int pb = BigNumBits(c.p);
    BigNum sqm1;
    BigNumSquare(&sqm1, c.p);
    BigNumSubWord(&sqm1, 1);
    BigNum pminus = *c.p;
    BigNumSubWord(&pminus, 1);
    std::vector<BigNum> inputs = {*c.p, sqm1, pminus};
    for (int i = 0; i < 200; ++i)
      inputs.push_back(RandomNumber(rng, 1 + static_cast<int>(rng() % (2 * pb)), i % 10 == 0));
    for (const BigNum& a : inputs) {
      BigNum r, want;
      ASSERT_EQ(c.fn(&r, &a, c.p), 1);
      BigNumNonNegMod(&want, &a, c.p);
      ASSERT_EQ(Hex(r), Hex(want)) << pb << " " << Hex(a);
      if (!a.negative) {
        Bn ra = ToRef(a), rr(BN_new());
        c.ref(rr.get(), ra.get(), rp.get(), ctx.get());
        ASSERT_EQ(Hex(r), Hex(rr.get()));
      }
    }
    EXPECT_EQ(NistReduceFor(c.p), c.fn);
  }
}

}  // namespace
