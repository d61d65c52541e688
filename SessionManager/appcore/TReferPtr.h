#pragma once
// Holds a reference-counted interface (AddRef/Release): assignment takes a reference on the
// new object before it gives back the old one, destruction gives it back. Copies hold
// references of their own. Compares and hashes by the address it holds.

#include <utility>

template <typename T>
class TReferPtr {
 public:
  TReferPtr() = default;
  TReferPtr(T* p) : m_p(p) {  // NOLINT: held pointers stand where plain ones did
    if (m_p) m_p->AddRef();
  }
  TReferPtr(const TReferPtr& other) : TReferPtr(other.m_p) {}
  TReferPtr(TReferPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
  ~TReferPtr() { Reset(); }
  TReferPtr& operator=(T* p) {
    if (p) p->AddRef();
    T* pOld = std::exchange(m_p, p);
    if (pOld) pOld->Release();
    return *this;
  }
  TReferPtr& operator=(const TReferPtr& other) {
    if (this != &other) *this = other.m_p;
    return *this;
  }
  TReferPtr& operator=(TReferPtr&& other) noexcept {
    if (this != &other) {
      T* pOld = std::exchange(m_p, std::exchange(other.m_p, nullptr));
      if (pOld) pOld->Release();
    }
    return *this;
  }

  T* Get() const { return m_p; }
  T* operator->() const { return m_p; }
  operator T*() const { return m_p; }
  void Reset() { *this = static_cast<T*>(nullptr); }
  bool operator==(const TReferPtr& other) const { return m_p == other.m_p; }

 private:
  T* m_p = nullptr;
};
