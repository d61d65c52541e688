/*
 * Holds the service's Chinese texts as constants, a few fixed and the others printf-style formats
 * for the caller to fill. The bytes are written as hex escapes, so they do not depend on the
 * encoding of the source or the compiler's character set; the readable form stands beside each.
 * Number, order and type of the placeholders form a contract with the calls that use them, and
 * changing one means changing those calls too.
 */
#pragma once
// The GBK texts of the cloud service: log lines and the notices it posts, kept byte for byte
// as the host and the log readers expect them.

#include "clib/ClibTypes.h"

namespace cloudtext {

// Two bytes per character: six bytes for three characters, so byte lengths and cuts must not be
// taken as character counts.
constexpr LPCSTR kZOZTitle = "\xd7\xd4\xd1\xa1\xb9\xc9";  // 自选股
constexpr LPCSTR kSetParamFail =
    "\xc9\xe8\xd6\xc3\xb2\xce\xca\xfd\xca\xa7\xb0\xdc(Param= %s)";  // 设置参数失败(Param= %s)
constexpr LPCSTR kSetParamOk =
    "\xc9\xe8\xd6\xc3\xb2\xce\xca\xfd\xb3\xc9\xb9\xa6(pParam= %s,Runing=%d)";  // 设置参数成功(pParam= %s,Runing=%d)
// Takes list, map, OnTimeBatchCmp in this order, while kBatchFlag wants OnTimeBatchCmp first. All
// are %d, so swapped values would print without any type mismatch.
constexpr LPCSTR kBatchDone = "\xb1\xbe\xc5\xfa\xb4\xce\xc8\xce\xce\xf1\xd6\xb4\xd0\xd0\xcd\xea\xb3\xc9(list=%d,map=%d,"
                              "OnTimeBatchCmp=%d)";  // 本批次任务执行完成(list=%d,map=%d,OnTimeBatchCmp=%d)
constexpr LPCSTR kTaskBad =
    "\xc8\xce\xce\xf1\xca\xfd\xbe\xdd\xd2\xec\xb3\xa3(list=%d,map=%d)";  // 任务数据异常(list=%d,map=%d)
// Same arguments as kTaskStartFail: one text, then the two counts.
constexpr LPCSTR kTaskStart =
    "\xbf\xaa\xca\xbc\xd6\xb4\xd0\xd0\xc8\xce\xce\xf1(%s)(list=%d,map=%d)";  // 开始执行任务(%s)(list=%d,map=%d)
constexpr LPCSTR kTaskStartFail = "\xbf\xaa\xca\xbc\xd6\xb4\xd0\xd0\xc8\xce\xce\xf1\xd6\xb4\xd0\xd0\xca\xa7\xb0\xdc(%s)"
                                  "(list=%d,map=%d)";  // 开始执行任务执行失败(%s)(list=%d,map=%d)
// %lld needs a 64-bit argument; a narrower one has to be widened in the call, or the values after
// it may be read wrongly.
constexpr LPCSTR kAnswerIn = "\xbd\xd3\xb5\xbd\xd3\xa6\xb4\xf0\xca\xfd\xbe\xdd(dwData=%lld,FuncName=%s,ClsName=%s,list="
                             "%d,map=%d)";  // 接到应答数据(dwData=%lld,FuncName=%s,ClsName=%s,list=%d,map=%d)
// Begins with the same three arguments as kAnswerIn but has no counts.
constexpr LPCSTR kFuncNotFound =
    "\xb9\xa6\xc4\xdc\xce\xb4\xd5\xd2\xb5\xbd(dwData=%lld,FuncName=%s,ClsName=%s)";  // 功能未找到(dwData=%lld,FuncName=%s,ClsName=%s)
constexpr LPCSTR kTaskAnswer =
    "\xbd\xd3\xb5\xbd\xc8\xce\xce\xf1\xd3\xa6\xb4\xf0(Title=%s,strKey=%s,Data=%s)";  // 接到任务应答(Title=%s,strKey=%s,Data=%s)
// The number stands between texts: two %s, then %d, then %s.
constexpr LPCSTR kUploadFail =
    "\xb0\xe5\xbf\xe9(%s)\xcd\xac\xb2\xbd\xca\xa7\xb0\xdc(%s)(FailTimes=%d)[Data=%s]";  // 板块(%s)同步失败(%s)(FailTimes=%d)[Data=%s]
constexpr LPCSTR kBatchState = "\xc9\xe8\xd6\xc3\xc5\xfa\xb4\xce\xd7\xb4\xcc\xac(%d)";  // 设置批次状态(%d)
constexpr LPCSTR kTaskDoneTitle =
    "\xc8\xce\xce\xf1(%s)\xcd\xea\xb3\xc9(Title=%s,m_strUpAllLastTitle=%s)";  // 任务(%s)完成(Title=%s,m_strUpAllLastTitle=%s)
constexpr LPCSTR kTaskDoneList =
    "\xc8\xce\xce\xf1(%s)\xcd\xea\xb3\xc9(list=%d,map=%d)";  // 任务(%s)完成(list=%d,map=%d)
// Without placeholders, so it can be used as it stands, like kAutoZoz and kBatchBusy.
constexpr LPCSTR kUpAllDone = "\xb0\xe5\xbf\xe9\xcd\xac\xb2\xbd\xcd\xea\xb3\xc9";  // 板块同步完成
constexpr LPCSTR kTimerStart =
    "\xc6\xf4\xb6\xaf\xd7\xd4\xb6\xaf\xcd\xac\xb2\xbd\xb6\xa8\xca\xb1\xc6\xf7(ID=%d)";  // 启动自动同步定时器(ID=%d)
constexpr LPCSTR kTimerStop =
    "\xb9\xd8\xb1\xd5\xd7\xd4\xb6\xaf\xcd\xac\xb2\xbd\xb6\xa8\xca\xb1\xc6\xf7(ID=%d)";  // 关闭自动同步定时器(ID=%d)
// The varying data goes in as the %s argument and not as the format, so a percent sign inside it
// is printed as it is.
constexpr LPCSTR kPushIn =
    "\xbd\xd3\xca\xd5\xb5\xbd\xd4\xc6\xb8\xfc\xd0\xc2\xcd\xc6\xca\xfd\xbe\xdd(%s)";  // 接收到云更新推数据(%s)
constexpr LPCSTR kPushEcho =
    "\xcd\xc6\xcb\xcd\xd0\xc5\xba\xc5\xce\xaa\xb5\xb1\xc7\xb0\xd5\xfd\xd4\xda\xc9\xcf\xb4\xab\xb5\xc4\xca\xfd\xbe\xdd,"
    "\xba\xf6\xc2\xd4\xca\xfd\xbe\xdd(Key=%s)";  // 推送信号为当前正在上传的数据,忽略数据(Key=%s)
// One text followed by four numbers, Change, Sync, SyncFailTimes and DelFlag.
constexpr LPCSTR kTimerItem =
    "\xb6\xa8\xca\xb1\xc6\xf7\xba\xf3\xcd\xac\xb2\xbd\xca\xfd\xbe\xdd(Title=%s;Change= %d; "
    "Sync=%d;SyncFailTimes=%d;DelFlag=%d)";  // 定时器后同步数据(Title=%s;Change= %d; Sync=%d;SyncFailTimes=%d;DelFlag=%d)
constexpr LPCSTR kReupIndicator =
    "\xd6\xd8\xd0\xc2\xc9\xcf\xb4\xab\xd6\xb8\xb1\xea[%s]\xc8\xce\xce\xf1";  // 重新上传指标[%s]任务
constexpr LPCSTR kAutoZoz = "\xd7\xd4\xb6\xaf\xcd\xac\xb2\xbd\xcc\xed\xbc\xd3\xd7\xd4\xd1\xa1\xb9\xc9\xcd\xac\xb2\xbd"
                            "\xc8\xce\xce\xf1";  // 自动同步添加自选股同步任务
constexpr LPCSTR kAutoAdd =
    "\xd7\xd4\xb6\xaf\xcd\xac\xb2\xbd\xcc\xed\xbc\xd3[%s]\xc8\xce\xce\xf1";  // 自动同步添加[%s]任务
constexpr LPCSTR kRedelete =
    "\xd6\xd8\xd0\xc2\xd6\xb4\xd0\xd0\xc9\xbe\xb3\xfd[%s]\xc8\xce\xce\xf1";  // 重新执行删除[%s]任务
// A bool may be passed for %d, since it is promoted to int in a variadic call.
constexpr LPCSTR kNoPending = "\xc5\xd0\xb6\xa8\xd0\xde\xb8\xc4\xca\xfd\xbe\xdd\xd2\xd1\xbe\xad\xbf\xaa\xca\xbc\xcd\xac"
                              "\xb2\xbd(m_bLocalChange =%d)";  // 判定修改数据已经开始同步(m_bLocalChange =%d)
constexpr LPCSTR kBatchFlag = "\xc9\xe8\xd6\xc3\xc5\xfa\xb4\xce\xcd\xac\xb2\xbd\xb1\xea\xd6\xbe(OnTimeBatchCmp=%d,list="
                              "%d,map=%d)";  // 设置批次同步标志(OnTimeBatchCmp=%d,list=%d,map=%d)

constexpr LPCSTR kJustDownloaded =
    "\xb8\xd5\xcf\xc2\xd4\xd8\xcd\xea\xb3\xc9,\xba\xf6\xc2\xd4\xd0\xde\xb8\xc4\xcf\xfb\xcf\xa2("
    "GroupName= %s)";  // 刚下载完成,忽略修改消息(GroupName= %s)
// kSetStatus, kDropPending and kKeepPending take the same five arguments in the same order: key,
// group name, Change, Sync, file name.
constexpr LPCSTR kSetStatus =
    "\xc9\xe8\xd6\xc3\xcd\xac\xb2\xbd\xd7\xb4\xcc\xac,(strKey=%s,GroupName= "
    "%s,Change=%d,Sync=%d,FileName=%s)";  // 设置同步状态,(strKey=%s,GroupName= %s,Change=%d,Sync=%d,FileName=%s)
constexpr LPCSTR kDropPending =
    "\xc9\xe8\xd6\xc3\xcd\xac\xb2\xbd\xd7\xb4\xcc\xac,\xb3\xfd\xc8\xa5\xd4\xdd\xb4\xe6\xb1\xea\xd6\xbe(strKey=%s,"
    "GroupName= %s,Change=%d,Sync=%d,FileName=%s)";  // 设置同步状态,除去暂存标志(strKey=%s,GroupName= %s,Change=%d,Sync=%d,FileName=%s)
constexpr LPCSTR kKeepPending =
    "\xc9\xe8\xd6\xc3\xcd\xac\xb2\xbd\xd7\xb4\xcc\xac,"
    "\xcd\xac\xb2\xbd\xc6\xda\xbc\xe4\xd7\xb4\xcc\xac\xb8\xc4\xb1\xe4,\xc9\xe8\xd6\xc3\xb1\xea\xd6\xbe(strKey=%s,"
    "GroupName= %s,Change=%d,Sync=%d,FileName=%s)";  // 设置同步状态,同步期间状态改变,设置标志(strKey=%s,GroupName= %s,Change=%d,Sync=%d,FileName=%s)
constexpr LPCSTR kBatchBusy = "\xc9\xcf\xb4\xce\xcd\xac\xb2\xbd\xce\xb4\xcd\xea\xb3\xc9,"
                              "\xbd\xfb\xd6\xb9\xd6\xd8\xb8\xb4\xcd\xac\xb2\xbd!";  // 上次同步未完成,禁止重复同步!
// The literal is split before "BeforGroup" because B is a hex digit: joined, it would be read as
// part of the escape \xbd. Keep the split when editing.
constexpr LPCSTR kBeforGroup = "DownAllData \xcd\xac\xb2\xbd"
                               "BeforGroup=%s";  // DownAllData 同步BeforGroup=%s
constexpr LPCSTR kFirstRetry =
    "\xb3\xf5\xca\xbc\xcd\xac\xb2\xbd\xca\xa7\xb0\xdc,\xd6\xd8\xca\xd4(Times = %d)";  // 初始同步失败,重试(Times = %d)
// Split before the "3" for the same reason, as "\xd43" would be one escape too large for a char.
// That 3 is fixed text; only the Times value is filled in, so a different retry limit needs a
// different text.
constexpr LPCSTR kFirstGiveUp =
    "\xc8\xe7\xb9\xfb\xd6\xd8\xca\xd4"
    "3\xb4\xce\xbb\xb9\xce\xb4\xcd\xea\xb3\xc9,\xd4\xf2\xb7\xc5\xc6\xfa\xb3\xf5\xb4\xce\xcd\xac\xb2\xbd("
    "Times = %d)";  // 如果重试3次还未完成,则放弃初次同步(Times = %d)
// No key here, so the arguments of kSetStatus do not fit. No split is needed before "PC", as P is
// not a hex digit.
constexpr LPCSTR kSetStatusPC =
    "\xc9\xe8\xd6\xc3\xcd\xac\xb2\xbd\xd7\xb4\xcc\xacPC,(GroupName= "
    "%s,Change=%d,Sync=%d,FileName=%s)";  // 设置同步状态PC,(GroupName= %s,Change=%d,Sync=%d,FileName=%s)
constexpr LPCSTR kDropItemCache =
    "\xc9\xbe\xb3\xfd\xca\xfd\xbe\xdd(%s)\xcf\xe0\xb9\xd8\xbb\xba\xb4\xe6";  // 删除数据(%s)相关缓存

}  // namespace cloudtext
