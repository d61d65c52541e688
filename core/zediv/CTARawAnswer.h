#pragma once
// The answer of a raw command as its fragments arrive: their data joined in arrival order and,
// while recording is on, the data size of each fragment. Frames are read bounds-checked
// against their own length.

#include "clib/ClibTypes.h"

#include <cstdint>
#include <span>
#include <vector>

namespace qor::zediv {

class CTARawAnswer {
 public:
  // One answer fragment: its mark (the fragment flag, 100 or more on the last) and its body.
  struct Fragment {
    int nMark = 0;
    std::span<const uint8_t> body;
  };
  // The fragment in an unpacked answer frame of the packet family; false when the frame's
  // header or layout does not fit in it.
  static bool ReadFragment(int nFamily, std::span<const uint8_t> frame, Fragment& out);

  void SetRecording(bool bRecording) { m_bRecording = bRecording; }
  bool IsRecording() const { return m_bRecording; }
  void Add(std::span<const uint8_t> body);

  const std::vector<BYTE>& Body() const { return m_body; }
  int FragCount() const { return static_cast<int>(m_sizes.size()); }
  // The size recorded at that place; false (nothing written) when recording is off or the
  // index is outside the list.
  bool FragDataLen(int nIndex, int* pnSize) const;

 private:
  bool m_bRecording = false;
  std::vector<BYTE> m_body;
  std::vector<DWORD> m_sizes;
};

}  // namespace qor::zediv
