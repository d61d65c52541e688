#pragma once
// Helpers for the container tests: an allocator that refuses on demand and records what it
// gave out, and a capture of the runtime library's check reports.

#include "session/ExAllocator.h"
#include "clib/ClibCompat.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace extest {

class CountingAllocator : public IExAllocator {
 public:
  void* Allocate(size_t nBytes) override {
    sizes.push_back(nBytes);
    if (refuse) return nullptr;
    ++live;
    return std::malloc(nBytes);
  }
  void Free(void* p) override {
    if (p) --live;
    std::free(p);
  }

  bool refuse = false;
  int live = 0;  // blocks given out and not yet back
  std::vector<size_t> sizes;  // every request, refused ones too
};

// Collects the check reports for its lifetime.
class VerifyCapture {
 public:
  VerifyCapture() { clibSetDebugOutputSink(&VerifyCapture::Sink, this); }
  ~VerifyCapture() { clibSetDebugOutputSink(nullptr, nullptr); }
  VerifyCapture(const VerifyCapture&) = delete;
  VerifyCapture& operator=(const VerifyCapture&) = delete;

  bool Saw(const std::string& strExpr) const { return text.find(strExpr) != std::string::npos; }
  std::string text;

 private:
  static void Sink(LPCSTR lpszText, void* pContext) {
    static_cast<VerifyCapture*>(pContext)->text += lpszText ? lpszText : "";
  }
};

}  // namespace extest
