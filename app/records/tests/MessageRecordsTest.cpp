/*
 * Checks the small rules of plain message records: how indexes narrow on construction, what a
 * fresh record holds, and where hasAnswer and widenTo draw their boundaries. Each test builds its
 * own records. Only the widening test depends on call order, since each step starts from the width
 * the last one left.
 */
#include "records/AsyncSendData.h"
#include "records/HqResultData.h"
#include "records/RecvField.h"
#include "records/TagReqHeader.h"

#include <gtest/gtest.h>

#include <limits>

using namespace etrade;

TEST(AsyncSendData, KeepsTheLowSixteenBitsOfBothIndexes) {
    struct Case {
        std::int32_t in;
        std::int16_t kept;
    };
    // The kept value is the input modulo 65536, read as signed: 70000 - 65536 = 4464, while 40000
    // exceeds 32767 and so becomes 40000 - 65536 = -25536.
    for (const Case& c : {Case{70000, 4464}, Case{40000, -25536}, Case{1, 1}, Case{-1, -1}, Case{32767, 32767},
                          Case{32768, -32768}, Case{65536, 0}}) {
        SCOPED_TRACE(c.in);
        AsyncSendData request(c.in, c.in, Bytes{1, 2, 3});
        EXPECT_EQ(request.nobjIndex, c.kept);
        EXPECT_EQ(request.nreqIndex, c.kept);
        EXPECT_FALSE(request.bsended);
        EXPECT_EQ(request.senddata, (Bytes{1, 2, 3}));
    }
}

TEST(MessageRecords, FreshRecordsHaveTheirDefaults) {
    const HqResultData result;
    EXPECT_EQ(result.resultStat, 0);
    EXPECT_EQ(result.receiveLen, 0);
    EXPECT_TRUE(result.resultData.empty());
    EXPECT_FALSE(result.hasAnswer());

    const RecvField field;
    EXPECT_TRUE(field.m_bvisible);
    EXPECT_EQ(field.index, 0);
    EXPECT_EQ(field.m_dwFieldId, 0);
    EXPECT_EQ(field.m_cFieldType, 0);
    EXPECT_EQ(field.nvisibleindex, 0);
    EXPECT_EQ(field.maxwidth, 0);
    EXPECT_TRUE(field.m_sFieldName.empty());
}

TEST(MessageRecords, RequestHeadRecordStartsWithItsFixedValues) {
    const TagReqHeader head;
    EXPECT_EQ(head.info, 12);
    EXPECT_EQ(head.mainID, 1);
    EXPECT_EQ(head.assisID, 1);
    EXPECT_EQ(head.priority, 0);
    EXPECT_EQ(head.packetLen, 10);
    EXPECT_EQ(head.rawLen, 10);
}

TEST(MessageRecords, OnlyAPositiveStatusIsAnAnswer) {
    // Zero is also the default status, so a fresh record counts as unanswered.
    for (std::int32_t stat : {-2, -1, 0, 1, 2}) {
        HqResultData result;
        result.resultStat = stat;
        EXPECT_EQ(result.hasAnswer(), stat > 0) << stat;
    }
}

TEST(RecvField, WidensOnlyToALargerWholeWidth) {
    RecvField field;
    field.widenTo(40.9);
    EXPECT_EQ(field.maxwidth, 40);
    field.widenTo(12.0);
    EXPECT_EQ(field.maxwidth, 40);
    // 40.99 is above 40, but its whole part is not, so nothing changes.
    field.widenTo(40.99);
    EXPECT_EQ(field.maxwidth, 40);
    // Converting NaN, infinity or 1e300 to a built-in integer is undefined in C++, so these must
    // leave the width alone.
    field.widenTo(std::numeric_limits<double>::quiet_NaN());
    field.widenTo(std::numeric_limits<double>::infinity());
    field.widenTo(1e300);
    EXPECT_EQ(field.maxwidth, 40);
    field.widenTo(41.0);
    EXPECT_EQ(field.maxwidth, 41);
}
