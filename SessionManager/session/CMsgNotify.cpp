#include "session/CMsgNotify.h"

#include <utility>

CMsgNotify::CMsgNotify(MainThreadPoster poster, Target target, int nSessionType)
    : m_poster(std::move(poster)), m_target(std::move(target)), m_nSessionType(nSessionType) {}

CMsgNotify::~CMsgNotify() = default;

void CMsgNotify::Notify() {
  if (!m_poster || !m_target) return;
  // The call carries its own copy of the target: the notify object may be deleted (its
  // session closed) before the main thread runs it.
  m_poster([target = m_target, nType = m_nSessionType] { target(nType); });
}
