#pragma once

#include "crypto/TAlgoBase.h"

#include <memory>

// Picks a digest by numeric id (0 MD2, 1 MD5 variant, 2 SHA variant, 3 SHA-1, 4 SHA-224,
// 5 SHA-256, 6 SHA-384, 7 SHA-512, 8 SM3). Ids 0 to 2 accumulate until Final; ids 3 to 8
// digest the data of the last Update alone. One thread at a time.
class THashRender {
 public:
  THashRender() = default;
  virtual ~THashRender() = default;
  THashRender(const THashRender&) = delete;
  THashRender& operator=(const THashRender&) = delete;

  // Stores the id whatever it is; FALSE (and no object) for an id outside 0..8.
  bool Create(int id);
  bool Update(const unsigned char* data, unsigned int length);
  // Writes DigestSize() bytes.
  bool Final(unsigned char* digest);
  int DigestSize() const;
  int GetAlgorithm() const { return m_id; }
  // UTF-8 name of the stored id ("其它加密算法" outside the table).
  const char* GetName() const;
  static const char* NameOf(int id);

 private:
  bool Ready() const;

  int m_id = 0;
  std::unique_ptr<THashModule> m_hash;
};
