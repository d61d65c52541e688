#pragma once
// The GBK texts of the behaviour log service: its log lines, kept byte for byte as the log
// readers expect them.

#include "clib/ClibTypes.h"

namespace behaviortext {

constexpr LPCSTR kSQLiteFailed = "SQLite\xb2\xd9\xd7\xf7\xd2\xec\xb3\xa3(%s,%d)";  // SQLite操作异常(%s,%d)
constexpr LPCSTR kAddedPugCount = "\xcc\xed\xbc\xd3pug_count\xd7\xd6\xb6\xce\xb3\xc9\xb9\xa6";  // 添加pug_count字段成功
constexpr LPCSTR kAddedPageName = "\xcc\xed\xbc\xd3page_name\xd7\xd6\xb6\xce\xb3\xc9\xb9\xa6";  // 添加page_name字段成功
constexpr LPCSTR kAddedOperType = "\xcc\xed\xbc\xd3oper_type\xd7\xd6\xb6\xce\xb3\xc9\xb9\xa6";  // 添加oper_type字段成功
constexpr LPCSTR kNoSuchKey = "\xb2\xbb\xb4\xe6\xd4\xdakey=%s";  // 不存在key=%s
constexpr LPCSTR kSyncData = "\xcd\xac\xb2\xbd\xca\xfd\xbe\xdd=%s";  // 同步数据=%s
constexpr LPCSTR kZipFailed =
    "\xca\xfd\xbe\xdd\xd1\xb9\xcb\xf5\xca\xa7\xb0\xdc,"
    "\xd0\xd0\xce\xaa\xca\xfd\xbe\xdd\xcd\xac\xb2\xbd\xca\xa7\xb0\xdc";  // 数据压缩失败,行为数据同步失败
constexpr LPCSTR kDeletedSynced =
    "\xc9\xbe\xb3\xfd\xcd\xac\xb2\xbd\xcd\xea\xb3\xc9\xca\xfd\xbe\xdd(op_index_start=%d,op_index_end=%d,nChangeItem=%"
    "d)";  // 删除同步完成数据(op_index_start=%d,op_index_end=%d,nChangeItem=%d)
constexpr LPCSTR kStopCounting =
    "\xc9\xbe\xb3\xfd\xc0\xfa\xca\xb7\xcd\xac\xb2\xbd\xca\xfd\xbe\xdd\xca\xa7\xb0\xdc,"
    "\xcd\xa3\xd6\xb9\xca\xfd\xbe\xdd\xcd\xb3\xbc\xc6";  // 删除历史同步数据失败,停止数据统计

}  // namespace behaviortext
