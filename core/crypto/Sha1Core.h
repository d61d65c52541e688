#pragma once

#include <cstdint>

// SHA-1 building blocks (FIPS 180-1) shared by TSHA and TSHA1.
namespace Sha1Core {

constexpr uint32_t kInit[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};

// One compression of `state` with the sixteen message words already in numeric form.
void Compress(uint32_t state[5], const uint32_t words[16]);

}  // namespace Sha1Core

// Standard SHA-1 of the data into the first 20 bytes of `digest`. Returns digest, or null
// (nothing written) for null data, a room below 20 or a negative length.
unsigned char* Sha1WordArrayDigest(const unsigned char* data, int length, unsigned char* digest, int room);
