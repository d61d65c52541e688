#pragma once
// What the core asks of its host: folders (each ending in "/"), the executable, the
// terminal information and the channel for messages to the user. Texts stay valid until
// the host changes them; callers copy what they keep.

#include "clib/ClibTypes.h"

namespace qor::mobile {

class IAppInfo {
 public:
  virtual LPCSTR GetAppHomePath() = 0;
  virtual LPCSTR GetDocHomePath() = 0;
  virtual LPCSTR GetSysCfgPath() = 0;
  virtual LPCSTR GetLogPath() = 0;
  virtual LPCSTR GetAppPath() = 0;
  virtual LPCSTR GetTmpPath() = 0;
  virtual LPCSTR GetUserRootPath() = 0;
  virtual LPCSTR GetCachePath() = 0;
  // The whole engine configuration when the host holds it, else "".
  virtual LPCSTR GetZedivCfgText() = 0;
  virtual LPCSTR GetExeName() = 0;
  virtual LPCSTR GetReserved1() = 0;
  virtual LPCSTR GetReserved2() = 0;
  virtual LPCSTR GetMachineInfo() = 0;
  // Posts a message to the host without waiting; 0.
  virtual int NotifyMessage(int nCode, LPCSTR lpszText) = 0;
  virtual ~IAppInfo() = default;
};

}  // namespace qor::mobile
