#pragma once
// The quote side of the data hub as panes see it: the quote connection their requests go
// through, the request bodies and the answer decoders. Bodies and the decoders that need
// nothing but the answer are static; the decoders that take price decimals from the
// client state are the hub's. Each decoder call handles a whole answer, never one row.

#include "records/Bytes.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace etrade {

class EComm;
struct CombDataResult;
struct F10Title_Unit;
struct HqResultData;
struct InfoTitleResult;
struct PyxgResult;
struct SinHqInfo;
struct TickInfo;

class QuoteRequests {
public:
    virtual ~QuoteRequests() = default;

    // The quote connection; its receiver registry numbers the quote panes. Not owned; null
    // in a shell without quotes.
    virtual EComm* g_pEComm() const = 0;

    static Bytes getSoftVerReq();  // function 4622
    // "RESULTSTAT", "MAJORVER", "MINORVER", "QUITFLAG" as decimal texts; fields past the end
    // of the answer read 0. False when the answer was short.
    static bool getSoftVerAns(const HqResultData& result, std::map<std::string, std::string>& dict);

    static Bytes getMultiCurrStockDataReqEx(std::int32_t domain, std::int32_t coltType, std::int32_t startXH,
                                            std::int32_t wantNum, std::int32_t sortType);  // 4652
    virtual void getMultiCurrStockDataAsn(std::vector<SinHqInfo>& rows, std::int32_t& totalNum,
                                          const HqResultData& result) const = 0;  // 4604
    static Bytes getCombHQReq(std::string_view items, std::int16_t wantNum);  // 4651
    static Bytes getCombHQReq3(std::string_view code, std::int32_t setcode, std::int16_t wantNum);
    static Bytes getCombHQReq2(std::string_view items, std::int16_t wantNum);  // 4603
    virtual void getCombHQAns(std::vector<SinHqInfo>& rows, const HqResultData& result) const = 0;  // 4603
    static void getCombHQAnsNew(std::vector<SinHqInfo>& rows, std::int32_t& totalNum,
                                const HqResultData& result);  // 4651, 4652
    virtual void getCombHQMaskAns(std::vector<SinHqInfo>& rows, const HqResultData& result) const = 0;  // 4618
    static bool testZS(std::string_view code, std::int32_t setcode);
    static bool isKCBPHFlag(const TickInfo& tick);
    static std::string GetBreedTypeStr2(std::int16_t setcode, std::string_view zqdm);
    static std::string GetBreedTypeStr3(std::int16_t setcode, std::string_view zqdm);  // the same word
    // Limit-up (up) or limit-down price; 0 when the security has no limit.
    static float GetTPPrice(std::string_view name, std::string_view zqdm, std::int16_t setcode, float close, bool up,
                            std::int32_t xsflag);
    // The unit word of a currency name ("元" for "人民币").
    static std::string GetBzDesc(const std::string& currency);

    static Bytes getCombDataReqEx(std::string_view code, std::int32_t setcode, std::int32_t flags, std::int32_t period,
                                  std::int32_t mulNum, std::int32_t startxh, std::int32_t recNum,
                                  std::int32_t tickStartx, std::int32_t tickWantnum, std::int32_t wParam,
                                  std::int32_t lParam);  // 4617, long form
    static Bytes getCombDataReq(std::string_view code, std::int32_t setcode, std::int32_t flags, std::int32_t period,
                                std::int32_t mulNum, std::int32_t startxh, std::int32_t recNum, std::int32_t tickStartx,
                                std::int32_t tickWantnum);  // 4617, short form
    virtual void getCombDataAns(const HqResultData& result, CombDataResult& dict, std::int32_t period,
                                std::string_view zqlb) const = 0;

    static Bytes getF10CFGReq_ALL(std::string_view code, std::int32_t setcode);  // 4211
    static void getF10CFGAsn_ALL(const HqResultData& result, std::vector<F10Title_Unit>& titles);
    static Bytes getF10TxtReqEx(std::string_view code, std::int32_t setcode, std::int32_t which, std::string_view path,
                                std::int32_t nOffset, std::int32_t nLength);  // 4212
    static std::string getF10TxtAsnEx(const HqResultData& result);
    static bool cleanHalfCharacter(std::uint8_t* buffer, std::size_t len);

    static Bytes getInfoTitleDataReq(std::int16_t type, std::int32_t startx, std::int16_t wantnum,
                                     std::string_view gpcode, std::int32_t setcode, std::string_view hyStr,
                                     std::string_view flStr);  // 4630
    static void getInfoTitleDataAns(const HqResultData& result, InfoTitleResult& dict);
    static Bytes getPYXGReq(std::string_view spell);  // 4616
    static bool getPYXGAns(const HqResultData& result, PyxgResult& dict);
};

}  // namespace etrade
