// Terminal identification: the record of 19 ";"-separated fields that the login, the
// relogin and the orders carry as F1292, and the probes that fill it. The probes read the
// machine through platform::MachineFacts (procfs, sysfs, the udev database, /etc); none
// starts a tool, and a probe that finds nothing gives the empty text or 0.
#include "quote/EGetData.h"

#include <array>
#include <cstdio>

namespace etrade {

namespace {

// A field never carries the record's separator, so the record keeps its 19 fields.
std::string field(std::string text) {
    std::erase(text, ';');
    return text;
}

// Blanks inside the text go too, not just those at its ends.
std::string withoutBlanks(std::string text) {
    std::erase(text, ' ');
    return text;
}

// Reverses the order of the four bytes: 0x000906EA becomes 0xEA060900.
std::uint32_t byteSwapped(std::uint32_t w) {
    return (w >> 24) | ((w >> 8) & 0xFF00u) | ((w << 8) & 0xFF0000u) | (w << 24);
}

}  // namespace

// Reuses the stored record as long as m_strinterip is still the address it was built with. A
// different address forces a rebuild, because that address is one of the fields.
std::string EGetData::GetMachinInfo() {
    if (!m_strmacinfo.empty() && m_machinInfoAddress && *m_machinInfoAddress == m_strinterip) return m_strmacinfo;
    const std::string uuid = GetHardUUid();
    const std::string serial = GetHardSerial();
    std::string addresses = getip();
    // With no internet address yet, nothing is noted here, so a first record built without one is
    // not reused and the next call probes again.
    if (!m_strinterip.empty()) m_machinInfoAddress = m_strinterip;
    const std::string cpuid = get_cpu_id_by_asm();
    const std::string systemType = GetMacIMEI2();
    const std::string disk = GetHardDiskSerial2();
    // These stand when the configuration is missing or leaves both of its texts empty. The two
    // numbers are chosen separately, the _mac text before the plain one, and are joined further
    // down as "2.56".
    std::string fversion = "2";
    std::string assversion = "56";
    if (const JyConfig* config = configuration()) {
        if (!config->fversion_mac.empty())
            fversion = config->fversion_mac;
        else if (!config->fversion.empty())
            fversion = config->fversion;
        if (!config->assversion_mac.empty())
            assversion = config->assversion_mac;
        else if (!config->assversion.empty())
            assversion = config->assversion;
    }
    // Without a ";" find gives npos and substr takes the whole text. A non-empty first part
    // replaces the addresses that getip found.
    const std::string reported = m_strtaapiMacInfo.substr(0, m_strtaapiMacInfo.find(';'));
    if (!reported.empty()) addresses = reported;
    const std::string host = getSysInfo2(10);
    const std::string user = GetUserName();
    const std::int32_t memory = GetMemSize();
    const std::string brand = getSysInfoByName("machdep.cpu.brand_string");
    const std::uint64_t processors = getSysInfo(3);
    const std::string kernel = getSysInfo2(1);
    const std::string mac = macaddress();

    // The fields are told apart by position, so an empty probe still writes its separator. The 18
    // separators below make the 19 fields.
    std::string r = "5;";
    r += field(addresses) + ";";
    r += field(host) + ";";
    r += field(user) + ";";
    r += std::to_string(memory) + " GB;";
    // The "*" keeps brand and processor count in one field; the second ";" leaves field 7 empty.
    r += field(brand) + "*" + std::to_string(processors) + ";;";
    r += "OS X " + field(kernel) + " " + field(m_striosversion.value_or(std::string())) + ";";
    r += field(m_strinterip) + ";";
    r += field(mac) + ";";
    r += field(serial) + ";";
    r += field(systemType) + ";";
    r += field(uuid) + ";";
    r += field(fversion) + "." + field(assversion) + ";";
    r += field(disk) + ";";
    r += field(cpuid) + ";";
    // Field 17; the two separators after it leave fields 18 and 19 empty.
    r += field(m_strbundlename) + ";;";
    m_strmacinfo = r;
    return m_strmacinfo;
}

// Answers the one number GetMachinInfo asks for, 3; any other gives 0.
std::uint64_t EGetData::getSysInfo(std::uint32_t name) const { return name == 3 ? m_machine.cpuCount() : 0; }

std::string EGetData::getSysInfo2(std::uint32_t name) const {
    switch (name) {
    case 1: return m_machine.kernelType();
    case 10: return m_machine.hostName();
    default: return {};
    }
}

std::string EGetData::getSysInfoByName(std::string_view name) const {
    return name == "machdep.cpu.brand_string" ? m_machine.cpuBrand() : std::string();
}

// Joins the addresses with commas, so that several still fit in one field of the record. The
// loopback address is left out.
std::string EGetData::getip() const {
    std::string out;
    for (const std::string& address : m_machine.ipv4Addresses()) {
        if (address == "127.0.0.1") continue;
        if (!out.empty()) out += ",";
        out += address;
    }
    return out;
}

std::string EGetData::macaddress1() const { return m_machine.hardwareAddress(); }

// The active interface's address already falls back to the first other interface, so
// nothing is left for a second search.
std::string EGetData::macaddress() const { return macaddress1(); }

// The shift by 30 rounds down to whole units of 2^30 bytes: 33,500,000,000 bytes give 31.
std::int32_t EGetData::GetMemSize() const { return static_cast<std::int32_t>(m_machine.memoryBytes() >> 30); }

std::string EGetData::GetHardUUid() const { return m_machine.platformUuid(); }

std::string EGetData::GetHardSerial() const { return m_machine.platformSerial(); }

std::string EGetData::GetMacIMEI2() const { return withoutBlanks(m_machine.chassisType()); }

// Keeps the serial's blanks, unlike GetHardDiskSerial, and is the form the record carries.
std::string EGetData::GetHardDiskSerial2() const { return m_machine.diskSerial(); }

std::string EGetData::GetHardDiskSerial() const { return withoutBlanks(m_machine.diskSerial()); }

// Divides in double and narrows last, so the fraction survives: 500,107,862,016 bytes give about
// 465.76.
float EGetData::GetHDDSize() const {
    return static_cast<float>(static_cast<double>(m_machine.diskSizeBytes()) / static_cast<double>(1u << 30));
}

std::string EGetData::GetMacIMEI() const {
    std::string uuid = m_machine.platformUuid();
    // 36 characters are 32 digits and 4 hyphens, so a result has 32; any other length counts as no
    // identifier.
    if (uuid.size() != 36) return {};
    std::erase(uuid, '-');
    return uuid;
}

// Each word is printed as 8 hex digits with its bytes reversed: 0x000906EA and 0xBFEBFBFF give
// "EA060900FFFBEBBF". Two zero words mean nothing was read and give the empty text.
std::string EGetData::cpuIdText(std::uint32_t signature, std::uint32_t features) {
    if (signature == 0 && features == 0) return {};
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%08X%08X", byteSwapped(signature), byteSwapped(features));
    return text.data();
}

std::string EGetData::get_cpu_id_by_asm() const {
    const auto words = m_machine.cpuId();
    return words ? cpuIdText(words->signature, words->features) : std::string();
}

std::string EGetData::GetUserName() const { return m_machine.userFullName(); }

// Turns the compiler's "Mmm dd yyyy" form into year, month and day without separators. The length
// test comes first because substr throws when its start lies past the end.
std::string EGetData::compileDate(std::string_view buildDate) {
    if (buildDate.size() < 11) return {};
    static constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Stays 1 when no month name matches.
    int month = 1;
    for (std::size_t i = 0; i < kMonths.size(); ++i)
        if (buildDate.substr(0, 3) == kMonths[i]) month = static_cast<int>(i) + 1;
    int day = 0;
    // Skips the blank that pads a one-digit day, so " 5" is read as 5 and printed as "05".
    for (char c : buildDate.substr(4, 2))
        if (c >= '0' && c <= '9') day = day * 10 + (c - '0');
    std::array<char, 32> tail{};
    std::snprintf(tail.data(), tail.size(), "%02d%02d", month, day);
    return std::string(buildDate.substr(7, 4)) + tail.data();
}

// __DATE__ is filled in when this source file is compiled, so a rebuild that leaves it untouched
// keeps the earlier date.
std::string EGetData::GetCompileDate() { return compileDate(__DATE__); }

}  // namespace etrade
