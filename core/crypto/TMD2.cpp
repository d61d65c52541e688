#include "crypto/TMD2.h"

#include <cstring>

namespace {

// The published permutation of 0..255 drawn from the decimal digits of pi.
// clang-format off
constexpr unsigned char kS[256] = {
    41, 46, 67, 201, 162, 216, 124, 1, 61, 54, 84, 161, 236, 240, 6, 19,
    98, 167, 5, 243, 192, 199, 115, 140, 152, 147, 43, 217, 188, 76, 130, 202,
    30, 155, 87, 60, 253, 212, 224, 22, 103, 66, 111, 24, 138, 23, 229, 18,
    190, 78, 196, 214, 218, 158, 222, 73, 160, 251, 245, 142, 187, 47, 238, 122,
    169, 104, 121, 145, 21, 178, 7, 63, 148, 194, 16, 137, 11, 34, 95, 33,
    128, 127, 93, 154, 90, 144, 50, 39, 53, 62, 204, 231, 191, 247, 151, 3,
    255, 25, 48, 179, 72, 165, 181, 209, 215, 94, 146, 42, 172, 86, 170, 198,
    79, 184, 56, 210, 150, 164, 125, 182, 118, 252, 107, 226, 156, 116, 4, 241,
    69, 157, 112, 89, 100, 113, 135, 32, 134, 91, 207, 101, 230, 45, 168, 2,
    27, 96, 37, 173, 174, 176, 185, 246, 28, 70, 97, 105, 52, 64, 126, 15,
    85, 71, 163, 35, 221, 81, 175, 58, 195, 92, 249, 206, 186, 197, 234, 38,
    44, 83, 13, 110, 133, 40, 132, 9, 211, 223, 205, 244, 65, 129, 77, 82,
    106, 220, 55, 200, 108, 193, 171, 250, 36, 225, 123, 8, 12, 189, 177, 74,
    120, 136, 149, 139, 227, 99, 232, 109, 233, 203, 213, 254, 59, 0, 29, 57,
    242, 239, 183, 14, 102, 88, 208, 228, 166, 119, 114, 248, 235, 117, 75, 10,
    49, 68, 80, 180, 143, 237, 31, 26, 219, 153, 141, 51, 159, 17, 131, 20,
};
// clang-format on

constexpr int kState = 0;
constexpr int kBlock = 16;
constexpr int kChecksum = 48;

}  // namespace

TMD2::TMD2() = default;

void TMD2::ProcessBlock() {
  unsigned char* w = m_work;
  for (int i = 0; i < 16; ++i) w[32 + i] = static_cast<unsigned char>(w[kState + i] ^ w[kBlock + i]);
  unsigned char l = w[kChecksum + 15];
  for (int i = 0; i < 16; ++i) {
    w[kChecksum + i] ^= kS[w[kBlock + i] ^ l];
    l = w[kChecksum + i];
  }
  unsigned int t = 0;
  for (unsigned int j = 0; j < 18; ++j) {
    for (int k = 0; k < 48; ++k) {
      w[k] ^= kS[t];
      t = w[k];
    }
    t = (t + j) & 0xFF;
  }
  m_count = 0;
}

void TMD2::Update(const unsigned char* data, unsigned int length) {
  if (data == nullptr) return;
  for (unsigned int i = 0; i < length; ++i) {
    m_work[kBlock + m_count++] = data[i];
    if (m_count == 16) ProcessBlock();
  }
}

void TMD2::Final(unsigned char* digest) {
  const unsigned int pad = 16 - m_count;
  for (unsigned int i = m_count; i < 16; ++i) m_work[kBlock + i] = static_cast<unsigned char>(pad);
  ProcessBlock();
  std::memcpy(m_work + kBlock, m_work + kChecksum, 16);
  ProcessBlock();
  if (digest != nullptr) std::memcpy(digest, m_work + kState, 16);
  std::memset(m_work, 0, sizeof m_work);
  m_count = 0;
}
