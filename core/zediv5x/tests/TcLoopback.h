#pragma once
// What the 5X tests and the call benchmark share: call answers as the loopback TC server
// sends them, string fields and the call structures 500/501 in a dictionary, and a peer
// connected to a loopback port.

#include "zediv/tests/LoopbackConnect.h"
#include "ix/CIXDict.h"
#include "net/CSkepPeer.h"

#include <atomic>
#include <chrono>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

namespace zediv5xtest {

inline std::string Le32(DWORD v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
  return s;
}

// A call answer body: (for simple calls a leading word,) the return code, the IX length and
// the text.
inline std::string CallBody(const std::string& ix, bool bSimple) {
  return (bSimple ? Le32(0) : std::string()) + Le32(0) + Le32(static_cast<DWORD>(ix.size() + 1)) + ix + '\0';
}

inline std::string Page(int nTotal, const std::vector<std::string>& rows) {
  std::string text = "0|ok|" + std::to_string(nTotal) + "|||\r\n";
  for (const std::string& row : rows) text += row + "\r\n";
  return text;
}

// String fields named "F<id>"; false when the dictionary refused them.
inline bool AddStringFields(CIXDict& dict, std::initializer_list<WORD> ids, WORD wWidth) {
  std::vector<IXFieldInfo> infos;
  for (WORD id : ids) {
    IXFieldInfo info = {};
    info.m_wFieldID = id;
    info.m_cType = QOR_DT_STRING;
    info.m_wWidth = wWidth;
    // 'F' rather than "F": gcc 12 at -O3 takes a literal prefix for an overlapping copy (-Wrestrict).
    IXSetFieldDesc(info, 'F' + std::to_string(id));
    infos.push_back(info);
  }
  return dict.RegisterFieldInfos(infos.data(), static_cast<int>(infos.size()), false);
}

// Request 500 (fields 20, 134 and 1207) and answer 501 (20 and 21).
inline bool AddCallStructs(CIXDict& dict) {
  const WORD request[] = {20, 134, 1207};
  const WORD answer[] = {20, 21};
  return AddStringFields(dict, {20, 21, 134, 1207}, 8) && dict.RegisterStruct(500, request, 3, false) &&
      dict.RegisterStruct(501, answer, 2, false);
}

// Connects the peer to 127.0.0.1:wPort; false when it did not open within five seconds.
inline bool ConnectPeer(CSkepPeer* pPeer, WORD wPort) { return zedivtest::ConnectLoopback(pPeer, wPort); }

}  // namespace zediv5xtest
