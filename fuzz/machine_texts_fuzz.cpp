// Texts the machine description reads: os-release files, the engine's machine-information
// text (GB18030 from the core) and received double-byte text cleaned in place.
#include "bridge/MachineInfoTexts.h"
#include "sys/MachineFacts.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 3) {
    case 0: platform::MachineFacts::osReleaseValue(text, "VERSION_ID"); break;
    case 1: {
        const std::string utf8 = bridge::MachineInfoTexts::fromCore(text);
        const std::vector<std::string> fields = bridge::MachineInfoTexts::split(utf8, ';');
        if (fields.size() > 7) bridge::MachineInfoTexts::cleanList(fields[7], "127.0.0.1", "0.0.0.0");
        bridge::MachineInfoTexts::portText(fields);
        bridge::MachineInfoTexts::jsonString(bridge::MachineInfoTexts::wellFormedUtf8(text));
        break;
    }
    default: {
        std::vector<std::uint8_t> bytes(text.begin(), text.end());
        bridge::MachineInfoTexts::cleanHalfCharacter(bytes.data(), static_cast<int>(bytes.size()));
        bridge::MachineInfoTexts::compileDate(text);
        break;
    }
    }
    return 0;
}
