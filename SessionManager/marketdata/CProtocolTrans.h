#pragma once
// Translation between the JSON form of five quote requests (4611 company-data titles, 4612
// company-data text, 4630 information titles, 4631 server file part, 4632 block data) and
// the packed little-endian structures the quote server exchanges for them. Stateless: one
// object may serve any number of threads.
//
// Requests are written field by field; bytes the layout leaves alone keep what the caller's
// buffer held. A text member that is missing or null is sent empty. Answers are checked
// against their length before anything is added to the object: a body too short for its
// fixed fields or for the records its count announces is refused whole, and texts never
// read past their field or the end of the body.

#include "clib/ClibTypes.h"

class CJsonVariant;

class CProtocolTrans {
 public:
  CProtocolTrans() = default;

  // Writes the request of the function into the buffer; its size in bytes, or -1 when the
  // function has no request layout or the buffer is smaller than the layout.
  int JsonToStruct(CJsonVariant* pJson, WORD wFuncID, LPVOID lpBuffer, DWORD dwSize) const;
  // Adds the members of the function's answer to the object; 0, or -1 when the function has
  // no answer layout or the body is too short for what it announces (the object is then
  // left as it was).
  int StructToJson(WORD wFuncID, LPCVOID lpBody, int nLength, CJsonVariant* pJson) const;
};
