/*
 * Formats the terminal record into its three texts. The JSON builder walks a list of key and value
 * pairs, while the two mobile forms list their fields in a fixed order and share one joining
 * helper. The record is only read, so the builders can be called in any order.
 */
#include "bridge/TerminalInfo.h"

#include "bridge/MachineInfoTexts.h"

#include <charconv>
#include <initializer_list>
#include <utility>

namespace bridge {

namespace {

// "%.1f" that no locale can change.
std::string oneDecimal(float value) {
    // Room enough: the largest float has 39 digits before the point, so sign, point and one
    // decimal make 42 characters at most.
    char text[64];
    const auto result =
        std::to_chars(text, text + sizeof text, static_cast<double>(value), std::chars_format::fixed, 1);
    return result.ec == std::errc() ? std::string(text, result.ptr) : std::string("0.0");
}

// The last field gets its ";" too, and an empty field keeps its place: "5", "" and "x" give
// "5;;x;".
std::string joinedFields(std::initializer_list<std::string> fields) {
    std::string out;
    for (const std::string& field : fields) out += field + ";";
    return out;
}

}  // namespace

std::string TerminalInfo::json() const {
    // The order here is the order in the text. Both "DiskSns" and "SerialNumber" carry the disk
    // serials.
    const std::pair<const char*, std::string> members[] = {
        {"OSUserName", userFullName},
        {"MemInfo", std::to_string(memoryGB) + " GB"},
        {"CpuInfo", cpuBrand + "*" + std::to_string(cpuCount)},
        {"CpuId", cpuId},
        {"OSVer", osName + " " + kernelType + " " + productVersion},
        {"Ip", addressList},
        {"Macs", macList},
        {"DiskSns", diskSerials},
        {"Guid", hardwareUuid},
        {"FileSystemName", fileSystemName},
        {"SystemDriverSize", oneDecimal(systemDiskGB) + " GB"},
        {"DevGuid", platformSerial},
        {"AMWTagInfo", bundleName},
        {"SerialNumber", diskSerials},
    };
    std::string out = "{";
    for (const auto& [key, value] : members) {
        // A length above 1 means a member already follows the opening brace.
        if (out.size() > 1) out += ",";
        out += MachineInfoTexts::jsonString(key) + ":" + MachineInfoTexts::jsonString(value);
    }
    return out + "}";
}

std::string TerminalInfo::form5() const {
    // The empty seventh field holds a place; without it the system name and all after it would
    // move up by one.
    return joinedFields({"5", localAddresses, hostName, userFullName, std::to_string(memoryGB) + " GB",
                         cpuBrand + "*" + std::to_string(cpuCount), "",
                         osName + " " + kernelType + " " + productVersion, internetAddress, macAddress, platformSerial,
                         machineType, hardwareUuid, ver, diskSerials, cpuId, bundleName, port});
}

std::string TerminalInfo::form7() const {
    // Has 18 fields like form5 but in another order: the platform serial is seventh here and
    // eleventh there.
    return joinedFields({"7", localAddresses, hostName, userFullName, std::to_string(memoryGB) + " GB", lead,
                         platformSerial, osName + " " + kernelType + " " + productVersion, internetAddress, macAddress,
                         diskSerials, machineType, qsbs + qsbsSuffix, ver, bulidver, cpuId, bundleName, port});
}

}  // namespace bridge
