#pragma once
// Holds one reference on an engine job and gives it back when destroyed or given another
// job. Move-only, so a reference is never given back twice; lists of held jobs keep it.

#include "zediv/IObject.h"

#include <utility>

namespace qor::mobile {

class IJobPtr {
 public:
  IJobPtr() = default;
  // Takes over the caller's reference.
  explicit IJobPtr(qor::zediv::IJob* pIJob) : m_pIJob(pIJob) {}
  IJobPtr(IJobPtr&& other) noexcept : m_pIJob(std::exchange(other.m_pIJob, nullptr)) {}
  IJobPtr& operator=(IJobPtr&& other) noexcept {
    if (this != &other) Attach(std::exchange(other.m_pIJob, nullptr));
    return *this;
  }
  IJobPtr(const IJobPtr&) = delete;
  IJobPtr& operator=(const IJobPtr&) = delete;
  virtual ~IJobPtr() { Reset(); }

  qor::zediv::IJob* Get() const { return m_pIJob; }
  qor::zediv::IJob* operator->() const { return m_pIJob; }
  explicit operator bool() const { return m_pIJob != nullptr; }
  // Gives back the held reference and takes over the caller's.
  void Attach(qor::zediv::IJob* pIJob) {
    qor::zediv::IJob* pOld = std::exchange(m_pIJob, pIJob);
    if (pOld) pOld->Release();
  }
  // Hands the reference to the caller.
  qor::zediv::IJob* Detach() { return std::exchange(m_pIJob, nullptr); }
  void Reset() { Attach(nullptr); }

 private:
  qor::zediv::IJob* m_pIJob = nullptr;
};

}  // namespace qor::mobile
