#pragma once
// The after-hours fixed-price chart of a STAR-market security: volume per minute from 15:04,
// the last trade's minute and price and the number of trades. While shown it asks the quote
// server for the trades every 5 seconds; hiding it stops the asking. Flipped: y grows down.

#include "quote/RequestCodes.h"
#include "records/Bytes.h"
#include "uikit/EUBase.h"

#include <QTimer>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace etrade {

// One after-hours trade.
struct TickInfo2 {
    bool hkttflag = false;
    bool hkinoutflag = false;
    std::int32_t minute = 0;
    float nowPrice = 0;
    std::uint32_t nowVol = 0;
    std::int32_t inOutFlag = 0;
    std::int64_t second = 0;  // only the seconds past the hour count
    std::int64_t volinstock_dif = 0;
};

class QorKcbPhZst final : public EUBase {
    Q_OBJECT
public:
    static constexpr std::int32_t kFuncCode = hqfunc::kAfterHoursTrades;
    static constexpr int kPollMs = 5000;
    static constexpr int kFirstPollMs = 21;
    static constexpr float m_titleheight = 35;
    static constexpr float m_fleftblank = 50;
    static constexpr float m_frightblank = 10;
    static constexpr float m_ftimeheight = 25;

    QorKcbPhZst(const QRectF& frame, EGetData* theData, QWidget* parent = nullptr);

    std::int16_t m_setcode = 0;
    std::string m_zqdm;
    std::vector<TickInfo2> m_phzstarr;
    std::int32_t m_nlastminute = 1;
    float m_flastprice = 0;
    std::int64_t m_nmaxvol = 0;
    std::int32_t m_ntickcount = 0;
    std::array<std::int64_t, 35> m_nphvol{};
    float perSecWidth = 0;

    // The 40-byte request for a security.
    static Bytes phzstRequest(std::int16_t setcode, const std::string& code);
    // The trades of an answer's data (head included); false when it is not for this security
    // or too short.
    bool decodeAnswer(const Bytes& answer, std::vector<TickInfo2>& trades) const;

    void viewWilAppear();
    void viewWilDisAppear();
    void ProcessTimerInfo();
    void OnTime();
    void FetchPhzstInfo();
    void ShowPhzst(std::vector<TickInfo2> trades);
    bool polling() const { return m_timer.isActive(); }

    using EUBase::OnReceiveData;
    void OnReceiveData(std::int32_t funcCode, std::int32_t reqIndex, const HqResultData& hqResult) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void resetCounters();
    QTimer m_timer;
    QTimer firstPoll_;
};

}  // namespace etrade
