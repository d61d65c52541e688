#pragma once
// The terminal-information texts the transaction engine sends to servers: the JSON object
// stored as the session's "MachineInfoItem", and the ";"-joined mobile forms "5;" and "7;".
// A plain record; the builders only format what it holds (UTF-8).

#include <cstdint>
#include <string>

namespace bridge {

struct TerminalInfo {
    // Wire texts kept from the original system: servers parse the system name as
    // "<osName> <kernel> <version>" and the "7;" form's broker field as "<qsbs><suffix>".
    std::string osName = "OS X";
    std::string qsbsSuffix = "_IMAC";

    std::string userFullName;
    int memoryGB = 0;
    std::string cpuBrand;
    std::uint32_t cpuCount = 0;
    std::string cpuId;
    std::string kernelType;
    std::string productVersion;
    std::string addressList;  // the engine's address list, cleaned
    std::string macList;  // the engine's MAC list, cleaned
    std::string diskSerials;
    std::string hardwareUuid;
    std::string fileSystemName;
    float systemDiskGB = 0;
    std::string platformSerial;
    std::string bundleName;

    std::string localAddresses;
    std::string hostName;
    std::string internetAddress;
    std::string macAddress;
    std::string machineType;
    std::string lead;  // the leading argument of the caller
    std::string qsbs;
    std::string ver;
    std::string bulidver;
    std::string port;

    // One object, no blanks between tokens, every value a JSON string.
    std::string json() const;
    std::string form5() const;
    std::string form7() const;
};

}  // namespace bridge
