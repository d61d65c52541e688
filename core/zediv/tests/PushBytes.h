/*
 * Text, U16, U32 and Block append one field to a buffer the caller passes, and the other builders
 * put such fields together and return a new buffer. The delivery headers are nested: their fields
 * are gathered first and then wrapped by Block, since the length in front is known only once the
 * content is complete. Join sets finished pieces end to end. Integers are little-endian and texts
 * end in a zero byte.
 */
#pragma once
// Push messages as servers send them, built field by field, for the parser tests and the
// fuzz seeds.

#include "foundation/Bytes.h"

#include <cstdint>
#include <string>

namespace pushbytes {

using platform::Bytes;

// The string's own length is used, so a zero byte inside the text is copied too and would look
// like an early end of the field.
inline void Text(Bytes& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
}

inline void U16(Bytes& out, uint16_t v) { platform::ByteWriter(out).u16le(v); }
inline void U32(Bytes& out, uint32_t v) { platform::ByteWriter(out).u32le(v); }

// The 16-bit length counts the block without itself. A block must stay within 65535 bytes, because
// the cast keeps only the low 16 bits while all the bytes are appended.
inline void Block(Bytes& out, const Bytes& block) {
  U16(out, static_cast<uint16_t>(block.size()));
  out.insert(out.end(), block.begin(), block.end());
}

inline Bytes Join(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The 18-field virtual-user record with a few recognisable values.
inline Bytes UserRecord(const std::string& device, const std::string& uid, uint32_t dwServer, uint32_t dwSession) {
  // The order of the appends is the record's layout. Apart from device and uid it takes 88 bytes,
  // their two terminators included, so "dev" and "uid" give 94.
  Bytes out;
  Text(out, device);
  // The runs of one repeated byte are fixed-size fields: they carry neither a length nor a
  // terminator.
  out.insert(out.end(), 16, 0x0A);
  out.insert(out.end(), 6, 0x0B);
  Text(out, "build");
  U16(out, 120);
  U32(out, 0x01000002);
  U16(out, 9);
  out.push_back(3);
  U32(out, 4242);
  Text(out, "org");
  Text(out, uid);
  U32(out, 5);
  Text(out, "name");
  U32(out, 6);
  out.insert(out.end(), 16, 0x0C);
  U32(out, dwServer);
  U32(out, dwSession);
  U32(out, dwSession);
  return out;
}

// Heads.
inline Bytes Head(uint32_t dwType, uint32_t dwOption) {
  Bytes out;
  U32(out, dwType);
  U32(out, dwOption);
  return out;
}

inline Bytes ChainHead(uint32_t dwLink, uint32_t dwType, uint32_t dwOption) {
  Bytes out;
  U32(out, dwLink);
  return Join(out, Head(dwType, dwOption));
}

// Delivery headers. An empty record gives the organisation-user form of the inner block.
inline Bytes RouteHeader(const std::string& ap, const Bytes& userRecord, const std::string& desc,
                         uint32_t dwLevel = 1) {
  // The first inner byte tells the forms apart: 1 for an id and a uid, 0 for a full user record.
  // With an empty record, ap "ap" and desc "d", inner is 15 bytes, route is 3 + 17 + 2 + 4 = 26,
  // and the result is 28 with its length.
  Bytes inner;
  if (userRecord.empty()) {
    inner.push_back(1);
    U32(inner, 77);
    Text(inner, "route-uid");
  } else {
    inner.push_back(0);
    inner.insert(inner.end(), userRecord.begin(), userRecord.end());
  }
  Bytes route;
  Text(route, ap);
  Block(route, inner);
  Text(route, desc);
  U32(route, dwLevel);
  Bytes out;
  Block(out, route);
  return out;
}

inline Bytes RoamHeader(uint32_t dwNode, uint32_t dwSession, const std::string& desc, uint32_t dwLevel = 2) {
  Bytes roam;
  U32(roam, dwNode);
  U32(roam, dwSession);
  U32(roam, 88);
  Text(roam, "roam-uid");
  Text(roam, desc);
  U32(roam, dwLevel);
  Bytes out;
  Block(out, roam);
  return out;
}

inline Bytes ChainHeader(uint8_t bKind, const std::string& desc, uint32_t dwLevel = 3) {
  // Braces make this one byte holding bKind; parentheses would make bKind zero bytes.
  Bytes inner{bKind};
  Bytes chain;
  Block(chain, inner);
  // A nonzero kind carries an id and a uid, and desc and dwLevel are then ignored; kind 0 carries
  // those two instead.
  if (bKind != 0) {
    U32(chain, 99);
    Text(chain, "chain-uid");
  } else {
    Text(chain, desc);
    U32(chain, dwLevel);
  }
  Bytes out;
  Block(out, chain);
  return out;
}

// Payloads.
inline Bytes KickOut(const std::string& ap, const Bytes& address16) {
  Bytes out;
  Text(out, ap);
  // Copied without a length or a check, so the caller must pass exactly 16 bytes, such as
  // IPv4Address returns.
  out.insert(out.end(), address16.begin(), address16.end());
  for (uint8_t i = 1; i <= 8; ++i) out.push_back(i);
  return out;
}

inline Bytes Message(const std::string& text) {
  Bytes out;
  Text(out, text);
  return out;
}

inline Bytes IX(uint8_t bType, uint16_t wId, uint32_t dwOrg, const std::string& data) {
  Bytes out{bType};
  U16(out, wId);
  U32(out, dwOrg);
  // The data has neither length nor terminator, so it extends to the end of the payload, behind 7
  // fixed bytes.
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

inline Bytes FallDown(uint32_t dwId, uint16_t wType, const std::string& name) {
  Bytes out;
  U32(out, dwId);
  U16(out, wType);
  Text(out, name);
  return out;
}

inline Bytes SSManage(uint32_t dwSet, uint32_t dwKeep, uint32_t dwData1, uint32_t dwData2) {
  Bytes out;
  U32(out, dwSet);
  U32(out, dwKeep);
  U32(out, dwData1);
  U32(out, dwData2);
  return out;
}

inline Bytes IPv4Address(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  Bytes out(12, 0);
  out.insert(out.end(), {a, b, c, d});
  return out;
}

}  // namespace pushbytes
