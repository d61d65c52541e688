// Throughput of our SHA-256, SM3, triple DES and SM4 against OpenSSL's (the baseline) on the
// same buffers.
#include "BenchRatio.h"

#include "crypto/T3DES.h"
#include "crypto/TSHA2.h"
#include "crypto/TSM3.h"
#include "crypto/TSM4.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <random>
#include <vector>

namespace {

// A multiple of 8, 16 and 24 so that every cipher sees whole blocks.
constexpr size_t kBytes = 48 * 1024;

const std::vector<unsigned char>& Buffer() {
    // Filled once, on the first call, and then read by each benchmark. The constant seed gives the
    // same bytes in every run.
    static const std::vector<unsigned char> data = [] {
        std::vector<unsigned char> d(kBytes);
        std::mt19937 rng(42);
        for (auto& b : d) b = static_cast<unsigned char>(rng());
        return d;
    }();
    return data;
}

// Triple DES takes all 24 bytes as three different 8-byte keys; with equal neighbours, two of its
// passes would cancel out and leave single DES. SM4 uses just the first 16 bytes.
const unsigned char kKey[24] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0xFE, 0xDC, 0xBA, 0x98,
                                0x76, 0x54, 0x32, 0x10, 0x0F, 0x1E, 0x2D, 0x3C, 0x4B, 0x5A, 0x69, 0x78};

// Works through the THashModule base, so the digest buffer is sized at run time from DigestSize().
// One hash object serves all iterations, and each call digests the whole buffer.
void Ours(benchmark::State& state, THashModule& hash) {
    const auto& data = Buffer();
    std::vector<unsigned char> digest(hash.DigestSize());
    for (auto _ : state) {
        hash.CalculateDigest(digest.data(), data.data(), static_cast<unsigned int>(data.size()));
        benchmark::DoNotOptimize(digest.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}

void OpenSslDigest(benchmark::State& state, const char* name) {
    const auto& data = Buffer();
    // Fetched once before the loop, so the lookup by name is not part of the measured time.
    EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
    // EVP_MAX_MD_SIZE is enough for any digest OpenSSL offers, so the function does not depend on
    // the one named.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    for (auto _ : state) {
        EVP_Digest(data.data(), data.size(), digest, &len, md, nullptr);
        benchmark::DoNotOptimize(digest);
    }
    EVP_MD_free(md);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}

// A template, so a cipher class needs no particular base, only an EncryptData that takes input,
// input length, output and output capacity.
template <class Cipher>
void OursCipher(benchmark::State& state, Cipher& cipher) {
    const auto& data = Buffer();
    // The 64 extra bytes are passed on as capacity, so a result somewhat longer than the input
    // still fits.
    std::vector<unsigned char> out(data.size() + 64);
    for (auto _ : state) {
        const int n =
            cipher.EncryptData(data.data(), static_cast<int>(data.size()), out.data(), static_cast<int>(out.size()));
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}

void OpenSslCipher(benchmark::State& state, const char* name) {
    const auto& data = Buffer();
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, name, nullptr);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // The key is set up once outside the loop, matching our ciphers, which receive theirs in the
    // constructor.
    EVP_EncryptInit_ex(ctx, cipher, nullptr, kKey, nullptr);
    // The buffer is 49152 bytes, which is 6144 DES blocks or 3072 SM4 blocks, so nothing needs
    // padding and EVP_EncryptUpdate writes it all.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    std::vector<unsigned char> out(data.size() + 64);
    for (auto _ : state) {
        int len = 0;
        // ECB carries nothing from block to block, so calling this repeatedly on one context does
        // the same work each time without a new init.
        EVP_EncryptUpdate(ctx, out.data(), &len, data.data(), static_cast<int>(data.size()));
        benchmark::DoNotOptimize(out.data());
    }
    EVP_CIPHER_CTX_free(ctx);
    // EVP_CIPHER_fetch hands over a reference that has to be given back, separately from the
    // context.
    EVP_CIPHER_free(cipher);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}

void BM_Sha256_Ours(benchmark::State& s) {
    TSHA2 h(false);
    Ours(s, h);
}
void BM_Sha256_OpenSsl(benchmark::State& s) { OpenSslDigest(s, "SHA256"); }
void BM_Sm3_Ours(benchmark::State& s) {
    TSM3 h;
    Ours(s, h);
}
void BM_Sm3_OpenSsl(benchmark::State& s) { OpenSslDigest(s, "SM3"); }
// D3DES (mode 3): three DES passes per 8 bytes, as DES-EDE3.
void BM_DesEde3_Ours(benchmark::State& s) {
    T3DES c(3, kKey, 24);
    OursCipher(s, c);
}
void BM_DesEde3_OpenSsl(benchmark::State& s) { OpenSslCipher(s, "DES-EDE3-ECB"); }
void BM_Sm4_Ours(benchmark::State& s) {
    TSM4 c(kKey, 16);
    OursCipher(s, c);
}
void BM_Sm4_OpenSsl(benchmark::State& s) { OpenSslCipher(s, "SM4-ECB"); }

BENCHMARK(BM_Sha256_Ours);
BENCHMARK(BM_Sha256_OpenSsl);
BENCHMARK(BM_Sm3_Ours);
BENCHMARK(BM_Sm3_OpenSsl);
BENCHMARK(BM_DesEde3_Ours);
BENCHMARK(BM_DesEde3_OpenSsl);
BENCHMARK(BM_Sm4_Ours);
BENCHMARK(BM_Sm4_OpenSsl);

}  // namespace

int main(int argc, char** argv) {
    // These strings must match the registered function names exactly. No benchmark here takes an
    // argument, so the names have no size suffix.
    return benchratio::runWithRatios(argc, argv,
                                     {{"SHA-256, 48 KiB", "BM_Sha256_Ours", "BM_Sha256_OpenSsl"},
                                      {"SM3, 48 KiB", "BM_Sm3_Ours", "BM_Sm3_OpenSsl"},
                                      {"triple DES, 48 KiB", "BM_DesEde3_Ours", "BM_DesEde3_OpenSsl"},
                                      {"SM4, 48 KiB", "BM_Sm4_Ours", "BM_Sm4_OpenSsl"}});
}
