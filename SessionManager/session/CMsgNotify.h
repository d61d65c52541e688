#pragma once
// Tells the host that a session queued an event: each Notify posts the session type to the
// target on the main thread, without waiting, so a session may call it with its locks held.
// The host drains every queued event of that session per message, so later messages may
// find the queue empty.

#include "session/MainThreadPoster.h"
#include "appcore/ISession.h"

#include <functional>

class CMsgNotify : public qor::mobile::IMsgNotify {
 public:
  using Target = std::function<void(int nSessionType)>;

  CMsgNotify(MainThreadPoster poster, Target target, int nSessionType);
  ~CMsgNotify() override;

  void Notify() override;
  int GetSessionType() const { return m_nSessionType; }

 private:
  MainThreadPoster m_poster;
  Target m_target;
  int m_nSessionType;
};
