// 2048-bit modular exponentiation and P-256 scalar multiplication, ours against OpenSSL's
// (the baseline).
#include "BenchRatio.h"

#include <benchmark/benchmark.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>

#include <random>
#include <string>

#include "crypto/BigNumMod.h"
#include "crypto/EcCurveHolder.h"

namespace {

// Times one modular exponentiation or one scalar multiplication per iteration, on inputs drawn
// from generators with fixed seeds so that both libraries get the same numbers. RandomBits builds
// a value in our 32-bit-word form, and ToRef carries it to OpenSSL as hex text. Montgomery
// contexts and curve groups are set up before the timed loop, so their cost is left out on both
// sides.
BigNum RandomBits(std::mt19937_64& rng, int bits) {
    BigNum a;
    BigNumInit(&a);
    int words = bits / 32;
    for (int i = 0; i < words; ++i) a.words[i] = static_cast<uint32_t>(rng());
    // Setting the top bit makes the value exactly words * 32 bits long, so the amount of work does
    // not depend on the random draw.
    a.words[words - 1] |= 0x80000000u;
    a.top = words;
    return a;
}

BIGNUM* ToRef(const BigNum& a) {
    static char buf[8 * kBigNumWords + 2];
    BIGNUM* b = nullptr;
    // With b null, BN_hex2bn allocates the number, and the caller must BN_free it. The static
    // buffer is overwritten by the next call, which is harmless once the text has been parsed.
    BN_hex2bn(&b, BigNumToHex(&a, buf, sizeof buf));
    return b;
}

struct ModExpInputs {
    BigNum m, a, p;
    ModExpInputs() {
        std::mt19937_64 rng(2048);
        m = RandomBits(rng, 2048);
        // Montgomery reduction needs an odd modulus.
        m.words[0] |= 1;
        // Only whole words are filled: 2040 / 32 = 63 words, or 2016 bits, which keeps the base
        // below the 2048-bit modulus.
        a = RandomBits(rng, 2040);
        p = RandomBits(rng, 2048);
    }
};

void BM_ModExp2048_Ours(benchmark::State& state) {
    ModExpInputs in;
    MontContext mont;
    MontContextInit(&mont);
    MontContextSet(&mont, &in.m);
    BigNum r;
    for (auto _ : state) {
        BigNumModExpMont(&r, &in.a, &in.p, &in.m, &mont);
        // Passing a word of the result on keeps the compiler from dropping the computation as
        // unused.
        benchmark::DoNotOptimize(r.words[0]);
    }
}
BENCHMARK(BM_ModExp2048_Ours)->Unit(benchmark::kMillisecond);

void BM_ModExp2048_OpenSSL(benchmark::State& state) {
    ModExpInputs in;
    BIGNUM *m = ToRef(in.m), *a = ToRef(in.a), *p = ToRef(in.p), *r = BN_new();
    BN_CTX* ctx = BN_CTX_new();
    BN_MONT_CTX* mont = BN_MONT_CTX_new();
    BN_MONT_CTX_set(mont, m, ctx);
    for (auto _ : state) {
        BN_mod_exp_mont(r, a, p, m, ctx, mont);
        benchmark::DoNotOptimize(r);
    }
    BN_MONT_CTX_free(mont);
    BN_CTX_free(ctx);
    BN_free(m);
    BN_free(a);
    BN_free(p);
    BN_free(r);
}
BENCHMARK(BM_ModExp2048_OpenSSL)->Unit(benchmark::kMillisecond);

void BM_P256Mul_Ours(benchmark::State& state) {
    EcCurveHolder curve(415);
    EcPoint r;
    EcPointInit(&curve.group, &r);
    std::mt19937_64 rng(256);
    BigNum k = RandomBits(rng, 256);
    for (auto _ : state) {
        EcPointMul(&curve.group, &r, nullptr, &curve.generator, &k);
        benchmark::DoNotOptimize(r.X.words[0]);
    }
}
BENCHMARK(BM_P256Mul_Ours)->Unit(benchmark::kMicrosecond);

void BM_P256Mul_OpenSSL(benchmark::State& state) {
    EC_GROUP* g = EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1);
    EC_POINT* r = EC_POINT_new(g);
    BN_CTX* ctx = BN_CTX_new();
    // The same seed as in BM_P256Mul_Ours, so both multiply by the same scalar.
    std::mt19937_64 rng(256);
    BIGNUM* k = ToRef(RandomBits(rng, 256));
    for (auto _ : state) {
        // Arbitrary-point multiplication, as ours (no generator table).
        EC_POINT_mul(g, r, nullptr, EC_GROUP_get0_generator(g), k, ctx);
        benchmark::DoNotOptimize(r);
    }
    BN_free(k);
    BN_CTX_free(ctx);
    EC_POINT_free(r);
    EC_GROUP_free(g);
}
BENCHMARK(BM_P256Mul_OpenSSL)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return benchratio::runWithRatios(
        argc, argv,
        {{"2048-bit modular exponentiation", "BM_ModExp2048_Ours", "BM_ModExp2048_OpenSSL"},
         {"P-256 scalar multiplication", "BM_P256Mul_Ours", "BM_P256Mul_OpenSSL"}});
}
