#pragma once
// The MOBIX form of the TC calls: a caller's MOBIX request record turned into the call's text
// parameters, and a call's answer data set written back as MOBIX text.
//
// Request: one record of the function's structure (its id as decimal text) read with the
// function type's dictionary; every field of the first line becomes a text parameter, secret
// for the protected ids. Answer: written into a room that starts at 65,535 bytes and doubles
// after every attempt the text does not fit (it must be shorter than the room), up to a
// largest room; nothing is written when it never fits.

#include "clib/ClibTypes.h"

#include <span>
#include <string>

class CIXCommon;
class CTcDict;
class CTcParameterSet;

namespace qor::zediv::mobix {

constexpr DWORD kFirstRoom = 65535;
// Eight doublings (about 16 MiB): an answer above it is refused rather than taking the
// process's memory.
constexpr DWORD kLargestRoom = kFirstRoom << 8;

// The ids whose values go into the parameters as secrets.
bool IsProtectedId(WORD wId);
// False (the parameters as they were) when the body is not a record of that function.
bool ReadRequest(CTcDict& dict, WORD wFuncId, std::span<const BYTE> body, CTcParameterSet& params);
// False when the answer does not fit in the largest room; *pdwRoom is the room it was written
// in (or the last one tried).
bool WriteAnswer(CIXCommon& answer, std::string& out, DWORD dwLargestRoom = kLargestRoom, DWORD* pdwRoom = nullptr);

}  // namespace qor::zediv::mobix
