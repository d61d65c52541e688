#include "crypto/CipherHexText.h"

#include "clib/ClibTextCodec.h"

#include <cstring>
#include <functional>
#include <vector>

namespace {

using InPlace = std::function<bool(unsigned char*, int)>;

bool Fail(char* out, int outSize) {
  if (out != nullptr && outSize > 0) out[0] = '\0';
  return false;
}

int DigitValue(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 55;
  if (c >= 'a' && c <= 'z') return c - 87;
  return c - 48;
}

bool EncryptHex(const char* text, char* out, int outSize, int block, const InPlace& encipher) {
  if (text == nullptr) return Fail(out, outSize);
  const size_t n = std::strlen(text);
  const size_t b = n + block - (n + block) % block;
  std::vector<unsigned char> work(b, 0);
  std::memcpy(work.data(), text, n);
  if (b > static_cast<size_t>(INT32_MAX / 2 - 1) || !encipher(work.data(), static_cast<int>(b)))
    return Fail(out, outSize);
  if (out == nullptr || outSize < 0 || static_cast<size_t>(outSize) < 2 * b + 1) return Fail(out, outSize);
  clibBinToHex(work.data(), static_cast<int>(b), out, outSize);
  return true;
}

bool DecryptHex(const char* hexText, char* out, int outSize, int block, const InPlace& decipher) {
  if (hexText == nullptr) return Fail(out, outSize);
  const size_t m = std::strlen(hexText);
  if (m % (2 * static_cast<size_t>(block)) != 0 || m / 2 > static_cast<size_t>(INT32_MAX)) return Fail(out, outSize);
  std::vector<unsigned char> work(m / 2);
  for (size_t i = 0; i < work.size(); ++i) {
    const int high = DigitValue(static_cast<unsigned char>(hexText[2 * i]));
    const int low = DigitValue(static_cast<unsigned char>(hexText[2 * i + 1]));
    work[i] = static_cast<unsigned char>(16 * high + low);
  }
  if (!decipher(work.data(), static_cast<int>(work.size()))) return Fail(out, outSize);
  size_t len = 0;
  while (len < work.size() && work[len] != 0) ++len;
  if (outSize < 0 || len >= static_cast<size_t>(outSize)) return Fail(out, outSize);
  if (out == nullptr) return true;
  if (len > 0)  // an empty text has no buffer to copy from
    std::memcpy(out, work.data(), len);
  out[len] = '\0';
  return true;
}

}  // namespace

bool DesEncryptHexText(const char* text, char* out, int outSize, CDesContext& context) {
  return EncryptHex(text, out, outSize, context.BlockSize(),
                    [&](unsigned char* p, int n) { return context.Encrypt(p, n); });
}

bool DesDecryptHexText(const char* hexText, char* out, int outSize, CDesContext& context) {
  return DecryptHex(hexText, out, outSize, context.BlockSize(),
                    [&](unsigned char* p, int n) { return context.Decrypt(p, n); });
}

bool DesEncryptHexTextWithKey(const char* text, char* out, int outSize, const char* keyText, int mode) {
  CDesContext context(keyText, mode);
  return DesEncryptHexText(text, out, outSize, context);
}

bool DesDecryptHexTextWithKey(const char* hexText, char* out, int outSize, const char* keyText, int mode) {
  CDesContext context(keyText, mode);
  return DesDecryptHexText(hexText, out, outSize, context);
}

bool BlowfishEncryptHexText(const char* text, char* out, int outSize, const CBlowfishContext& context) {
  return EncryptHex(text, out, outSize, 8, [&](unsigned char* p, int n) { return context.EncryptBuffer(p, n); });
}

bool BlowfishDecryptHexText(const char* hexText, char* out, int outSize, const CBlowfishContext& context) {
  return DecryptHex(hexText, out, outSize, 8, [&](unsigned char* p, int n) { return context.DecryptBuffer(p, n); });
}

bool BlowfishEncryptHexTextWithKey(const char* text, char* out, int outSize, const char* keyText) {
  const int len = keyText == nullptr ? 0 : static_cast<int>(std::strlen(keyText));
  CBlowfishContext context(reinterpret_cast<const unsigned char*>(keyText), len);
  return BlowfishEncryptHexText(text, out, outSize, context);
}

bool BlowfishDecryptHexTextWithKey(const char* hexText, char* out, int outSize, const char* keyText) {
  const int len = keyText == nullptr ? 0 : static_cast<int>(std::strlen(keyText));
  CBlowfishContext context(reinterpret_cast<const unsigned char*>(keyText), len);
  return BlowfishDecryptHexText(hexText, out, outSize, context);
}
