#pragma once
// The error types, codes and texts (GBK) with which the engine's jobs, peers and codecs
// report a failure of their own, kept in one place so that every job words a failure as
// the others do.

#include "clib/ClibTypes.h"

namespace qor::zediv::joberr {

// Error types: the engine's framework (also how the engine closes a peer), a server's
// answer, the client's own checks.
constexpr DWORD kTypeFramework = 2;
constexpr DWORD kTypeServer = 4;
constexpr DWORD kTypeLocal = 7;

// The code of a peer closed by the engine, and of a job that failed on its own side.
constexpr DWORD kCodeClosed = 6;
constexpr DWORD kCodeFailed = 10003;

// clang-format off
constexpr char kTextNoMemory[] = "\xca\xc2\xce\xf1\xc4\xda\xb4\xe6\xb2\xbb\xd7\xe3\xa1\xa3";  // 事务内存不足。
constexpr char kTextBadPacket[] = "\xca\xfd\xbe\xdd\xb0\xfc\xb8\xf1\xca\xbd\xb4\xed\xa1\xa3";  // 数据包格式错。
constexpr char kTextUnpackFailed[] = "\xca\xfd\xbe\xdd\xbd\xe2\xb0\xfc\xb4\xed\xce\xf3\xa1\xa3";  // 数据解包错误。
constexpr char kTextNotAllowed[] = "\xb2\xbb\xd4\xca\xd0\xed\xb8\xc3\xb2\xd9\xd7\xf7\xa1\xa3";  // 不允许该操作。
constexpr char kTextConnected[] = "\xc1\xac\xbd\xd3\xd2\xd1\xbe\xad\xbd\xa8\xc1\xa2";  // 连接已经建立
constexpr char kTextServerOk[] = "\xb7\xfe\xce\xf1\xc6\xf7\xc1\xac\xbd\xd3\xd5\xfd\xb3\xa3\xa1\xa3";  // 服务器连接正常。
// The two texts of a request too large to send: with 10018 and with 10019.
constexpr char kTextParamsTooLarge[] = "\xb2\xce\xca\xfd\xcc\xab\xb4\xf3\xa1\xa3";  // 参数太大。
constexpr char kTextOptionsTooLarge[] = "\xd1\xa1\xcf\xee\xb2\xce\xca\xfd\xcc\xab\xb4\xf3\xa1\xa3";  // 选项参数太大。
// clang-format on

}  // namespace qor::zediv::joberr
