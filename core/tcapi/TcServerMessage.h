#pragma once
// Messages a TC server sends without a request (their transaction id matches none): 4300 a
// text for the user, 4302 a pushed call answer, 4305 a body for the owner as it is. Every
// length is bounded by the body: a body too short for its fixed part, or an extension that
// runs past it, is malformed (10014); a pushed answer whose data length is 0, above 65,535
// or past the body is refused with 10010.

#include "clib/ClibTypes.h"

#include <cstdint>
#include <span>
#include <string>

enum : WORD {
  TC_MSG_TEXT = 4300,
  TC_MSG_PUSH = 4302,
  TC_MSG_NOTICE = 4305,
};

// The record the owner receives for message 4300: (0, 1, text).
struct TC_MESSAGE_RECORD {
  DWORD dwKind = 0;
  DWORD dwCount = 1;
  std::string text;
};

struct TC_PUSHED_ANSWER {
  BYTE bFuncType = 0;
  WORD wStructId = 0;  // the function id is one less
  std::span<const uint8_t> data;  // the IX data, inside the body
};

struct TC_MESSAGE_ERROR {
  int nType = 0;
  int nCode = 0;
  std::string text;  // GBK
};

// False (with the error) when the body is malformed; false without error (type 0) when the
// message is not meant for the client (bytes 0-3 not zero).
bool ReadTcTextMessage(std::span<const uint8_t> body, TC_MESSAGE_RECORD* pRecord, TC_MESSAGE_ERROR* pError);
bool ReadTcPushedAnswer(std::span<const uint8_t> body, TC_PUSHED_ANSWER* pAnswer, TC_MESSAGE_ERROR* pError);
