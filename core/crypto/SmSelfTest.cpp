#include "crypto/SmSelfTest.h"

#include "crypto/Sm3Core.h"
#include "crypto/Sm4Core.h"

#include <cstring>

namespace {

constexpr uint32_t kSm3Abc[8] = {0x66C7F0F4, 0x62EEEDD9, 0xD1F2D46B, 0xDC10E4E2,
                                 0x4167C487, 0x5CF2F7A2, 0x297DA02B, 0x8F4BA8E0};
constexpr uint32_t kSm3Abcd16[8] = {0xDEBE9FF9, 0x2275B8A1, 0x38604889, 0xC18E5A4D,
                                    0x6FDB70E5, 0x387E5765, 0x293DCBA3, 0x9C0C5732};
constexpr uint32_t kSm4Key[4] = {0x01234567, 0x89ABCDEF, 0xFEDCBA98, 0x76543210};
constexpr uint32_t kSm4Once[4] = {0x681EDF34, 0xD206965E, 0x86B3E94F, 0x536E4246};
constexpr uint32_t kSm4Million[4] = {0x595298C7, 0xC6FD271F, 0x0402F804, 0xC33D3F66};
constexpr int kSm4Rounds = 1000000;

bool SameWords(const uint32_t* a, const uint32_t* b, int count) {
  return std::memcmp(a, b, sizeof(uint32_t) * static_cast<size_t>(count)) == 0;
}

}  // namespace

int Sm3SelfTest() {
  uint32_t digest[8];
  Sm3Context ctx;
  Sm3Init(&ctx);
  Sm3Update(&ctx, reinterpret_cast<const unsigned char*>("abc"), 3);
  Sm3FinalWords(&ctx, digest);
  bool bOk = SameWords(digest, kSm3Abc, 8);
  Sm3Init(&ctx);
  for (int i = 0; i < 16; ++i) Sm3Update(&ctx, reinterpret_cast<const unsigned char*>("abcd"), 4);
  Sm3FinalWords(&ctx, digest);
  bOk = bOk && SameWords(digest, kSm3Abcd16, 8);
  return bOk ? 0 : 1;
}

int Sm4SelfTest() {
  uint32_t key[4];
  uint32_t encrypt[32];
  uint32_t decrypt[32];
  Sm4KeySchedule(kSm4Key, true, key, encrypt, decrypt);
  uint32_t block[4];
  std::memcpy(block, kSm4Key, sizeof block);  // the example's plaintext is its key
  Sm4Crypt(block, 16, encrypt);
  bool bOk = SameWords(block, kSm4Once, 4);
  Sm4CryptChecked(block, 16, decrypt);
  bOk = bOk && SameWords(block, kSm4Key, 4);
  for (int i = 0; i < kSm4Rounds; ++i) Sm4Crypt(block, 16, encrypt);
  bOk = bOk && SameWords(block, kSm4Million, 4);
  // Two whole blocks and a ninth word that no block takes.
  uint32_t nine[9] = {kSm4Key[0], kSm4Key[1], kSm4Key[2], kSm4Key[3], 0x12121212,
                      0x34343434, 0x56565656, 0x78787878, 0x12341234};
  uint32_t original[9];
  std::memcpy(original, nine, sizeof nine);
  Sm4Crypt(nine, static_cast<int>(sizeof nine), encrypt);
  bOk = bOk && SameWords(nine, kSm4Once, 4) && nine[8] == original[8];
  Sm4CryptChecked(nine, static_cast<int>(sizeof nine), decrypt);
  bOk = bOk && SameWords(nine, original, 9);
  return bOk ? 0 : 1;
}
