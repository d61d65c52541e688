// The level-2 SDK's JSON answers and pushes as the converter reads them. The first byte
// picks the record; the rest is the JSON text of "Data" (a snapshot's "Data" is the text
// itself). Every built record with rows must agree with its head (an empty list is shorter
// than a quote server's answer ever is), and its attach block must fit.
#include "marketdata/HQRecordLayout.h"
#include "marketdata/L2AnswerRecords.h"
#include "docs/CJson.h"
#include "docs/CJsonVariant.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using platform::Bytes;

Bytes Request(uint16_t function, size_t length, uint8_t flagAt, uint8_t flag) {
    Bytes b(length, 0);
    b[0] = static_cast<uint8_t>(function & 0xFF);
    b[1] = static_cast<uint8_t>(function >> 8);
    b[2] = 1;
    const std::string code = "600000";
    for (size_t i = 0; i < code.size(); ++i) b[4 + i] = static_cast<uint8_t>(code[i]);
    b[flagAt] = flag;
    return b;
}

void Check(bool ok) {
    if (!ok) std::abort();
}

void Lists(CJsonVariant* data, uint8_t choice) {
    const Bytes tickReq = Request(4655, 46, 36, choice & 0x10 ? 1 : 0);
    Bytes tick = l2records::BuildTickList(data, tickReq);
    l2records::FillAttach(4655, tick, nullptr, 0);
    const size_t rows = platform::ByteReader(tick).at<uint16_t>(29);
    if (rows > 0) Check(HQAnswerLengthOk(4655, tick));
    const Bytes chartReq = Request(4653, 40, 30, choice & 0x20 ? 1 : 0);
    Bytes chart = l2records::BuildMinuteChart(data, chartReq);
    const Bytes snapshot = l2records::BuildSnapshot(nullptr, 1, "600000", 1, true);
    l2records::FillAttach(4653, chart, &snapshot, 1.0f);
    if (platform::ByteReader(chart).at<uint16_t>(33) > 0) Check(HQAnswerLengthOk(4653, chart));
}

void Queue(CJsonVariant* data, bool push) {
    const Bytes queue = push ? l2records::BuildQueueFromPush(data, data, 1, "600000")
                             : l2records::BuildQueueFromAnswer(data, 1, "600000");
    Check(queue.size() == l2records::kQueueSize && HQQueueRecordOk(queue));
}

void Snapshot(const std::string& text, int levels, bool answer) {
    CJsonVariant* snap = CJson::ParseText(text.c_str(), 936, 936);
    const Bytes b = l2records::BuildSnapshot(snap, 1, "600000", levels, answer);
    CJsonVariant::Release(snap);
    Check(HQSnapshotRecordOk(b));
    Check(b[24] <= levels && b.size() == l2records::kSnapshotHead + l2records::kLevelRow * static_cast<size_t>(levels));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t choice = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (choice % 4) {
    case 0: {
        CJsonVariant* root = CJson::ParseText(text.c_str(), 936, 936);
        Lists(root, choice);
        CJsonVariant::Release(root);
        break;
    }
    case 1:
    case 2: {
        CJsonVariant* root = CJson::ParseText(text.c_str(), 936, 936);
        Queue(root, choice % 4 == 2);
        CJsonVariant::Release(root);
        break;
    }
    default: Snapshot(text, (choice >> 2) % 12, (choice & 0x80) != 0); break;
    }
    return 0;
}
