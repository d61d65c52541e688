/*
 * Plays a session for the manager: it owns a client made by the manager's engine, keeps hooks and
 * option names for inspection, and queues the jobs handed to OnJobNotify until PopEvent takes
 * them. Its creation, exit and destruction go to a log shared between sessions, which shows their
 * relative order. The object deletes itself when its last reference is released.
 */
#include "ManagedSessionDouble.h"

#include "zediv/IEngine.h"

#include <algorithm>
#include <cstdarg>

namespace sessiontest {

ManagedSessionDouble::ManagedSessionDouble(CQORSSManager* pManager, std::string strName, std::shared_ptr<EventLog> log)
    : pManager_(pManager), name_(std::move(strName)), log_(std::move(log)) {
  if (qor::zediv::IEngine* pEngine = pManager_->GetEngine()) pClient_ = pEngine->CreateClient("CT_INET", 0);
  log_->Add("created " + name_);
}

ManagedSessionDouble::~ManagedSessionDouble() {
  // Events nobody popped still hold the job reference taken in OnJobNotify. PopEvent passes that
  // reference to its caller along with the event, so popped jobs are not released here.
  for (const auto& event : events_)
    if (event.pIJob) event.pIJob->Release();
  if (pClient_.load()) pClient_.load()->Release();
  log_->Add("destroyed " + name_);
}

qor::zediv::IClient* ManagedSessionDouble::ReplaceClient() {
  qor::zediv::IEngine* pEngine = pManager_->GetEngine();
  return pClient_.exchange(pEngine ? pEngine->CreateClient("CT_INET", 0) : nullptr);
}

SessionMaker ManagedSessionDouble::Maker(const std::shared_ptr<EventLog>& log) {
  // The log is captured by value, so the maker and each session share ownership and the final
  // "destroyed" line always has somewhere to go.
  return [log](CQORSSManager* pManager, LPCSTR lpszName, qor::mobile::IAppCore*) -> IManagedSession* {
    return new ManagedSessionDouble(pManager, lpszName ? lpszName : "", log);
  };
}

int ManagedSessionDouble::SetOpt(LPCSTR lpszKey, ...) {
  std::lock_guard<std::mutex> guard(lock_);
  // Only the option's name is kept; its values are never read.
  options_.emplace_back(lpszKey ? lpszKey : "");
  return 0;
}

std::vector<std::string> ManagedSessionDouble::Options() {
  std::lock_guard<std::mutex> guard(lock_);
  return options_;
}

bool ManagedSessionDouble::Release() {
  if (--refs_ != 0) return false;
  delete this;
  return true;
}

void ManagedSessionDouble::Exit(bool bRelease) {
  log_->Add("exit " + name_ + (bRelease ? " release" : " stay") +
            (pManager_->GetDUZodava() ? " engine up" : " engine down"));
  // Must come before ReleaseSession, after which this object may be gone and no member may be
  // touched.
  state = kSessionStateExiting;
  // Last: the manager may drop the final reference here.
  if (bRelease) pManager_->ReleaseSession(this);
}

void ManagedSessionDouble::AddSessionEventHook(qor::mobile::IEventHook* pIHook) {
  std::lock_guard<std::mutex> guard(lock_);
  if (std::find(hooks_.begin(), hooks_.end(), pIHook) == hooks_.end()) hooks_.push_back(pIHook);
}

void ManagedSessionDouble::RemoveSessionEventHook(qor::mobile::IEventHook* pIHook) {
  std::lock_guard<std::mutex> guard(lock_);
  hooks_.erase(std::remove(hooks_.begin(), hooks_.end(), pIHook), hooks_.end());
}

void ManagedSessionDouble::RemoveAllSessionEventHooks() {
  std::lock_guard<std::mutex> guard(lock_);
  hooks_.clear();
}

std::vector<qor::mobile::IEventHook*> ManagedSessionDouble::Hooks() {
  std::lock_guard<std::mutex> guard(lock_);
  return hooks_;
}

bool ManagedSessionDouble::PopEvent(qor::mobile::SESSIONEVENT* pEvent) {
  std::lock_guard<std::mutex> guard(lock_);
  if (events_.empty()) return false;
  *pEvent = events_.front();
  events_.pop_front();
  return true;
}

void ManagedSessionDouble::OnJobNotify(qor::zediv::IJob* pIJob) {
  pIJob->Set("AddRef");
  {
    std::lock_guard<std::mutex> guard(lock_);
    events_.push_back({qor::mobile::Event_JobAns, this, pIJob});
  }
  // Counted after the push, so a test that sees the new count can already find the event in the
  // queue.
  ++received_;
}

}  // namespace sessiontest
