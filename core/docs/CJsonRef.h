#pragma once

#include "docs/CJsonVariant.h"

#include <utility>

// Owns one reference to a JSON node and gives it back when it goes. The lookups
// (`GetItem`, `GetNext`) and the constructors hand out a reference each; holding it here
// keeps a looked-up member from pinning its tree in the node pool.
class CJsonRef {
 public:
  CJsonRef() = default;
  explicit CJsonRef(CJsonVariant* h) : m_h(h) {}
  ~CJsonRef() { CJsonVariant::Release(m_h); }
  CJsonRef(CJsonRef&& other) noexcept : m_h(std::exchange(other.m_h, nullptr)) {}
  CJsonRef& operator=(CJsonRef&& other) noexcept {
    if (this != &other) {
      CJsonVariant::Release(m_h);
      m_h = std::exchange(other.m_h, nullptr);
    }
    return *this;
  }
  CJsonRef(const CJsonRef&) = delete;
  CJsonRef& operator=(const CJsonRef&) = delete;

  CJsonVariant* get() const { return m_h; }
  explicit operator bool() const { return m_h != nullptr; }
  // Hands the reference to the caller.
  CJsonVariant* release() { return std::exchange(m_h, nullptr); }

 private:
  CJsonVariant* m_h = nullptr;
};

// A member or element looked up with its reference held: the temporary lives to the end of
// the full expression, so `AsStr(JsonItem(h, "Key").get())` reads and gives back in one go.
inline CJsonRef JsonItem(CJsonVariant* h, LPCSTR lpszKey) { return CJsonRef(CJsonVariant::GetItem(h, lpszKey)); }
inline CJsonRef JsonItem(CJsonVariant* h, int nIndex) { return CJsonRef(CJsonVariant::GetItem(h, nIndex)); }
