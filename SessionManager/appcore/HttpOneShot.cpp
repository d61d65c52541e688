/*
 * Runs one blocking GET or POST on a socket model made for that call alone, and returns the length
 * of the answer text.
 */
#include "appcore/HttpOneShot.h"

#include "net/CPlexSockModel.h"
#include "net/CWebSession.h"
#include "net/CWebSocket.h"

namespace {

constexpr int kTimeout = 10;

int RunOnce(const std::string& strBaseUrl, const std::string& strPath, const char* lpszExtra, const char* lpszBody,
            std::string& strAnswer) {
  CPlexSockModel model(1);
  if (!model.Startup()) return -1;
  {
    // The inner block destroys the client and its session before Shutdown, because the client was
    // given a pointer to the model.
    CWebSocket web(&model, kTimeout, kTimeout, kTimeout);
    CWebSession session;
    // A failed Startup returns before this line, so the caller's old text then stays in place.
    strAnswer.clear();
    if (lpszBody) {
      web.Post(&session, strBaseUrl, strPath, lpszExtra, lpszBody, strAnswer);
    } else {
      web.Get(&session, strBaseUrl, strPath, lpszExtra, strAnswer);
    }
  }
  model.Shutdown();
  return static_cast<int>(strAnswer.size());
}

}  // namespace

int HttpGetText(const std::string& strBaseUrl, const std::string& strPath, const char* lpszExtra,
                std::string& strAnswer) {
  return RunOnce(strBaseUrl, strPath, lpszExtra, nullptr, strAnswer);
}

int HttpPostText(const std::string& strBaseUrl, const std::string& strPath, const char* lpszExtra, const char* lpszBody,
                 std::string& strAnswer) {
  // RunOnce takes a null body as GET, so a null body becomes "" here to remain a POST.
  return RunOnce(strBaseUrl, strPath, lpszExtra, lpszBody ? lpszBody : "", strAnswer);
}
