/*
 * Serves the named option calls of a job from its public members. Both entry points record the
 * name first and then pick the member by comparing strings, and the name alone decides which
 * variadic arguments are read. Small helpers move text and bytes between the argument list and the
 * members. Option calls run under the job's mutex, while the reference count and the live count
 * are atomics.
 */
#include "testdoubles/FakeJob.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace qor::mobile::test {

namespace {

// Counts constructed minus destroyed jobs, so a value that stays above its starting level means
// some reference was not released.
std::atomic<int> g_nLiveJobs{0};

// Reads a buffer and its size, then copies at most size - 1 bytes and ends them with a zero:
// "ABCDE" into a buffer of 4 gives "ABC". A null buffer or a size below 1 writes nothing.
void CopyText(const std::string& text, va_list args) {
  const LPSTR lpszOut = va_arg(args, LPSTR);
  const int nSize = va_arg(args, int);
  if (!lpszOut || nSize <= 0) return;
  const size_t nCopy = std::min(text.size(), static_cast<size_t>(nSize - 1));
  memcpy(lpszOut, text.data(), nCopy);
  lpszOut[nCopy] = 0;
}

// Hands out a pointer into the member itself, not a copy, so it holds only until that member
// changes or the job dies. Empty bytes give null and length 0.
void GiveBytes(const std::string& bytes, va_list args) {
  LPCVOID* ppData = va_arg(args, LPCVOID*);
  int* pnLength = va_arg(args, int*);
  if (ppData) *ppData = bytes.empty() ? nullptr : bytes.data();
  if (pnLength) *pnLength = static_cast<int>(bytes.size());
}

std::string TakeBytes(va_list args) {
  const LPCVOID pData = va_arg(args, LPCVOID);
  const int nLength = va_arg(args, int);
  if (!pData || nLength <= 0) return {};
  return std::string(static_cast<const char*>(pData), static_cast<size_t>(nLength));
}

}  // namespace

FakeJob::FakeJob(std::string clsName, INT64 nJobData, int nJobType)
    : className(std::move(clsName)), jobData(nJobData), jobType(nJobType) {
  ++g_nLiveJobs;
}

FakeJob::~FakeJob() { --g_nLiveJobs; }

int FakeJob::LiveCount() { return g_nLiveJobs.load(); }

// A job starts with one reference, so the creator's release deletes it unless "AddRef" came
// before. The mutex is not taken here, because it is destroyed with the object.
void FakeJob::_release() {
  if (--refs_ == 0) delete this;
}

int FakeJob::_set(LPCSTR lpszName, va_list args) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string key = lpszName ? lpszName : "";
  // Recorded before the name is checked, so names answered with -1 show up as well.
  sets.push_back(key);
  if (key == "AddRef") {
    ++refs_;
  } else if (key == "Name") {
    name = va_arg(args, LPCSTR);
  } else if (key == "ErrInfo") {
    errInfo = va_arg(args, LPCSTR);
  } else if (key == "JobDataString") {
    jobDataString = va_arg(args, LPCSTR);
  } else if (key == "Body") {
    body = TakeBytes(args);
  } else if (key == "PushBody") {
    pushBody = TakeBytes(args);
  } else if (key == "ReqNo") {
    reqNo = va_arg(args, int);
  } else if (key == "Target") {
    target = va_arg(args, int);
  } else if (key == "ErrType") {
    errType = va_arg(args, int);
  } else if (key == "ErrCode") {
    errCode = va_arg(args, int);
  } else if (key == "PushType") {
    pushType = va_arg(args, int);
  } else if (key == "JobType") {
    jobType = va_arg(args, int);
  } else if (key == "UseBridge") {
    useBridge = va_arg(args, int);
  } else if (key == "NoTouch") {
    (void)va_arg(args, int);
  } else if (key == "CmdNo") {
    cmdNo = va_arg(args, int);
  } else if (key == "Option") {
    option = TakeBytes(args);
  } else if (key == "TFSParam") {
    // The arguments have to be read in the order the caller passes them: remote path, local path,
    // then the flag for uploads.
    const LPCSTR lpszRemote = va_arg(args, LPCSTR);
    const LPCSTR lpszLocal = va_arg(args, LPCSTR);
    tfsRemote = lpszRemote ? lpszRemote : "";
    tfsLocal = lpszLocal ? lpszLocal : "";
    // Uploads add the overwrite flag.
    if (className == "CTAJob_TFSUpLoadEx") tfsCover = va_arg(args, int);
  } else if (key == "RateControl") {
    rateControl = va_arg(args, int);
  } else if (key == "TFSParamFlag") {
    tfsParamFlag = va_arg(args, int);
  } else {
    return -1;
  }
  return 0;
}

int FakeJob::_get(LPCSTR lpszName, va_list args) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string key = lpszName ? lpszName : "";
  gets.push_back(key);
  if (key == "ObjClsName") {
    CopyText(className, args);
  } else if (key == "Name") {
    CopyText(name, args);
  } else if (key == "ErrInfo") {
    CopyText(errInfo, args);
  } else if (key == "JobDataString") {
    CopyText(jobDataString, args);
  } else if (key == "Body") {
    GiveBytes(body, args);
  } else if (key == "PushBody") {
    GiveBytes(pushBody, args);
  } else if (key == "JobData") {
    *va_arg(args, INT64*) = jobData;
  } else {
    // Stays null both for a name outside the list and for a null output pointer, so either case
    // answers -1. "UseBridge" and "Option", for example, can be set but not read back.
    int* pnOut = nullptr;
    if (key == "ReqNo" || key == "Target" || key == "ErrType" || key == "ErrCode" || key == "PushType" ||
        key == "JobType" || key == "CmdNo")
      pnOut = va_arg(args, int*);
    if (!pnOut) return -1;
    *pnOut = key == "ReqNo" ? reqNo
        : key == "Target"   ? target
        : key == "ErrType"  ? errType
        : key == "ErrCode"  ? errCode
        : key == "PushType" ? pushType
        : key == "CmdNo"    ? cmdNo
                            : jobType;
  }
  return 0;
}

}  // namespace qor::mobile::test
