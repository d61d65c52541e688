#pragma once
// Splits the combined first-screen answer of one stock (the PageAll answer of request 4679)
// into the body the server would have sent for each first-screen request alone: the quote
// (4650), the masked quote (4651), the minute chart (4653, page type 0), the K-line (4654,
// page type 2), the tick list (4655, page type 0), the bytes of 4668, the 16-byte records of
// 4669 and the multi-day chart (4670, page type 1). Requesters decode these bodies exactly as
// server answers.
//
// The PageAll answer is a 252-byte head (the security descriptor, twelve signed 32-bit
// counts and the multi-day chart's head fields) followed by twelve sections. An answer is
// taken only when it is longer than its head, no count is negative and every section lies
// within it; anything else is an error answer, and nothing is built from it. Stateless.

#include "clib/ClibTypes.h"
#include "foundation/Bytes.h"

#include <cstdint>
#include <span>

class PageAllSplitter {
 public:
  static constexpr size_t kHeadSize = 252;
  static constexpr int kSectionCount = 12;

  // True when the answer carries data the split can use (see above).
  static bool Fits(std::span<const uint8_t> answer);
  // The answer of request nReqNo on a page of that type, from a PageAll answer whose request
  // asked for K-lines of type wLineType; empty when the request has no answer on that page,
  // its section is absent (4668), or the PageAll answer does not fit.
  static platform::Bytes Build(int nReqNo, int nPageType, std::span<const uint8_t> answer, WORD wLineType);
};
