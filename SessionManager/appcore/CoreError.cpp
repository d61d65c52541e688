#include "appcore/CoreError.h"

#include <climits>

namespace {

struct CoreErrorRow {
  int nCode;
  LPCSTR lpszText;
};

// clang-format off
constexpr CoreErrorRow kRows[] = {
  {0,     "\xb3\xc9\xb9\xa6"},                                                  // 成功
  {-1,    "\xca\xa7\xb0\xdc"},                                                  // 失败
  {-2,    "\xb5\xc8\xb4\xfd\xcd\xea\xb3\xc9"},                                  // 等待完成
  {-3,    "\xb4\xb4\xbd\xa8\xca\xa7\xb0\xdc"},                                  // 创建失败
  {-4,    "\xbf\xd5\xd6\xb8\xd5\xeb"},                                          // 空指针
  {-5,    "\xce\xde\xb4\xcb\xb4\xed\xce\xf3\xd0\xc5\xcf\xa2"},                  // 无此错误信息
  {-6,    "\xc4\xda\xb4\xe6\xc9\xea\xc7\xeb\xca\xa7\xb0\xdc"},                  // 内存申请失败
  {-11,   "\xc7\xeb\xc7\xf3\xb3\xac\xca\xb1!"},                                 // 请求超时!
  {-12,   "\xb4\xed\xce\xf3\xb5\xc4\xd6\xb8\xd5\xeb!"},                         // 错误的指针!
  {-1001, "Client\xb6\xd4\xcf\xf3\xb4\xb4\xbd\xa8\xca\xa7\xb0\xdc"},            // Client对象创建失败
  {-1002, "\xca\xb5\xc0\xfd\xb4\xb4\xbd\xa8\xca\xa7\xb0\xdc"},                  // 实例创建失败
  {-1003, "\xc6\xf4\xb6\xaf\xca\xa7\xb0\xdc"},                                  // 启动失败
  {-1004, "\xb4\xb4\xbd\xa8JOB\xca\xa7\xb0\xdc"},                               // 创建JOB失败
  {-1005, "\xb4\xb4\xbd\xa8\xc1\xac\xbd\xd3JOB\xca\xa7\xb0\xdc"},               // 创建连接JOB失败
  {-1501, "\xca\xc2\xbc\xfe\xd7\xb4\xcc\xac\xb2\xe9\xd5\xd2\xca\xa7\xb0\xdc"},  // 事件状态查找失败
  {-1502, "\xb7\xb5\xbb\xd8\xd6\xb5\xd7\xb4\xcc\xac\xb2\xe9\xd5\xd2\xca\xa7\xb0\xdc"},  // 返回值状态查找失败
  {-1503, "\xd4\xa4\xd4\xcb\xd0\xd0\xd7\xb4\xcc\xac\xb4\xed\xce\xf3"},          // 预运行状态错误
  {-1504, "\xbb\xa5\xb3\xe2\xd7\xb4\xcc\xac\xd6\xd8\xc8\xeb"},                  // 互斥状态重入
  {-1505, "\xca\xc2\xbc\xfe\xd7\xb4\xcc\xac\xb4\xed\xce\xf3"},                  // 事件状态错误
  {-1506, "\xd5\xfd\xd4\xda\xb5\xc7\xc2\xbd,\xc7\xeb\xc9\xd4\xba\xf3"},         // 正在登陆,请稍后
  {-1507, "\xce\xb4\xb3\xf5\xca\xbc\xbb\xaf"},                                  // 未初始化
  {-1508, "\xd6\xd8\xc1\xac"},                                                  // 重连
  {-1701, "\xbc\xd3\xd4\xd8\xc5\xe4\xd6\xc3\xca\xa7\xb0\xdc"},                  // 加载配置失败
  {-1702, "\xb1\xa3\xb4\xe6\xc5\xe4\xd6\xc3\xca\xa7\xb0\xdc"},                  // 保存配置失败
};
// clang-format on

constexpr int kRowCount = static_cast<int>(sizeof(kRows) / sizeof(kRows[0]));
constexpr int kNoSuchError = 5;

// The row of |nIndex|, or -1; INT_MIN has no positive counterpart.
int RowOf(int nIndex) {
  if (nIndex == INT_MIN) return -1;
  const int nMagnitude = nIndex < 0 ? -nIndex : nIndex;
  return nMagnitude < kRowCount ? nMagnitude : -1;
}

}  // namespace

LPCSTR CoreErrorText(int nIndex) {
  const int nRow = RowOf(nIndex);
  return kRows[nRow < 0 ? kNoSuchError : nRow].lpszText;
}

int CoreErrorCode(int nIndex) {
  const int nRow = RowOf(nIndex);
  if (nRow >= 0) return kRows[nRow].nCode;
  return nIndex == INT_MIN ? nIndex : (nIndex < 0 ? -nIndex : nIndex);
}
