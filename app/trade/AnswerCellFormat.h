#pragma once
// What the query grids show of an answer row beyond its plain cells: the row colour from
// one of its cells, currency names, a few computed cells, and the funds summary rows whose
// money columns are accumulated per currency into the client's summary.
//
// Every builder takes the caller's row (the cells already taken), appends cells and, in
// most cases, the row's colour, and hands the same row back. The query kind is the page
// number the answer interpreter fills.

#include "records/Appearance.h"
#include "records/Color.h"
#include "records/ParseRecv.h"
#include "records/TextMeasurer.h"

#include "foundation/Clock.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace etrade {

class ClientInfo;
class ZjgfInfoClass;

// One grid row: its cells and, when a builder gave one, its colour.
struct AnswerRow {
    std::vector<std::string> cells;
    std::optional<Color> color;

    bool operator==(const AnswerRow&) const = default;
};

class AnswerCellFormat {
public:
    // `appearance` decides the default text colour (light when absent); `clock` gives
    // today's date for the order-of-today page.
    explicit AnswerCellFormat(std::shared_ptr<const Appearance> appearance = nullptr,
                              double productVersion = kSystemProductVersion,
                              std::shared_ptr<platform::SystemClock> clock = nullptr);

    // The system font of `fontSize` (the name is not used), truncating at the tail.
    static TextAttributes getAttributes(std::string_view fontName, double fontSize, Color color,
                                        std::int32_t alignment);

    // White in the dark appearance from system version 10.14 on, black otherwise.
    Color defaultTextColor() const;
    // Buy/sell flag: "A" blue, "V" red; else by number: 1 3 4 5 7 blue, 0 6 red.
    Color GetUIColorFromMmbz(std::string_view flag) const;
    // Profit or loss: above 0 red, below 0 blue.
    Color GetUIColorFromfdyk(float amount) const;
    Color GetUIColorFromJjbs(std::int32_t flag) const;
    Color GetUIColorFromBZ(std::int32_t currency) const;
    static Color GetUIColorFromDisplayColor(std::int32_t value);
    // 2 "港币", 1 "美元", every other number "人民币".
    static std::string GetBzStr(std::int32_t currency);

    AnswerRow& getItemData(AnswerRow& row, const ParseRecv& answer, std::int32_t index, std::int32_t kind) const;
    // `belongs` tells whether the row belongs to the page (the order-of-today page drops
    // orders of other days).
    AnswerRow& getItemData1(AnswerRow& row, const ParseRecv& answer, std::int32_t index, std::int32_t kind,
                            bool& belongs) const;
    // Holder accounts (kind 2) and funds summaries (10, 69, 81). The summary rows add into
    // `zjgf` (when given), so one record serves all rows of a page. A currency outside the
    // three the summary holds keeps its row but adds to nothing.
    AnswerRow& getItemData2(AnswerRow& row, const ParseRecv& answer, std::int32_t index, std::int32_t kind,
                            ClientInfo* client, ZjgfInfoClass* zjgf) const;

private:
    void summaryRow(AnswerRow& row, const ParseRecv& answer, std::int32_t index, std::int32_t kind,
                    ZjgfInfoClass* zjgf) const;

    std::shared_ptr<const Appearance> appearance_;
    double productVersion_;
    std::shared_ptr<platform::SystemClock> clock_;
};

}  // namespace etrade
