#pragma once
// A data hub logged in to nothing: the trade connection is a recorder of the packets the
// builders hand over, the login record and client state are filled as after a login of
// the demo account, and the wall clock stands at noon of the test day in the local zone: no
// instant is one date in every zone (UTC-12 to UTC+14 spans 26 hours), and the requests date
// themselves in the local zone.

#include "quote/EGetData.h"

#include "foundation/MainLoop.h"
#include "foundation/ResourceLocator.h"
#include "testsupport/TempHome.h"
#include "tradewire/TradeBodyCodec.h"
#include "tradewire/TradeExtendHead.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tradehubtest {

using namespace etrade;

struct RecordingTrade : TradeConnection {
    struct Sent {
        Bytes packet;
        std::int16_t objIndex = 0;
        std::int16_t reqIndex = 0;
    };
    std::vector<Sent> sent;
    bool AsyncSendData(const Bytes& packet, std::int32_t, std::int16_t objIndex, std::int16_t reqIndex) override {
        sent.push_back({packet, objIndex, reqIndex});
        return true;
    }
};

// 2026-03-18 12:00 local time.
inline std::chrono::system_clock::time_point noonOfTestDay() {
    std::tm noon{};
    noon.tm_year = 2026 - 1900;
    noon.tm_mon = 3 - 1;
    noon.tm_mday = 18;
    noon.tm_hour = 12;
    noon.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&noon));
}

class TradeHubTest : public ::testing::Test {
protected:
    static constexpr std::int16_t kWin = 7;
    static constexpr std::uint64_t kSession = 77;
    // The common prefix, and the same without the account type.
    const std::string P = "FUNCTYPE=0&BranchID=1&MAC=001122334455&F120=10000001&F134=135790&F125=8&F121=10000001&";
    const std::string P0 = "FUNCTYPE=0&BranchID=1&MAC=001122334455&F120=10000001&F134=135790&F121=10000001&";

    void SetUp() override {
        platform::ResourceLocator::setRoot(ETRADE_TEST_DATA_DIR);
        trade.m_macsstr = "001122334455";
        hub = std::make_unique<EGetData>(nullptr, &trade, loop, clock);
        hub->InitClientInfo();
        hub->inputSave.branchId = "1";
        hub->inputSave.accout = "10000001";
        hub->inputSave.accoutType = 8;
        hub->inputSave.wtfs = "7";
        hub->inputSave.gddm = "A123456789";
        hub->inputSave.yhdm = "0102";
        ASSERT_TRUE(hub->EncryptJymm("135790"));
        hub->clientinfos->m_zjzh = "10000001";
        hub->saveDate.nStartDate = 20260301;
        hub->saveDate.nEndDate = 20260317;
        hub->saveDate.nzjlsBZ = 1;
    }
    void TearDown() override { platform::ResourceLocator::setRoot({}); }

    // The text of the one packet the last call handed over; nothing when it sent none.
    std::optional<std::string> lastText() {
        if (trade.sent.size() == seen_) return std::nullopt;
        seen_ = trade.sent.size();
        const RecordingTrade::Sent& s = trade.sent.back();
        EXPECT_EQ(s.objIndex, kWin);
        const TradeExtendHead::Fields head = TradeExtendHead::read(s.packet);
        EXPECT_EQ(head.sessionID, kSession);
        EXPECT_EQ(TradeExtendHead::requestIndex(head.transkey), s.reqIndex);
        EXPECT_EQ(TradeExtendHead::windowIndex(head.transkey), kWin);
        EXPECT_EQ((s.packet.size() - TradeExtendHead::kSize) % 24, 0u);
        return TradeBodyCodec::decipherRequestText(std::span(s.packet).subspan(TradeExtendHead::kSize),
                                                   hub->packetKey());
    }

    platform::test::TempHome home;
    platform::MainLoop loop;
    std::shared_ptr<platform::FixedSystemClock> clock = std::make_shared<platform::FixedSystemClock>(noonOfTestDay());
    RecordingTrade trade;
    std::unique_ptr<EGetData> hub;

private:
    std::size_t seen_ = 0;
};

}  // namespace tradehubtest

namespace tradehubtest {

// A successful answer table with one visible column per field id, in order.
inline ParseRecv answerTable(const std::vector<std::int32_t>& fieldIds,
                             const std::vector<std::vector<std::string>>& rows) {
    ParseRecv p;
    p.bsucflag = true;
    for (std::size_t i = 0; i < fieldIds.size(); ++i) {
        RecvField f;
        f.index = static_cast<std::int32_t>(i);
        f.nvisibleindex = static_cast<std::int32_t>(i);
        f.m_dwFieldId = fieldIds[i];
        p.sFieldColstr.push_back(f);
        p.coldict[std::to_string(fieldIds[i])] = f;
    }
    p.sData = rows;
    p.nrownum = static_cast<std::int16_t>(rows.size());
    p.ncolnum = static_cast<std::int16_t>(fieldIds.size());
    return p;
}

inline ParseRecv failedAnswer() {
    ParseRecv p;
    p.bsucflag = false;
    p.setFailure("1", "-1", "失败");
    return p;
}

}  // namespace tradehubtest
