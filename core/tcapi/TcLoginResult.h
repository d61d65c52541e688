#pragma once
// Spreads a login answer into its client once the dictionaries are in place. An answer of
// struct 101 is the login information itself (the client took it with the login answer);
// any other answer carries one nested data set per row, read with the client's dictionary
// of function type 0 and filed by its struct id: 101 the login information, 113 the cache
// fields, 149 the sub-user list, 909, 1123 and any other id as sections of the client's
// session document. Client event 6 tells the owner the login result is in.
//
// Called with the client lock held, as every job step is.

#include "tcapi/TcAnswer.h"
#include "tcapi/TcPeerFacts.h"

class CIXCommon;
class CTcClient;

class TcLoginResult {
 public:
  static constexpr DWORD kUnreadable = 10002;
  static constexpr const char* kUnreadableText = "创建客户校验结果集失败，可能是接口版本不一致。";

  // 2 when the job goes on; 0 with the error it completes with.
  static int Apply(CTcClient& client, CIXCommon& answer, WORD wStructId, const TC_PEER_FACTS& peer, void* pJob,
                   TC_ANSWER_ERROR* pError);

 private:
  static void File(CTcClient& client, CIXCommon& nested, WORD wNestedId, const TC_PEER_FACTS& peer);
};
