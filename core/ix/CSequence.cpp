/*
 * Attaches a nested block to sub, then steps past it.
 */
#include "ix/CSequence.h"

bool CSequence::ReadBlock(CSequence& sub) {
  DWORD n = 0;
  DWORD data = 0;
  if (!PeekBlock(2, n, data)) return false;
  sub.Attach(m_pBuffer + data, n, n);
  m_dwPos = data + n;
  return true;
}
