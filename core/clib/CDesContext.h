#pragma once

#include "clib/DesCore.h"

#include "foundation/Secret.h"

// DES-family context keyed from a key text. Modes: 0 DES, 1 DDES (three passes on 8 bytes),
// 2 D2DES (16-byte blocks), 3 D3DES (24-byte blocks); any other mode behaves as 3. Buffers
// are enciphered in place, each block on its own. Without heap storage; the key and its
// schedules are a secret, wiped when the context goes. Movable, not copyable; one thread at
// a time (Encrypt and Decrypt may rebuild the schedules).
class CDesContext {
 public:
  explicit CDesContext(int mode);  // the default key text
  CDesContext(const unsigned char* key, int length, int mode);  // at most 259 key bytes
  CDesContext(const char* keyText, int mode);

  // A null text takes the null-key text; an empty text stays empty.
  void SetKey(const char* keyText, int mode);

  // FALSE, buffer untouched, when length is not a multiple of BlockSize().
  bool Encrypt(unsigned char* buffer, int length);
  bool Decrypt(unsigned char* buffer, int length);

  int BlockSize() const;
  int Mode() const { return m_mode; }

 private:
  static constexpr int kKeyTextRoom = 260;

  void Clear();
  void KeySchedules(int direction);
  void MakeKey(const char* text, int width);
  void Transform(unsigned char* block) const;
  bool Run(unsigned char* buffer, int length, int direction);

  struct Keys {
    unsigned char key[24];
    DesSchedule schedule1;
    DesSchedule schedule2;
    DesSchedule schedule3;
  };

  int m_mode = 3;
  unsigned short m_direction = 0;
  platform::Secret<Keys> m_keys;
};
