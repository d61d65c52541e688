#pragma once
// An independent, literal reading of the indicator formulas, used to check whole series:
// every series is a list of "%f" texts that each step parses with strtof and writes back
// with snprintf, the primitives follow the written steps (backwards in-place averages,
// index-tracking extremes), and nothing is fused or vectorised. It is slow and simple on
// purpose. It applies the same mends as the library: a value that cannot be drawn is 0,
// LOW_HIGH tests high and low independently, RSI keeps 100, CR shifts into copies.

#include "records/Analyse_Unit.h"
#include "records/zb_Unit.h"

#include <vector>

namespace etrade::test {

struct ReferenceResult {
    std::vector<zb_Unit> records;
    std::vector<int> positions;  // SAR only
};

// Computes indicator index over all bars (m_ReadNum = the bar count) into fresh records.
// Supports MACD, KDJ, RSI, OBV, CR, DMI, VR, TRIX, EMV, WR, CCI, PSY, BOLL (lines only)
// and SAR; false for the others.
bool referenceIndicator(int index, const std::vector<Analyse_Unit>& bars, ReferenceResult& out);

}  // namespace etrade::test
