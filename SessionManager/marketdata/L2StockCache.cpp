/*
 * Merges SDK snapshot fields into the quote server's answers by fixed offsets, and keeps the
 * references of waiting jobs balanced. The single-quote answer is both a target of one merge and a
 * source for the other. Nothing here locks.
 */
#include "marketdata/L2StockCache.h"

#include "marketdata/HQRecordFields.h"
#include "marketdata/L2AnswerRecords.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>

using platform::Bytes;

namespace {

constexpr size_t kSnapshotLevels = 99;
constexpr size_t kLevelRow = 20;
constexpr size_t kMaskedValues = 94;

// Snapshot fields and where the single-quote answer keeps them.
struct FieldCopy {
  size_t to;
  size_t from;
  size_t width;
};
// Each entry is {offset in the answer, offset in the snapshot, bytes}; the first moves the four
// prices at 43 in one piece.
constexpr FieldCopy kSingleFields[] = {{108, 43, 16}, {124, 59, 4}, {128, 63, 4}, {132, 67, 4}, {136, 75, 4},
                                       {148, 87, 1},  {149, 88, 1}, {150, 71, 4}, {162, 83, 4}, {170, 79, 4}};

// Mask bits of a multi-quote answer and their source: the snapshot or the single-quote answer.
struct MaskedField {
  int bit;
  bool fromSnapshot;
  size_t from;
};
constexpr MaskedField kMaskedFields[] = {{0, true, 43},   {2, true, 51},   {3, true, 55},    {4, true, 59},
                                         {5, true, 67},   {6, false, 182}, {7, true, 75},    {8, false, 140},
                                         {9, false, 144}, {20, true, 35},  {27, false, 186}, {29, false, 258}};

// Gives back the references Park took, then empties the list so that none is released twice.
void ReleaseAll(std::vector<L2StockCache::Waiting>& wait) {
  for (auto& w : wait) {
    w.pIJob->Release();
    if (w.pISession) w.pISession->Release();
  }
  wait.clear();
}

}  // namespace

L2StockCache::L2StockCache(std::string code, int nMarket, bool bSnapshotPending)
    : m_bSnapshotPending(bSnapshotPending), m_strCode(std::move(code)), m_nMarket(nMarket) {}

L2StockCache::~L2StockCache() {
  ReleaseAll(m_arrSingleWait);
  ReleaseAll(m_arrMultiWait);
}

// Any function but 4651 gets the single-quote fields. The members are references, so writing
// through the result changes the cache itself.
L2StockCache::Side L2StockCache::Of(int nFuncID) {
  if (nFuncID == 4651) return {m_bufMultiAns, m_arrMultiWait, m_tMultiAns, m_bMultiBusy};
  return {m_bufSingleAns, m_arrSingleWait, m_tSingleAns, m_bSingleBusy};
}

// Whoever removes an entry takes over both references; entries still parked are released by the
// destructor.
void L2StockCache::Park(std::vector<Waiting>& wait, qor::zediv::IJob* pIJob, qor::mobile::ISession* pISession) {
  pIJob->Set("AddRef");
  if (pISession) pISession->AddRef();
  wait.push_back({pIJob, pISession});
}

void L2StockCache::MergeSnapshotToSingleAns(Bytes& ans, const Bytes& snapshot, CJsonVariant* pStats) {
  if (ans.empty() || snapshot.empty()) return;
  // The quote fields are merged only when the answer's first byte marks its quote block as
  // present; the levels below do not depend on it.
  if (ans[0] == 1) {
    for (const FieldCopy& f : kSingleFields) hqfields::CopyBytes(ans, f.to, snapshot, f.from, f.width);
    hqfields::Put<float>(ans, 194, l2records::JsonFloat(pStats, "averageBuyPrice"));
    hqfields::Put<float>(ans, 198, l2records::JsonFloat(pStats, "averageSellPrice"));
    hqfields::Put<int32_t>(ans, 202, l2records::JsonInt32(pStats, "totalBuyVolume"));
    hqfields::Put<int32_t>(ans, 206, l2records::JsonInt32(pStats, "totalSellVolume"));
  }
  // NOLINTNEXTLINE(bugprone-signed-char-misuse): a signed level count; one below 1 merges nothing
  const int nAnsLevels = static_cast<int8_t>(ans.size() > 5 ? ans[5] : 0);
  const bool bSnapLevels = snapshot.size() > 24 && snapshot[24] != 0;
  if (nAnsLevels <= 0 || !bSnapLevels || snapshot.size() < kSnapshotLevels) return;
  // The levels are the tail of the answer: with 5 of them, its last 100 bytes.
  const size_t area = kLevelRow * static_cast<size_t>(nAnsLevels);
  if (ans.size() < area) return;
  // Rows the snapshot holds but did not fill would blank levels the server sent.
  const size_t held = std::min<size_t>(snapshot[24], (snapshot.size() - kSnapshotLevels) / kLevelRow);
  // If the answer has 10 levels and the snapshot filled 5, the first 5 rows are replaced and the
  // others keep the server's values.
  const size_t rows = std::min<size_t>(static_cast<size_t>(nAnsLevels), held);
  hqfields::CopyBytes(ans, ans.size() - area, snapshot, kSnapshotLevels, rows * kLevelRow);
}

void L2StockCache::MergeSnapshotToMultiAns(Bytes& ans, const Bytes& snapshot, const Bytes& single) {
  if (ans.empty() || snapshot.empty() || single.empty() || single[0] != 1) return;
  const uint32_t mask = platform::ByteReader(ans).at<uint32_t>(0);
  const bool bExtended = single.size() > 1 && single[1] == 1;
  for (const MaskedField& f : kMaskedFields) {
    const uint32_t bit = 1u << f.bit;
    if ((mask & bit) == 0 || (f.bit == 29 && !bExtended)) continue;
    // Values are packed in bit order with no gaps for clear bits. With bits 0, 2 and 4 set, bit 4
    // has two set bits below it, so its value is at 94 + 8 = 102.
    const size_t at = kMaskedValues + 4 * static_cast<size_t>(std::popcount(mask & (bit - 1)));
    hqfields::CopyBytes(ans, at, f.fromSnapshot ? snapshot : single, f.from, 4);
  }
}
