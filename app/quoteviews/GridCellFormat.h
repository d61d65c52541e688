#pragma once
// Text and colour of every cell of the quote list, as pure functions of the row's snapshot,
// so they can be checked without a table. Columns are the catalogue's indexes (GridColumns).
//
// Prices show the row's own number of decimals, clamped to 0-4: the count comes from the
// server and never builds a format.

#include "records/SinHqInfo.h"

#include <QColor>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace etrade {

class GridCellFormat {
public:
    static constexpr std::int32_t kMaxDecimals = 4;
    // The two no-data marks: full width in most columns, ASCII in a few.
    static constexpr std::string_view kNoData = "－";
    static constexpr std::string_view kDash = "-";

    static QColor white() { return QColor(255, 255, 255); }
    static QColor red() { return QColor(255, 0, 0); }
    static QColor green() { return QColor(0, 192, 0); }
    static QColor gray() { return QColor(128, 128, 128); }
    static QColor volume() { return QColor(192, 192, 0); }
    static QColor watchList() { return QColor(2, 226, 244); }

    static std::string priceText(float value, std::int32_t dataPre);
    // No change, no last price and no bid worth the name.
    static bool withoutTrade(const SinHqInfo& row);
    // A watch-list row the server sent nothing for has an empty, "(null)" or zero code.
    static bool carriesQuote(std::string_view code);
    // ChiNext shares: the classifier's word, or a Shenzhen 300/301 code (the classifier has
    // no word of its own for them).
    static bool isChiNext(std::string_view breed, std::int32_t setcode, std::string_view code);
    // The name with its " K", " N", " R" and " z" marks, and a B share's currency (" 美元").
    static std::string nameText(const SinHqInfo& row, std::string_view breed);

    // A row with a quote; `position` is the row's place in the whole list, from 1.
    static std::string cellText(const SinHqInfo& row, int column, int position, std::string_view breed);
    // The columns whose figures are money in the row's trading currency: the prices, the
    // change, the amount and the market value.
    static bool inMoney(int column);
    // The text of a cell in the column the list is ranked by: a money figure of a row in
    // another currency than the yuan names it ("2797.52亿美元"). A ranking across A and B
    // shares orders by the yuan value, so a B share's figure in dollars between yuan figures
    // would read out of order without it.
    static std::string rankedText(const SinHqInfo& row, int column, std::string text);
    // A watch-list row without a quote (a code the market does not know): its position, the
    // code kept in the watch list, "未知代码" for its name and the no-data mark.
    static std::string noQuoteText(int column, int position, std::string_view watchCode);
    static constexpr std::string_view kUnknownName = "未知代码";
    // The text colour of a row with a quote; none for the last, empty column.
    static std::optional<QColor> cellColour(const SinHqInfo& row, int column, bool inWatchList);

private:
    static std::optional<float> firstLevel(const std::vector<std::string>& book);
    static std::string bookText(const SinHqInfo& row, const std::vector<std::string>& book);
    static QColor bookColour(const SinHqInfo& row, const std::vector<std::string>& book);
    static QColor againstClose(float price, float closeP);
};

}  // namespace etrade
