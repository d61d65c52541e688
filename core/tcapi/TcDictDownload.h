#pragma once
// The dictionary download of a login: the function-type dictionaries 0, 1 and 2, one after
// the other, each in as many pieces as the server sends. The first piece of a dictionary
// fixes its digest and total length; every later piece must repeat them and continue where
// the last one ended, else the download fails with 10017. The buffer never grows past the
// announced total: a piece that would is refused the same way.
//
// No locking: the state belongs to one job.

#include "clib/ClibTypes.h"
#include "tcapi/TcAnswer.h"

#include <vector>

class TcDictDownload {
 public:
  static constexpr BYTE kDone = 6;
  static constexpr DWORD kMismatch = 10017;
  static constexpr const char* kMismatchText = "字典校验错误";

  enum class Step {
    kMore,  // ask for the next piece of the same dictionary
    kInstall,  // the dictionary of GetFuncType() is whole: install it, then Advance
    kNext,  // the server has no new dictionary of this type: Advance
    kFailed,  // the error is set
  };

  BYTE GetFuncType() const { return m_bFuncType; }
  DWORD GetReceived() const { return static_cast<DWORD>(m_abBuffer.size()); }
  const BYTE* GetDigest() const { return m_abDigest; }
  DWORD GetTotal() const { return m_dwTotal; }

  Step Accept(const TC_DICT_PIECE& piece, TC_ANSWER_ERROR* pError);
  const std::vector<BYTE>& GetDictionary() const { return m_abBuffer; }
  // Clears the piece state and moves to the next type (0 to 1, 1 to 2, else done); true
  // while a type remains.
  bool Advance();

 private:
  BYTE m_bFuncType = 0;
  BYTE m_abDigest[16] = {};
  DWORD m_dwTotal = 0;
  std::vector<BYTE> m_abBuffer;
};
