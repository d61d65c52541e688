#pragma once
// Win32-style basics on POSIX: critical sections, interlocked counters, threads, allocation
// wrappers, clocks, host and user names, dynamic libraries, and the stubs that let the
// portable core keep its vocabulary.

#include "clib/ClibTypes.h"

#include <pthread.h>
#include <signal.h>

// ---- Locks and counters -------------------------------------------------------------

using CRITICAL_SECTION = pthread_mutex_t;
using LPCRITICAL_SECTION = pthread_mutex_t*;

void InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
// Recursive when bRecursive is true, the system's default mutex kind otherwise.
void clibInitCriticalSection(BOOL bRecursive, LPCRITICAL_SECTION lpCriticalSection);
void EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
void LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
int DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection);

// Sequentially consistent; counters wrap in two's complement.
LONG InterlockedCompareExchange(volatile LONG* lpTarget, LONG lExchange, LONG lComparand);
LONG InterlockedExchange(volatile LONG* lpTarget, LONG lValue);
LONG InterlockedExchangeAdd(volatile LONG* lpTarget, LONG lAddend);
LONG InterlockedIncrement(volatile LONG* lpTarget);
LONG InterlockedDecrement(volatile LONG* lpTarget);

// ---- Threads and process --------------------------------------------------------------

using CLIBTHREAD = pthread_t;
using LPCLIB_THREAD_ROUTINE = void* (*)(void*);

// Returns the new thread's handle (also stored in *pThread), or 0 when it cannot start.
CLIBTHREAD clibCreateThread(LPCLIB_THREAD_ROUTINE lpRoutine, void* lpParam, CLIBTHREAD* pThread);
CLIBTHREAD clibCreateThreadEx(void* lpRoutine, void* lpParam, void* pThread);
BOOL clibJoinThread(CLIBTHREAD hThread, void** ppResult);
[[noreturn]] void ExitThread(void* lpResult);
DWORD_PTR GetCurrentThreadId();
BOOL clibThreadHasEnded(CLIBTHREAD hThread);
int CloseHandle(HANDLE hHandle);
[[noreturn]] void clibExitProcess();
using LPCLIB_SIGNAL_HANDLER = void (*)(int);
// Returns the previous handler, SIG_ERR when installing fails, null for signal 0.
LPCLIB_SIGNAL_HANDLER clibSetSignal(int nSignal, LPCLIB_SIGNAL_HANDLER lpHandler);

// ---- Allocation -------------------------------------------------------------------------
// The file and line are the caller's; they are accepted for leak reports and not kept.

void* clibMalloc(size_t nSize, LPCSTR lpszFile, int nLine);
void* clibRealloc(void* lpBlock, size_t nSize, LPCSTR lpszFile, int nLine);
void clibFree(void* lpBlock, LPCSTR lpszFile, int nLine);
LPSTR clibStrdupFileLine(LPCSTR lpszText, LPCSTR lpszFile, int nLine);
void* clibMemAlloc(int nSize);
int clibMemFree(void* lpBlock);
void* clibMemDup(const void* lpSource, int nLength);
LPSTR clibStrDup(LPCSTR lpszText);

// ---- Clocks and time ------------------------------------------------------------------

struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};
using LPSYSTEMTIME = SYSTEMTIME*;

// Milliseconds since 1970-01-01 UTC from the wall clock: the time base of every time-out.
INT64 clibGetCurrentTimeMs();
// 0 when either stamp is 0 or the later stamp lies before the start (a clock step back).
DWORD clibElapsedMs(INT64 nLaterMs, INT64 nStartMs);
DWORD clibClockSeconds();
// n characters of 0-9A-Za-z drawn from the kernel's random source, and a NUL; lpszOut
// holds n + 1 bytes. A negative n writes "".
void clibRandomString(LPSTR lpszOut, int n);
void GetLocalTime(LPSYSTEMTIME lpSystemTime);
BOOL SystemTimeToTime(const SYSTEMTIME* lpSystemTime, INT64* lpTime);
BOOL clibCopyFileTime(const INT64* lpSource, INT64* lpTarget);

// ---- Names, libraries and environment ------------------------------------------------

BOOL GetComputerName(LPSTR lpBuffer, LPDWORD lpnSize);
BOOL GetUserName(LPSTR lpBuffer, LPDWORD lpnSize);
HMODULE LoadLibrary(LPCSTR lpszPath);
void* GetProcAddress(HMODULE hModule, LPCSTR lpszSymbol);
BOOL FreeLibrary(HMODULE hModule);
DWORD GetModuleFileName(HMODULE hModule, LPSTR lpBuffer, DWORD nSize);
HMODULE clibLoadLibraryWithPath(LPCSTR lpszPath);
DWORD GetEnvironmentVariable(LPCSTR lpszName, LPSTR lpBuffer, DWORD nSize);
BOOL SetEnvironmentVariable(LPCSTR lpszName, LPCSTR lpszValue);
DWORD GetLastError();

// Debug output sink of the reporters. It discards by default; a build or a test may route
// it elsewhere with clibSetDebugOutputSink (null restores the default).
using LPCLIB_DEBUG_SINK = void (*)(LPCSTR lpszText, void* lpContext);
void OutputDebugString(LPCSTR lpszText);
void clibSetDebugOutputSink(LPCLIB_DEBUG_SINK lpSink, void* lpContext);

BOOL IsBadReadPtr(const void* lp, UINT_PTR nBytes = 0);
BOOL IsBadWritePtr(void* lp, UINT_PTR nBytes = 0);

// ---- Files ------------------------------------------------------------------------------

// Length of the open file; the file position is left where it was. -1 on error.
INT64 clibFileLength(int fd);

// ---- Text and characters ----------------------------------------------------------------
// Texts are GBK: a byte 0x81-0xFE followed by a non-NUL byte is one two-byte character.
// The case mappings change ASCII letters only and never the trail byte of such a character.

inline bool clibIsLeadByte(BYTE c) { return c >= 0x81 && c <= 0xFE; }
LPSTR CharUpper(LPSTR lpsz);
LPSTR CharLower(LPSTR lpsz);
LPSTR clibSwapCase(LPSTR lpsz);
LPSTR CharNext(LPCSTR lpsz);
int LCMapString(...);
int CoInitializeEx(void* lpReserved, DWORD dwFlags);
void CoUninitialize();
int clibReturnZero();

namespace clib::detail {
// Copies a user name (or "root" for null) as GetUserName does; separated so that the
// fallback can be tested on a machine that has a user name.
BOOL CopyUserName(LPCSTR lpszName, LPSTR lpBuffer, LPDWORD lpnSize);
}  // namespace clib::detail
