// Skep body packing (zlib, then the DES context of cipher 3) per body size, against zlib's
// compress and OpenSSL's triple DES called alone on the same bytes. The baseline is the two
// called one after the other on each body, as the packing does.
#include "BenchRatio.h"

#include "net/CSkepSecurity.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace {

// A body like the IX text of an answer page: repeated field names with changing values.
std::vector<BYTE> Body(std::size_t size) {
    std::string text;
    // Whole rows are added until the text reaches size, and the return cuts it to exactly size, so
    // the last row may be incomplete.
    for (int row = 0; text.size() < size; ++row) {
        // Row 1 gives gpcode=600007|price=1013|volume=7919. The remainder applies to row * 13
        // before 1000 is added, so prices stay between 1000 and 1996.
        text += "gpcode=" + std::to_string(600000 + row * 7) + "|price=" + std::to_string(1000 + row * 13 % 997) +
            "|volume=" + std::to_string(row * 7919 % 100000) + "\n";
    }
    return std::vector<BYTE>(text.begin(), text.begin() + static_cast<long>(size));
}

void BM_SkepPackBody(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const std::vector<BYTE> body = Body(size);
    CSkepSecurity security;
    security.SetSessionCipherKey("bench des key 24 bytes!!", 3);
    // The 1024 spare bytes are included in the capacity passed to PackBody, leaving room for a
    // result longer than the body.
    std::vector<BYTE> buffer(size + 1024);
    for (auto _ : state) {
        // PackBody gets this buffer to work in, so the plain body is copied back before each call.
        // The copy is part of the measured time.
        std::copy(body.begin(), body.end(), buffer.begin());
        // These are set anew on each pass because PackBody receives their addresses; nothing it
        // writes there carries over into the next call.
        BYTE compress = 0;
        BYTE cipher = SKEP_CIPHER_DES;
        int out = 0;
        const BOOL ok = security.PackBody(buffer.data(), static_cast<int>(size), static_cast<int>(buffer.size()), 0, 2,
                                          0, &compress, &cipher, &out);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(out);
    }
    // Counts the body before compression, as the other benchmarks here do, so their rates can be
    // compared for one size.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void BM_ZlibCompressAlone(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const std::vector<BYTE> body = Body(size);
    // compressBound gives the worst-case output length, so compress cannot run out of room even on
    // data that does not shrink.
    std::vector<BYTE> out(compressBound(size));
    for (auto _ : state) {
        // On entry length is the room available and on return the compressed size, so it has to be
        // reset for each call.
        uLongf length = out.size();
        benchmark::DoNotOptimize(compress(out.data(), &length, body.data(), size));
        benchmark::DoNotOptimize(length);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

// Triple DES in ECB over the compressed length, as the packing enciphers it.
void BM_OpenSslTripleDesAlone(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const std::vector<BYTE> body = Body(size);
    std::vector<BYTE> packed(compressBound(size));
    uLongf packedLength = packed.size();
    compress(packed.data(), &packedLength, body.data(), size);
    // Rounds up to a multiple of 48: 1000 compressed bytes become 1047 / 48 = 21 blocks, or 1008
    // bytes.
    const int length = static_cast<int>((packedLength + 47) / 48 * 48);
    // The bytes between the compressed data and the rounded length are zeros, either from the
    // vector's construction or added here when rounding passes the compressBound size.
    packed.resize(static_cast<std::size_t>(length), 0);
    std::vector<BYTE> out(static_cast<std::size_t>(length) + 64);
    // 23 characters and the terminating NUL fill the 24 bytes that three DES keys take.
    const unsigned char key[24] = "bench des key 24 bytes!";
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    for (auto _ : state) {
        int written = 0;
        // The init stays inside the loop, so the key setup is paid once per body.
        EVP_EncryptInit_ex(ctx, EVP_des_ede3_ecb(), nullptr, key, nullptr);
        // A multiple of 48 is also a multiple of the 8-byte DES block, so with padding off
        // EVP_EncryptUpdate writes the full length and no final call is needed.
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        EVP_EncryptUpdate(ctx, out.data(), &written, packed.data(), length);
        benchmark::DoNotOptimize(written);
    }
    EVP_CIPHER_CTX_free(ctx);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

// The baseline: compress, then triple DES over the compressed length rounded up to whole
// 48-byte blocks.
void BM_BaselineZlibThenTripleDes(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const std::vector<BYTE> body = Body(size);
    // Rounding adds at most 47 bytes, so 48 spare ones keep the cipher's input inside the vector.
    std::vector<BYTE> packed(compressBound(size) + 48, 0);
    std::vector<BYTE> out(packed.size() + 64);
    const unsigned char key[24] = "bench des key 24 bytes!";
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    for (auto _ : state) {
        uLongf packedLength = compressBound(size);
        compress(packed.data(), &packedLength, body.data(), size);
        const int length = static_cast<int>((packedLength + 47) / 48 * 48);
        int written = 0;
        EVP_EncryptInit_ex(ctx, EVP_des_ede3_ecb(), nullptr, key, nullptr);
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        EVP_EncryptUpdate(ctx, out.data(), &written, packed.data(), length);
        benchmark::DoNotOptimize(written);
    }
    EVP_CIPHER_CTX_free(ctx);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

}  // namespace

// Multiplying by 4 from 4 KiB to 64 KiB gives 4096, 16384 and 65536, the suffixes that main uses
// in its names.
BENCHMARK(BM_SkepPackBody)->RangeMultiplier(4)->Range(4 << 10, 64 << 10);
BENCHMARK(BM_ZlibCompressAlone)->RangeMultiplier(4)->Range(4 << 10, 64 << 10);
BENCHMARK(BM_OpenSslTripleDesAlone)->RangeMultiplier(4)->Range(4 << 10, 64 << 10);
BENCHMARK(BM_BaselineZlibThenTripleDes)->RangeMultiplier(4)->Range(4 << 10, 64 << 10);

int main(int argc, char** argv) {
    // The zlib-only and cipher-only runs enter no ratio; they show how the baseline's time divides
    // between its two steps.
    return benchratio::runWithRatios(
        argc, argv,
        {{"pack 4 KiB body", "BM_SkepPackBody/4096", "BM_BaselineZlibThenTripleDes/4096"},
         {"pack 16 KiB body", "BM_SkepPackBody/16384", "BM_BaselineZlibThenTripleDes/16384"},
         {"pack 64 KiB body", "BM_SkepPackBody/65536", "BM_BaselineZlibThenTripleDes/65536"}});
}
