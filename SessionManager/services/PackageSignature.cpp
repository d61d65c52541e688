/*
 * Verifies a signature over a block of bytes with OpenSSL. The PEM text becomes a key and the
 * Base64 text becomes raw signature bytes; if either step fails the answer is false before OpenSSL
 * sees the content. The kind of key then decides whether a digest is named. OpenSSL objects sit in
 * unique_ptrs with their own free functions, so early returns release them.
 */
#include "services/PackageSignature.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace {

struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};
struct BioFree {
  void operator()(BIO* p) const { BIO_free(p); }
};

std::unique_ptr<EVP_PKEY, PkeyFree> ReadPublicKey(const std::string& pem) {
  if (pem.empty() || pem.size() > 16384) return nullptr;
  // The memory BIO reads straight from pem without copying, so pem must outlive it.
  std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) return nullptr;
  return std::unique_ptr<EVP_PKEY, PkeyFree>(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
}

// Strict standard Base64 (whitespace around it allowed); empty on any other character.
std::vector<std::uint8_t> DecodeBase64(const std::string& text) {
  std::string clean;
  for (char c : text)
    if (c != ' ' && c != '\r' && c != '\n' && c != '\t') clean += c;
  // Base64 comes in groups of four, so other lengths are refused. A non-empty text therefore has
  // at least four characters, which the look at the last two below relies on.
  if (clean.empty() || clean.size() % 4 != 0 || clean.size() > 8192) return {};
  std::vector<std::uint8_t> out(clean.size() / 4 * 3);
  const int n =
      EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(clean.data()), static_cast<int>(clean.size()));
  if (n < 0) return {};
  // EVP_DecodeBlock counts padding as zero bytes: "QQ==" gives n = 3, and two are taken off to
  // leave the one real byte.
  std::size_t padding = 0;
  if (clean.back() == '=') ++padding;
  if (clean[clean.size() - 2] == '=') ++padding;
  out.resize(static_cast<std::size_t>(n) - padding);
  return out;
}

}  // namespace

bool PackageSignature::Verify(const std::string& publicKeyPem, const std::vector<std::uint8_t>& content,
                              const std::string& signatureBase64) {
  const auto pKey = ReadPublicKey(publicKeyPem);
  if (!pKey) return false;
  const std::vector<std::uint8_t> signature = DecodeBase64(signatureBase64);
  if (signature.empty()) return false;
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  if (!ctx) return false;
  // Ed25519 hashes inside its own scheme and takes no digest.
  const EVP_MD* pMd = EVP_PKEY_id(pKey.get()) == EVP_PKEY_ED25519 ? nullptr : EVP_sha256();
  if (EVP_DigestVerifyInit(ctx.get(), nullptr, pMd, nullptr, pKey.get()) != 1) return false;
  // OpenSSL returns 0 for a mismatch and may return a negative value for other errors, so the
  // result is compared with 1.
  return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), content.data(), content.size()) == 1;
}
