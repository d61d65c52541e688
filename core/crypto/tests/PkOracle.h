#pragma once
// OpenSSL as the reference for the public-key tests: raw and PKCS#1 RSA, ECDSA on raw
// blocks and SM2 encryption, through the EVP interface only.
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "crypto/BigNum.h"

namespace pkoracle {

using Bytes = std::vector<uint8_t>;

struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// Our number big-endian, left-padded with zeros to `width` bytes when it is shorter.
inline Bytes BigEndian(const BigNum& a, size_t width = 0) {
  Bytes out(static_cast<size_t>(BigNumBits(&a) + 7) / 8);
  BigNumToBytes(&a, out.data());
  if (out.size() < width) out.insert(out.begin(), width - out.size(), 0);
  return out;
}

inline BIGNUM* Bn(const Bytes& b) { return BN_bin2bn(b.data(), static_cast<int>(b.size()), nullptr); }

inline Pkey FromData(const char* type, OSSL_PARAM_BLD* bld, bool isPrivate) {
  OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, type, nullptr);
  EVP_PKEY* key = nullptr;
  if (!ctx || EVP_PKEY_fromdata_init(ctx) <= 0 ||
      EVP_PKEY_fromdata(ctx, &key, isPrivate ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY, params) <= 0)
    key = nullptr;
  EVP_PKEY_CTX_free(ctx);
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(bld);
  if (!key) throw std::runtime_error("key from data");
  return Pkey(key);
}

// RSA key from big-endian parts; d and the CRT parts may be empty.
inline Pkey RsaKey(const Bytes& n, const Bytes& e, const Bytes& d, const std::vector<Bytes>& crt = {}) {
  OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
  std::vector<BIGNUM*> owned;
  auto push = [&](const char* name, const Bytes& v) {
    BIGNUM* b = Bn(v);
    owned.push_back(b);
    OSSL_PARAM_BLD_push_BN(bld, name, b);
  };
  push(OSSL_PKEY_PARAM_RSA_N, n);
  push(OSSL_PKEY_PARAM_RSA_E, e);
  if (!d.empty()) push(OSSL_PKEY_PARAM_RSA_D, d);
  if (crt.size() == 5) {
    push(OSSL_PKEY_PARAM_RSA_FACTOR1, crt[0]);
    push(OSSL_PKEY_PARAM_RSA_FACTOR2, crt[1]);
    push(OSSL_PKEY_PARAM_RSA_EXPONENT1, crt[2]);
    push(OSSL_PKEY_PARAM_RSA_EXPONENT2, crt[3]);
    push(OSSL_PKEY_PARAM_RSA_COEFFICIENT1, crt[4]);
  }
  Pkey key = FromData("RSA", bld, !d.empty());
  for (BIGNUM* b : owned) BN_free(b);
  return key;
}

enum class Op { Encrypt, Decrypt, Sign, Recover };

inline Bytes RsaRun(EVP_PKEY* key, Op op, int padding, const Bytes& in) {
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr);
  int ok = 0;
  switch (op) {
  case Op::Encrypt: ok = EVP_PKEY_encrypt_init(ctx); break;
  case Op::Decrypt: ok = EVP_PKEY_decrypt_init(ctx); break;
  case Op::Sign: ok = EVP_PKEY_sign_init(ctx); break;
  case Op::Recover: ok = EVP_PKEY_verify_recover_init(ctx); break;
  }
  if (ok > 0) ok = EVP_PKEY_CTX_set_rsa_padding(ctx, padding);
  Bytes out(1024);
  size_t len = out.size();
  if (ok > 0) {
    switch (op) {
    case Op::Encrypt: ok = EVP_PKEY_encrypt(ctx, out.data(), &len, in.data(), in.size()); break;
    case Op::Decrypt: ok = EVP_PKEY_decrypt(ctx, out.data(), &len, in.data(), in.size()); break;
    case Op::Sign: ok = EVP_PKEY_sign(ctx, out.data(), &len, in.data(), in.size()); break;
    case Op::Recover: ok = EVP_PKEY_verify_recover(ctx, out.data(), &len, in.data(), in.size()); break;
    }
  }
  EVP_PKEY_CTX_free(ctx);
  if (ok <= 0) throw std::runtime_error("rsa operation refused");
  out.resize(len);
  return out;
}

// EC key on a named group from the uncompressed public point and optionally the scalar.
inline Pkey EcKey(const char* type, const char* group, const Bytes& point, const Bytes& priv = {}) {
  OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
  OSSL_PARAM_BLD_push_utf8_string(bld, OSSL_PKEY_PARAM_GROUP_NAME, group, 0);
  OSSL_PARAM_BLD_push_octet_string(bld, OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size());
  BIGNUM* d = nullptr;
  if (!priv.empty()) {
    d = Bn(priv);
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_PRIV_KEY, d);
  }
  Pkey key = FromData(type, bld, !priv.empty());
  BN_free(d);
  return key;
}

inline Bytes SigDer(const Bytes& r, const Bytes& s) {
  ECDSA_SIG* sig = ECDSA_SIG_new();
  ECDSA_SIG_set0(sig, Bn(r), Bn(s));
  unsigned char* der = nullptr;
  int len = i2d_ECDSA_SIG(sig, &der);
  Bytes out(der, der + len);
  OPENSSL_free(der);
  ECDSA_SIG_free(sig);
  return out;
}

inline bool EcdsaVerifyRaw(EVP_PKEY* key, const Bytes& block, const Bytes& r, const Bytes& s) {
  Bytes der = SigDer(r, s);
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr);
  int ok =
      EVP_PKEY_verify_init(ctx) > 0 && EVP_PKEY_verify(ctx, der.data(), der.size(), block.data(), block.size()) == 1;
  EVP_PKEY_CTX_free(ctx);
  return ok;
}

// ECDSA over the block as the digest; r and s big-endian.
inline void EcdsaSignRaw(EVP_PKEY* key, const Bytes& block, Bytes* r, Bytes* s) {
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr);
  Bytes der(256);
  size_t len = der.size();
  int ok = EVP_PKEY_sign_init(ctx) > 0 && EVP_PKEY_sign(ctx, der.data(), &len, block.data(), block.size()) > 0;
  EVP_PKEY_CTX_free(ctx);
  if (!ok) throw std::runtime_error("ecdsa sign");
  const unsigned char* p = der.data();
  ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(len));
  const BIGNUM* br = ECDSA_SIG_get0_r(sig);
  const BIGNUM* bs = ECDSA_SIG_get0_s(sig);
  r->resize(static_cast<size_t>(BN_num_bytes(br)));
  s->resize(static_cast<size_t>(BN_num_bytes(bs)));
  BN_bn2bin(br, r->data());
  BN_bn2bin(bs, s->data());
  ECDSA_SIG_free(sig);
}

inline Bytes PkeyCrypt(EVP_PKEY* key, bool encrypt, const Bytes& in) {
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr);
  Bytes out(in.size() + 512);
  size_t len = out.size();
  int ok = encrypt
      ? EVP_PKEY_encrypt_init(ctx) > 0 && EVP_PKEY_encrypt(ctx, out.data(), &len, in.data(), in.size()) > 0
      : EVP_PKEY_decrypt_init(ctx) > 0 && EVP_PKEY_decrypt(ctx, out.data(), &len, in.data(), in.size()) > 0;
  EVP_PKEY_CTX_free(ctx);
  if (!ok) {
    ERR_print_errors_fp(stderr);
    throw std::runtime_error("pkey crypt");
  }
  out.resize(len);
  return out;
}

}  // namespace pkoracle
