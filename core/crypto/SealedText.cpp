#include "crypto/SealedText.h"

#include "crypto/ByteOrder.h"
#include "clib/CDesContext.h"
#include "crypto/Sm3Core.h"

#include <cstdio>
#include <cstring>
#include <vector>

using namespace ByteOrder;

namespace {

constexpr unsigned int kHeader = 4;
constexpr unsigned int kKeyBytes = 32;
constexpr unsigned int kOverhead = kHeader + kKeyBytes;
constexpr int kDesMode = 1;

const char kEmpty[1] = {'\0'};

void MaskWords(unsigned char* bytes, size_t size, uint32_t mask) {
  for (size_t at = 0; at + 4 <= size; at += 4) StoreLE32(bytes + at, LoadLE32(bytes + at) ^ mask);
}

// The body key: a fresh context keyed with the key material read as a text (up to its first
// zero byte).
CDesContext BodyContext(const unsigned char* material) {
  char text[kKeyBytes + 1] = {};
  std::memcpy(text, material, kKeyBytes);
  return CDesContext(text, kDesMode);
}

}  // namespace

const char* UnsealText(const unsigned char* blob, unsigned int blobSize, uint32_t mask, char* out,
                       unsigned int outSize) {
  if (out != nullptr && outSize != 0) std::memset(out, 0, outSize);
  if (blob == nullptr || blobSize < kOverhead || out == nullptr) return kEmpty;
  std::vector<unsigned char> work(blob, blob + blobSize);
  MaskWords(work.data(), work.size(), mask);
  const unsigned int flag = work[0] | work[1] << 8;
  const unsigned int body = work[2] | work[3] << 8;
  if (flag != 0 || body > outSize || blobSize != body + kOverhead || body % 8 != 0) return kEmpty;
  CDesContext context = BodyContext(work.data() + kHeader + body);
  context.Decrypt(work.data() + kHeader, static_cast<int>(body));
  // A genuine body always holds the text's NUL; without one the caller would read past out.
  if (std::memchr(work.data() + kHeader, 0, body) == nullptr) return kEmpty;
  std::memcpy(out, work.data() + kHeader, body);
  return out;
}

bool SealTextAsTable(const char* text, int16_t flag, uint32_t mask, char* out, unsigned int outSize) {
  if (out != nullptr && outSize != 0) std::memset(out, 0, outSize);
  if (flag != 0 || text == nullptr || out == nullptr) return false;
  const size_t n = std::strlen(text);
  const size_t body = (n + 8) / 8 * 8;
  if (body > 0xFFFF) return false;
  const size_t size = body + kOverhead;
  if (outSize <= 5 * size + 2 * (size / 16) + 32) return false;

  std::vector<unsigned char> blob(size, 0);
  unsigned char* material = blob.data() + kHeader + body;
  Sm3Context sm3;
  SM3Init(&sm3);
  SM3Update(&sm3, reinterpret_cast<const unsigned char*>(text), static_cast<uint32_t>(n));
  SM3Final(&sm3, material);
  MaskWords(material, kKeyBytes, mask);

  std::memcpy(blob.data() + kHeader, text, n);
  CDesContext context = BodyContext(material);
  context.Encrypt(blob.data() + kHeader, static_cast<int>(body));
  blob[2] = static_cast<unsigned char>(body);
  blob[3] = static_cast<unsigned char>(body >> 8);
  MaskWords(blob.data(), size, mask);

  size_t at = static_cast<size_t>(std::snprintf(out, outSize, "[%zu]={", size));
  for (size_t i = 0; i < size; ++i) {
    const bool last = i + 1 == size;
    at += static_cast<size_t>(std::snprintf(out + at, outSize - at, last ? "0X%02X" : "0X%02X,", blob[i]));
    if ((i + 1) % 16 == 0 && !last) at += static_cast<size_t>(std::snprintf(out + at, outSize - at, "\r\n"));
  }
  std::snprintf(out + at, outSize - at, "};");
  return true;
}
