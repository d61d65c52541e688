#include "clib/ClibCompat.h"

#include <cstdlib>
#include <cstring>

CLIBTHREAD clibCreateThread(LPCLIB_THREAD_ROUTINE lpRoutine, void* lpParam, CLIBTHREAD* pThread) {
  pthread_t thread{};
  if (pthread_create(&thread, nullptr, lpRoutine, lpParam) != 0) return 0;
  if (pThread) *pThread = thread;
  return thread;
}

CLIBTHREAD clibCreateThreadEx(void* lpRoutine, void* lpParam, void* pThread) {
  return clibCreateThread(reinterpret_cast<LPCLIB_THREAD_ROUTINE>(lpRoutine), lpParam,
                          static_cast<CLIBTHREAD*>(pThread));
}

BOOL clibJoinThread(CLIBTHREAD hThread, void** ppResult) {
  void* result = nullptr;
  if (pthread_join(hThread, &result) != 0) return FALSE;
  if (ppResult) *ppResult = result;
  return TRUE;
}

void ExitThread(void* lpResult) { pthread_exit(lpResult); }

DWORD_PTR GetCurrentThreadId() { return static_cast<DWORD_PTR>(pthread_self()); }

BOOL clibThreadHasEnded(CLIBTHREAD) { return FALSE; }

int CloseHandle(HANDLE) { return 0; }

void clibExitProcess() { std::exit(0); }  // NOLINT(concurrency-mt-unsafe): ending the process is its purpose

LPCLIB_SIGNAL_HANDLER clibSetSignal(int nSignal, LPCLIB_SIGNAL_HANDLER lpHandler) {
  if (nSignal == 0) return nullptr;
  struct sigaction action;
  struct sigaction previous;
  std::memset(&action, 0, sizeof(action));
  std::memset(&previous, 0, sizeof(previous));
  action.sa_handler = lpHandler;
  sigemptyset(&action.sa_mask);
  // An alarm must interrupt a blocking call; everything else restarts it.
  if (nSignal != SIGALRM) action.sa_flags |= SA_RESTART;
  if (sigaction(nSignal, &action, &previous) != 0) return SIG_ERR;
  return previous.sa_handler;
}
