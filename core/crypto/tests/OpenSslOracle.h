#pragma once

// OpenSSL as the tests' reference: digests and single ECB blocks of the algorithms it has.

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace oracle {

using Bytes = std::vector<unsigned char>;

// The legacy provider holds DES, Blowfish and RC2; both are unloaded at exit.
struct Providers {
  OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
  OSSL_PROVIDER* standard = OSSL_PROVIDER_load(nullptr, "default");
  ~Providers() {
    if (legacy != nullptr) OSSL_PROVIDER_unload(legacy);
    if (standard != nullptr) OSSL_PROVIDER_unload(standard);
  }
};

inline void LoadProviders() { static Providers providers; }

inline Bytes Digest(const char* name, const Bytes& data) {
  LoadProviders();
  EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
  if (md == nullptr) throw std::runtime_error(std::string("no digest ") + name);
  Bytes out(EVP_MAX_MD_SIZE);
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), out.data(), &len, md, nullptr);
  EVP_MD_free(md);
  out.resize(len);
  return out;
}

// ECB over whole blocks, no padding. rc2Bits > 0 sets RC2's effective key bits.
inline Bytes Ecb(const char* name, const Bytes& key, const Bytes& data, bool encrypt, int rc2Bits = 0) {
  LoadProviders();
  EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, name, nullptr);
  if (cipher == nullptr) throw std::runtime_error(std::string("no cipher ") + name);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_CipherInit_ex(ctx, cipher, nullptr, nullptr, nullptr, encrypt ? 1 : 0);
  EVP_CIPHER_CTX_set_key_length(ctx, static_cast<int>(key.size()));
  if (rc2Bits > 0) EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_SET_RC2_KEY_BITS, rc2Bits, nullptr);
  EVP_CipherInit_ex(ctx, nullptr, nullptr, key.data(), nullptr, encrypt ? 1 : 0);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  Bytes out(data.size() + 64);
  int len = 0, tail = 0;
  EVP_CipherUpdate(ctx, out.data(), &len, data.data(), static_cast<int>(data.size()));
  EVP_CipherFinal_ex(ctx, out.data() + len, &tail);
  EVP_CIPHER_CTX_free(ctx);
  EVP_CIPHER_free(cipher);
  out.resize(static_cast<size_t>(len) + static_cast<size_t>(tail));
  return out;
}

inline Bytes Random(std::mt19937& rng, size_t n) {
  Bytes b(n);
  for (auto& v : b) v = static_cast<unsigned char>(rng());
  return b;
}

// Reverses the bytes of every 4-byte (or 2-byte) group.
inline Bytes SwapGroups(Bytes b, size_t group) {
  for (size_t at = 0; at + group <= b.size(); at += group)
    for (size_t i = 0; i < group / 2; ++i) std::swap(b[at + i], b[at + group - 1 - i]);
  return b;
}

inline Bytes FromHex(const std::string& hex) {
  Bytes b;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    b.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return b;
}

inline std::string ToHex(const unsigned char* p, size_t n) {
  static const char kHex[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += kHex[p[i] >> 4];
    s += kHex[p[i] & 15];
  }
  return s;
}

inline std::string ToHex(const Bytes& b) { return ToHex(b.data(), b.size()); }

inline Bytes FromText(const std::string& s) { return Bytes(s.begin(), s.end()); }

}  // namespace oracle
