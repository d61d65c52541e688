#include "crypto/THashRender.h"

#include "crypto/TMD2.h"
#include "crypto/TMD5.h"
#include "crypto/TSHA.h"
#include "crypto/TSHA2.h"
#include "crypto/TSHA4.h"
#include "crypto/TSM3.h"

namespace {

constexpr const char* kHashNames[] = {"MD2 Hash算法",       "MD5 Hash算法",     "SHA Hash算法",
                                      "SHA1(160) Hash算法", "SHA-224 Hash算法", "SHA-256 Hash算法",
                                      "SHA-384 Hash算法",   "SHA-512 Hash算法", "SM3 Hash算法"};
constexpr const char* kOtherHashName = "其它加密算法";
constexpr int kLastHashId = 8;

std::unique_ptr<THashModule> MakeHash(int id) {
  switch (id) {
  case 0: return std::make_unique<TMD2>();
  case 1: return std::make_unique<TMD5>();
  case 2: return std::make_unique<TSHA>();
  case 3: return std::make_unique<TSHA1>();
  case 4: return std::make_unique<TSHA2>(true);
  case 5: return std::make_unique<TSHA2>(false);
  case 6: return std::make_unique<TSHA4>(true);
  case 7: return std::make_unique<TSHA4>(false);
  case 8: return std::make_unique<TSM3>();
  default: return nullptr;
  }
}

}  // namespace

bool THashRender::Create(int id) {
  m_hash.reset();
  m_id = id;
  m_hash = MakeHash(id);
  return m_hash != nullptr;
}

bool THashRender::Ready() const { return m_id >= 0 && m_id <= kLastHashId && m_hash != nullptr; }

bool THashRender::Update(const unsigned char* data, unsigned int length) {
  if (!Ready()) return false;
  m_hash->Update(data, length);
  return true;
}

bool THashRender::Final(unsigned char* digest) {
  if (!Ready()) return false;
  m_hash->Final(digest);
  return true;
}

int THashRender::DigestSize() const { return Ready() ? static_cast<int>(m_hash->DigestSize()) : 0; }

const char* THashRender::NameOf(int id) { return id >= 0 && id <= kLastHashId ? kHashNames[id] : kOtherHashName; }

const char* THashRender::GetName() const { return NameOf(m_id); }
