#pragma once
// Bodies and answers of the list-quote family: the ranked market list (4652, answers also
// in the older 4604 form), the combined quote of a set of codes (4651), its short form
// (4603) and the masked combined quote (4618); the 157-byte snapshot record that several
// answers carry; and the index test.
//
// Decoders take the answer body (the bytes after the 16-byte head). Records are decoded only
// while they lie wholly within the body: a count that promises more stops at the last whole
// record.

#include "quote/QuoteWire.h"
#include "records/SinHqInfo.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace etrade {

class QuoteListCodec {
public:
    static constexpr std::size_t kSnapshotSize = 157;
    static constexpr std::size_t kExtendedHeadSize = 68;
    static constexpr std::size_t kMaskedHeadSize = 16;
    static constexpr std::size_t kCombSlotSize = 24;
    static constexpr std::size_t kCodeSlotWidth = 22;
    static constexpr std::uint32_t kListMask1 = 0xFFFFFFFFu;
    static constexpr std::uint32_t kListMask2 = 0x00000800u;
    static constexpr std::uint32_t kCombMask2 = 0x04005807u;

    // The two forms of the snapshot record: the list one (4604, 4603) and the single one
    // (the combined single-stock answer), which differ at offsets 40, 48 and 52.
    enum class Snapshot { List, Single };

    // Function 4652, 45 bytes.
    static Bytes listRequest(std::int32_t domain, std::int32_t coltType, std::int32_t startXH, std::int32_t wantNum,
                             std::int32_t sortType);
    // Function 4651 for `wantNum` 7-character items (market digit and six-character code).
    static Bytes combRequest(std::string_view items, std::int16_t wantNum);
    // Function 4651 with slot 0 holding one code; the other slots stay zero.
    static Bytes combRequestOne(std::string_view code, std::int32_t setcode, std::int16_t wantNum);
    // Function 4603: code, count, the item text.
    static Bytes shortCombRequest(std::string_view items, std::int16_t wantNum);

    // 4604: replaces `rows` (decoded over the rows it held); the total row count goes to
    // `total`.
    static void decodeList(std::span<const std::uint8_t> body, std::vector<SinHqInfo>& rows, std::int32_t& total,
                           const PriceDecimals& decimals);
    // 4603: replaces `rows` (decoded over the rows it held).
    static void decodeShortComb(std::span<const std::uint8_t> body, std::vector<SinHqInfo>& rows,
                                const PriceDecimals& decimals);
    // 4651 and 4652: replaces `rows` (decoded over the rows it held); the total goes to
    // `total`.
    static void decodeExtended(std::span<const std::uint8_t> body, std::vector<SinHqInfo>& rows, std::int32_t& total);
    // 4618: appends to `rows`.
    static void decodeMasked(std::span<const std::uint8_t> body, std::vector<SinHqInfo>& rows,
                             const PriceDecimals& decimals);

    // One snapshot record of kSnapshotSize bytes: head, zsflag, dataPre, the numbers and the
    // book (prices "%f" when `bookDecimals` is negative, else with dataPre decimals). The
    // change values and the turnover are left to the caller's rule.
    static SinHqInfo decodeSnapshot(std::span<const std::uint8_t> record, Snapshot variant,
                                    const PriceDecimals& decimals, bool bookWithDataPre);
    // The same into `info`, which may hold an earlier row: every field ends as in a fresh
    // decode, while the texts and book lists keep their storage.
    static void decodeSnapshot(std::span<const std::uint8_t> record, Snapshot variant, const PriceDecimals& decimals,
                               bool bookWithDataPre, SinHqInfo& info);

    // Length of an extended record under the two masks, or of a masked record under its mask.
    static std::size_t extendedRecordSize(std::uint32_t mask1, std::uint32_t mask2);
    static std::size_t maskedRecordSize(std::uint32_t mask);

    // The code is an index (see the code rules in the source).
    static bool testZS(std::string_view code, std::int32_t setcode);
};

}  // namespace etrade
