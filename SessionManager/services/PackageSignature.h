#pragma once
// Checks a downloaded package against a public key pinned in the configuration before
// anything of it is installed. The key is PEM text (Ed25519, or an RSA or EC key with
// SHA-256); the signature is Base64 and covers the package file's bytes. A digest from the
// server proves nothing about who made the package, so this is the only check that does.

#include <cstdint>
#include <string>
#include <vector>

class PackageSignature {
 public:
  // False for an empty or unreadable key, a malformed signature or a mismatch.
  static bool Verify(const std::string& publicKeyPem, const std::vector<std::uint8_t>& content,
                     const std::string& signatureBase64);
};
