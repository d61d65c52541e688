#pragma once
// The packed binary quote records that the level-2 converter builds from the SDK's JSON:
// tick list (4655), minute chart (4653), order queue (4671 answers and 112 pushes) and
// snapshot (4680 answers and 111 pushes), in the layouts the quote server sends, plus the
// price-decimals and index tests of their attach blocks. Every buffer is zero-filled first;
// missing keys read as 0 or "", missing elements as 0, and every number is clamped into its
// field, so no JSON text can make a record longer than its head says or a read leave it.
// Stateless; any thread.

#include "foundation/Bytes.h"

#include <cstdint>
#include <string>

class CJsonVariant;

namespace l2records {

using platform::Bytes;

constexpr size_t kAttachSize = 120;
constexpr size_t kSnapshotHead = 99;
constexpr size_t kLevelRow = 20;
constexpr size_t kQueueSize = 242;
constexpr int kPushLevels = 10;

// The request fields a record copies: market at 2, code at 4 (22 bytes, cut at its NUL).
int RequestMarket(const Bytes& request);
std::string RequestCode(const Bytes& request);

// 4655 from the answer's "Data" array and the request; rows in the reverse order of the
// array. The attach block (when the request asks for one) is left 0 for FillAttach.
Bytes BuildTickList(CJsonVariant* pData, const Bytes& request);
// 4653 from the answer's "Data" array and the request; points in array order.
Bytes BuildMinuteChart(CJsonVariant* pData, const Bytes& request);
// Where the attach block of a built tick list or minute chart starts; 0 when it has none.
size_t AttachOffset(int nFuncID, const Bytes& record);

// 4671 from an answer's "Data" (counts from "buy1Num" and "sell1Num", best prices 0).
Bytes BuildQueueFromAnswer(CJsonVariant* pData, int nMarket, const std::string& code);
// 4671 from a push's "Data" and "HQInfo" (counts from the quantity lists, best prices from
// "HQInfo").
Bytes BuildQueueFromPush(CJsonVariant* pData, CJsonVariant* pHQInfo, int nMarket, const std::string& code);

// 4680 from a parsed snapshot object (null or not an object: market and code only) with
// room for nLevels rows; answers round level volumes to the nearest whole, pushes cut them.
Bytes BuildSnapshot(CJsonVariant* pSnap, int nMarket, const std::string& code, int nLevels, bool bRoundVolumes);

// A member of a JSON object as a float or a 32-bit integer (fraction cut off), clamped into
// range; 0 when missing or not a number.
float JsonFloat(CJsonVariant* pObject, const char* lpszKey);
int32_t JsonInt32(CJsonVariant* pObject, const char* lpszKey);

int GetPriceDecimals(int nMarket, const std::string& code);
bool IsIndexCode(const std::string& code, int nMarket);

// Fills the attach block of a built tick list (4655) or minute chart (4653): price decimals
// at 44, the index flag at 45 (1 = index, as the quote server and the maintained data write
// it), and, when a snapshot of the stock is known, its quote fields.
void FillAttach(int nFuncID, Bytes& record, const Bytes* pSnapshot, float fLastAverage);

}  // namespace l2records
