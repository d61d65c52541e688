#include "crypto/TAlgoBase.h"

void THashModule::CalculateDigest(unsigned char* digest, const unsigned char* data, unsigned int length) {
  Update(data, length);
  Final(digest);
}
