#pragma once
// The text rules of the machine-information calls, apart from any machine: cleaning broken
// double-byte text, the build date, the engine's machine-information fields, and the texts
// that go into the terminal-information forms. Stateless; any thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bridge {

class MachineInfoTexts {
public:
    // Replaces by 0 every byte of 0x80 or more that does not start a whole GBK character
    // inside the first `len` bytes; nothing for a length of 0 or less. Always true.
    static bool cleanHalfCharacter(std::uint8_t* buffer, int len);

    // "yyyy-mm-dd" from the compiler's "Mmm dd yyyy" (day padded with a blank); an unknown
    // month reads as 1, digits that are not there as 0.
    static std::string compileDate(std::string_view compilerDate);
    // The build's own date and time, "yyyy-mm-dd" and "yyyy-mm-dd hh:mm:ss".
    static std::string buildDate();
    static std::string buildDateTime();

    // Fields of an engine text, as many as its separators make (an empty text is one field).
    static std::vector<std::string> split(std::string_view text, char separator);
    // The ","-separated items of an engine list field without the excluded and empty items
    // and without repeats (first kept, order kept), joined by ",".
    static std::string cleanList(std::string_view field, std::string_view excluded, std::string_view excluded2 = {});
    // The port of the engine's machine-information fields: the part of the socket name
    // (field 22) between its first "," and the next "-", else the internet port (field 25).
    static std::string portText(const std::vector<std::string>& fields);
    // The first ","-separated item.
    static std::string firstItem(const std::string& text);

    // A JSON string literal of `text`, quotes included.
    static std::string jsonString(std::string_view text);
    // The text with every byte that is not part of a well-formed UTF-8 character replaced by
    // U+FFFD, so that a stray byte of a system file cannot cut the text when it is encoded.
    static std::string wellFormedUtf8(std::string_view text);
    // A zero-terminated GB18030 text of the core as UTF-8; empty when it does not decode.
    static std::string fromCore(std::string_view bytes);
};

}  // namespace bridge
