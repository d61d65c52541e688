#pragma once
// The slow, literal form of what a series stores: the "%f" text of a value, read back.
// Tests hold the fast helpers and the independent reference to it.

#include <cstdio>
#include <cstdlib>
#include <string>

namespace etrade::test {

inline std::string percentF(float v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%f", static_cast<double>(v));
    return buf;
}

inline float readFloat(const std::string& text) { return std::strtof(text.c_str(), nullptr); }

inline float viaText(float v) { return readFloat(percentF(v)); }

// The number before the decimal point of the text, as a float.
inline float textIntegerPart(float v) {
    std::string text = percentF(v);
    return static_cast<float>(std::strtod(text.substr(0, text.find('.')).c_str(), nullptr));
}

}  // namespace etrade::test
