#pragma once
// Decimal texts from answers and parameter items as numbers. The runtime's own readers take
// integers only, and the C library's decimal readers follow the process locale, where a
// comma may be the decimal point; these read "2.5" as 2.5 in every locale.

namespace tcapi {

// Like strtod in the "C" locale: leading blanks, an optional sign, then the longest decimal
// (or "inf"/"nan") prefix; 0 for null or when no number starts the text. Values out of range
// give the infinity or 0 of their sign, as strtod does.
double textToDouble(const char* lpszText);

}  // namespace tcapi
