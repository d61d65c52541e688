/*
 * Collects facts about a Linux machine, such as its names, memory, processor, network and disks,
 * mostly from small text files under proc, sys, etc and run. Paths are joined to root_, so the
 * same code can read a fixture folder or the real system. IPv4 addresses, link addresses and CPUID
 * words come from source functions set in the constructor instead. An unreadable file counts as
 * empty text, which ends as an empty string or zero, and several methods then try another source.
 * Where one device must be picked from a folder, the first usable one in sorted order wins.
 */
#include "sys/MachineFacts.h"

#include "foundation/FileIO.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
#include <sys/vfs.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include <algorithm>
#include <cctype>
#include <charconv>
#include <sstream>

namespace platform {

namespace {

// Every file read here is a few lines; a fixture or a kernel never needs more.
constexpr std::size_t kSmallFile = 1024 * 1024;

// A folder that cannot be opened gives an empty list: with an error_code the iterator starts at
// its end and does not throw.
std::vector<std::string> listOf(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    // Directory order is unspecified, and callers take the first usable name, so sorting keeps
    // their choice stable. Names compare as text: "nvme10" comes before "nvme2".
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> systemIpv4Addresses() {
    std::vector<std::string> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return out;
    for (ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
        // An interface without an address has a null ifa_addr, so that test must come before the
        // family is read. The list has one entry per address; loopback addresses are kept.
        if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_INET) continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* sa = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
        if (inet_ntop(AF_INET, &sa->sin_addr, text, sizeof text)) out.emplace_back(text);
    }
    freeifaddrs(list);
    return out;
}

std::vector<MachineFacts::LinkAddress> systemLinkAddresses() {
    std::vector<MachineFacts::LinkAddress> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return out;
    for (ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
        if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_PACKET || it->ifa_name == nullptr) continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(it->ifa_addr);
        // sll_addr has room for 8 bytes but sll_halen can be larger, 20 on InfiniBand for example,
        // so the length is cut to what is really there.
        const std::size_t length = std::min<std::size_t>(link->sll_halen, sizeof link->sll_addr);
        out.push_back({it->ifa_name, (it->ifa_flags & IFF_UP) != 0, (it->ifa_flags & IFF_LOOPBACK) != 0,
                       std::vector<std::uint8_t>(link->sll_addr, link->sll_addr + length)});
    }
    // The strings and bytes have been copied by now; nothing in `out` points into the list.
    freeifaddrs(list);
    return out;
}

// Two upper-case digits per byte with the separator only between bytes: 0A and FF with ":" give
// "0A:FF".
std::string hexBytes(const std::uint8_t* bytes, std::size_t count, const char* separator) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) out += separator;
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0x0F];
    }
    return out;
}

std::optional<MachineFacts::CpuIdWords> systemCpuId() {
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    // Leaf 1 puts the processor signature in EAX and feature bits in EDX. A return of 0 means that
    // the processor lacks this leaf.
    if (__get_cpuid(1, &a, &b, &c, &d) == 0) return std::nullopt;
    return MachineFacts::CpuIdWords{a, d};
#else
    return std::nullopt;
#endif
}

// The value behind "key<blanks>:" on the first line that starts with the key.
std::string colonValue(const std::string& text, std::string_view key, std::size_t* count = nullptr) {
    std::istringstream lines(text);
    std::string line, first;
    std::size_t n = 0;
    while (std::getline(lines, line)) {
        if (line.compare(0, key.size(), key) != 0) continue;
        const std::size_t colon = line.find(':', key.size());
        // Only blanks may stand between key and colon. The key "model" would therefore not match a
        // "model name : ..." line, although the line starts with it.
        if (colon == std::string::npos || line.find_first_not_of(" \t", key.size()) != colon) continue;
        // Later matches only raise the count. cpuCount() relies on this, as it needs the number of
        // lines and not their values.
        if (n++ == 0) first = MachineFacts::trimmed(line.substr(colon + 1));
    }
    if (count) *count = n;
    return first;
}

std::uint64_t parseUnsigned(std::string_view text, int base) {
    // from_chars does not accept a "0x" prefix, so it is removed first, but only when something
    // follows it.
    if (base == 16 && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
    std::uint64_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // Parsing stops at the first character that is no digit, so "12kB" gives 12. Text without
    // leading digits and values beyond 64 bits give 0, which callers treat as unknown.
    return result.ec == std::errc() ? value : 0;
}

// Compares prefixes, so "sr0" and "md127" are skipped while "sda" and "nvme0n1" are not.
bool skippedBlockDevice(const std::string& name) {
    for (std::string_view prefix : {"loop", "ram", "zram", "dm-", "md", "sr", "fd", "nbd"})
        if (name.compare(0, prefix.size(), prefix) == 0) return true;
    return false;
}

std::string withoutBlanksAndQuotes(std::string text) {
    // Blanks inside the text go too, not just those at the ends. The cast is needed because
    // isspace is undefined for negative char values.
    std::erase_if(text, [](char c) { return std::isspace(static_cast<unsigned char>(c)) || c == '"'; });
    return text;
}

}  // namespace

// The three sources ask the running system and do not look at root_, so a different root alone
// does not change what they return.
MachineFacts::MachineFacts(std::filesystem::path root)
    : root_(std::move(root)), ipv4Source_(systemIpv4Addresses), cpuIdSource_(systemCpuId),
      linkSource_(systemLinkAddresses) {}

std::string MachineFacts::trimmed(std::string text) {
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && blank(text.back())) text.pop_back();
    const auto first = std::find_if_not(text.begin(), text.end(), blank);
    text.erase(text.begin(), first);
    return text;
}

std::string MachineFacts::readText(const std::filesystem::path& relative) const {
    // `relative` must not start with a slash: joining an absolute path would discard root_. When
    // the read gives nothing the result is empty text, so callers cannot tell a missing file from
    // an empty one.
    auto bytes = FileIO::readFile(root_ / relative, kSmallFile);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

std::string MachineFacts::hostName() const { return trimmed(readText("proc/sys/kernel/hostname")); }

std::string MachineFacts::kernelType() const { return trimmed(readText("proc/sys/kernel/ostype")); }

std::string MachineFacts::userFullName() const {
    // The effective user counts, so a process that switched user reports the one it acts as.
    const std::string uid = std::to_string(geteuid());
    std::istringstream lines(readText("etc/passwd"));
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        std::string field;
        while (std::getline(parts, field, ':')) fields.push_back(field);
        // Field 2 is the user id and field 4 the comment field. The size test also guards the
        // access to fields[4] below.
        if (fields.size() < 5 || fields[2] != uid) continue;
        // The full name ends at the first comma: "Guest User,Room 4" gives "Guest User". If
        // nothing is left, the login name stands in.
        std::string full = trimmed(fields[4].substr(0, fields[4].find(',')));
        return full.empty() ? fields[0] : full;
    }
    return {};
}

std::uint64_t MachineFacts::memoryBytes() const {
    const std::filesystem::path blocks = "sys/devices/system/memory";
    // The kernel writes this size in hexadecimal without a prefix: "8000000" is 134217728 bytes,
    // or 128 MiB. Sixteen online blocks of that size make 2 GiB.
    const std::uint64_t blockSize = parseUnsigned(trimmed(readText(blocks / "block_size_bytes")), 16);
    if (blockSize > 0) {
        std::uint64_t online = 0;
        for (const std::string& name : listOf(root_ / blocks)) {
            // Keeps "memory0", "memory1" and so on; the folder also holds entries that are not
            // blocks.
            if (name.compare(0, 6, "memory") != 0 || name.size() == 6) continue;
            const std::string state = trimmed(readText(blocks / name / "online"));
            // A block without a readable "online" file counts as online; only a state other than
            // "1" leaves it out.
            if (state.empty() || state == "1") ++online;
        }
        if (online > 0) return online * blockSize;
    }
    // Used when no memory blocks are listed. The value looks like "16384000 kB": the part before
    // the blank is parsed and multiplied by 1024, giving 16777216000 bytes. This total leaves out
    // memory the kernel reserved, so it can be lower than the sum of the blocks.
    const std::string total = colonValue(readText("proc/meminfo"), "MemTotal");
    return parseUnsigned(total.substr(0, total.find(' ')), 10) * 1024;
}

std::string MachineFacts::cpuBrand() const { return colonValue(readText("proc/cpuinfo"), "model name"); }

std::uint32_t MachineFacts::cpuCount() const {
    std::size_t n = 0;
    // Counts the "processor" lines of cpuinfo; the returned value is not needed.
    colonValue(readText("proc/cpuinfo"), "processor", &n);
    return static_cast<std::uint32_t>(n);
}

std::vector<std::string> MachineFacts::ipv4Addresses() const {
    return ipv4Source_ ? ipv4Source_() : std::vector<std::string>{};
}

std::string MachineFacts::primaryInterface() const {
    std::istringstream table(readText("proc/net/route"));
    std::string line;
    std::getline(table, line);  // heading
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string name, destination;
        // A destination of 00000000 marks the default route. The first such line whose interface
        // has a usable hardware address wins, whatever its metric; a tunnel without an address is
        // passed over.
        if (fields >> name >> destination && destination == "00000000" && !addressOf(name).empty()) return name;
    }
    // With no usable default route, the first interface by name that has an address is taken,
    // loopback excepted.
    for (const std::string& name : listOf(root_ / "sys/class/net"))
        if (name != "lo" && !addressOf(name).empty()) return name;
    return {};
}

// "aa:bb:cc:dd:ee:ff" as upper-case text; empty for anything else or an all-zero address.
std::string MachineFacts::addressOf(const std::string& interface) const {
    // The name becomes part of a path, and a slash or a dot entry would lead out of the
    // interface's own folder.
    if (interface.empty() || interface.find('/') != std::string::npos || interface == "." || interface == "..")
        return {};
    const std::string text = trimmed(readText(std::filesystem::path("sys/class/net") / interface / "address"));
    std::string out;
    bool nonZero = false;
    // Hex digits seen since the last colon. Each group needs exactly two, so "a:bb", "aa::bb" and
    // a trailing colon all give an empty result.
    std::size_t digits = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ':') {
            if (digits != 2) return {};
            digits = 0;
            out += ':';
            continue;
        }
        if (!std::isxdigit(static_cast<unsigned char>(c)) || ++digits > 2) return {};
        if (c != '0') nonZero = true;
        out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // The last group has no colon behind it, so its length is checked here.
    return nonZero && digits == 2 ? out : std::string();
}

std::string MachineFacts::hardwareAddress() const { return addressOf(primaryInterface()); }

// Takes the first link that is up, not loopback, and has a six-byte address that is not all zero.
// The order is the system's own and routes play no part, so the result may belong to another
// interface than hardwareAddress(). Both write upper-case pairs joined by colons.
std::string MachineFacts::activeLinkAddress() const {
    if (!linkSource_) return {};
    for (const LinkAddress& link : linkSource_()) {
        if (!link.up || link.loopback || link.bytes.size() != 6) continue;
        if (std::all_of(link.bytes.begin(), link.bytes.end(), [](std::uint8_t b) { return b == 0; })) continue;
        return hexBytes(link.bytes.data(), link.bytes.size(), ":");
    }
    return {};
}

// The kernel normally lets only root read this file and product_serial, so other users get an
// empty string from both methods.
std::string MachineFacts::platformUuid() const { return trimmed(readText("sys/class/dmi/id/product_uuid")); }

std::string MachineFacts::platformSerial() const { return trimmed(readText("sys/class/dmi/id/product_serial")); }

std::string MachineFacts::chassisType() const { return trimmed(readText("sys/class/dmi/id/chassis_type")); }

std::string MachineFacts::machineId() const { return trimmed(readText("etc/machine-id")); }

std::string MachineFacts::systemVersion() const {
    for (const char* file : {"etc/os-release", "usr/lib/os-release"}) {
        const std::string text = readText(file);
        // The first file with text decides. If it has no VERSION_ID the result is empty, and the
        // second file is not consulted.
        if (!text.empty()) return osReleaseValue(text, "VERSION_ID");
    }
    return {};
}

std::string MachineFacts::osReleaseValue(const std::string& text, std::string_view key) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // The "=" must follow the key directly, so "VERSION" does not match a "VERSION_ID=" line.
        // The size test comes first and keeps line[key.size()] within the line.
        if (line.size() <= key.size() || line.compare(0, key.size(), key) != 0 || line[key.size()] != '=') continue;
        std::string raw = trimmed(line.substr(key.size() + 1));
        if (raw.empty() || (raw.front() != '"' && raw.front() != '\'')) return raw;
        // A quoted value ends at its closing quote; a backslash takes the next character as it is.
        std::string value;
        for (std::size_t i = 1; i < raw.size() && raw[i] != raw.front(); ++i) {
            // Only double quotes know the backslash: "a\"b" gives a"b, while between single quotes
            // it stays an ordinary character. The bound keeps a backslash at the very end from
            // reading past the text.
            if (raw[i] == '\\' && raw.front() == '"' && i + 1 < raw.size()) ++i;
            value += raw[i];
        }
        return value;
    }
    return {};
}

std::string MachineFacts::fileSystemName() const {
    struct statfs info {};
    if (statfs(root_.c_str(), &info) != 0) return {};
    // f_type can be a signed 32-bit value, where a number such as 0x9123683E is negative. Going
    // through unsigned long and masking to 32 bits gives the same number on every word size, ready
    // to compare with the table.
    return fileSystemNameOf(static_cast<std::uint64_t>(static_cast<unsigned long>(info.f_type)) & 0xFFFFFFFFu);
}

std::string MachineFacts::fileSystemNameOf(std::uint64_t magic) {
    struct Known {
        std::uint64_t magic;
        const char* name;
    };
    // The kernel's magic numbers (linux/magic.h); ext2 and ext3 share ext4's.
    static constexpr Known kKnown[] = {
        {0xEF53, "ext4"},      {0x9123683E, "btrfs"},    {0x58465342, "xfs"},     {0xF2F52010, "f2fs"},
        {0x2FC12FC1, "zfs"},   {0xCA451A4E, "bcachefs"}, {0x3153464A, "jfs"},     {0x52654973, "reiserfs"},
        {0x01021994, "tmpfs"}, {0x858458F6, "ramfs"},    {0x794C7630, "overlay"}, {0x73717368, "squashfs"},
        {0x6969, "nfs"},       {0xFF534D42, "cifs"},     {0xFE534D42, "smb2"},    {0x65735546, "fuse"},
        {0x4D44, "vfat"},      {0x2011BAB0, "exfat"},    {0x5346544E, "ntfs"},
    };
    for (const Known& known : kKnown)
        if (known.magic == magic) return known.name;
    return {};
}

std::string MachineFacts::blockDeviceSerial(const std::string& device) const {
    const std::filesystem::path base = std::filesystem::path("sys/block") / device;
    // Removable media give no serial, so diskSerial() does not change with a stick that happens to
    // be plugged in.
    if (trimmed(readText(base / "removable")) == "1") return {};
    if (std::string serial = withoutBlanksAndQuotes(readText(base / "device/serial")); !serial.empty()) return serial;
    // Disks that report no serial file still carry their world-wide identifier.
    for (const char* file : {"wwid", "device/wwid"})
        if (std::string wwid = withoutBlanksAndQuotes(readText(base / file)); !wwid.empty()) return wwid;
    // The udev database keeps what the disk reported when it was added: "E:KEY=value" lines.
    const std::string number = trimmed(readText(base / "dev"));
    // The text is a device number such as "259:0", which leads to run/udev/data/b259:0. A slash in
    // it would lead to a different folder.
    if (number.empty() || number.find('/') != std::string::npos) return {};
    std::istringstream lines(readText(std::filesystem::path("run/udev/data") / ("b" + number)));
    std::string line;
    constexpr std::string_view kKey = "E:ID_SERIAL_SHORT=";
    while (std::getline(lines, line))
        if (line.compare(0, kKey.size(), kKey) == 0) return withoutBlanksAndQuotes(line.substr(kKey.size()));
    return {};
}

std::string MachineFacts::diskSerial() const {
    // NVMe serials belong to the controller, so these are asked before the block devices.
    // Otherwise the first block device by name with any identifier wins.
    for (const std::string& controller : listOf(root_ / "sys/class/nvme")) {
        std::string serial =
            withoutBlanksAndQuotes(readText(std::filesystem::path("sys/class/nvme") / controller / "serial"));
        if (!serial.empty()) return serial;
    }
    for (const std::string& device : listOf(root_ / "sys/block")) {
        if (skippedBlockDevice(device)) continue;
        if (std::string serial = blockDeviceSerial(device); !serial.empty()) return serial;
    }
    return {};
}

std::uint64_t MachineFacts::diskSizeBytes() const {
    // Chosen apart from diskSerial(): a disk without a serial counts here, so the two values can
    // belong to different disks.
    for (const std::string& device : listOf(root_ / "sys/block")) {
        if (skippedBlockDevice(device)) continue;
        const std::filesystem::path base = std::filesystem::path("sys/block") / device;
        if (trimmed(readText(base / "removable")) == "1") continue;
        // The kernel gives this size in units of 512 bytes whatever the disk's own sector size:
        // 1953525168 units are 1000204886016 bytes. A size of 0, as from an empty drive, moves on
        // to the next device.
        if (const std::uint64_t sectors = parseUnsigned(trimmed(readText(base / "size")), 10); sectors > 0)
            return sectors * 512;
    }
    return 0;
}

std::optional<MachineFacts::CpuIdWords> MachineFacts::cpuId() const {
    return cpuIdSource_ ? cpuIdSource_() : std::nullopt;
}

std::string MachineFacts::processorIdText() const {
    const auto words = cpuId();
    if (!words) return {};
    std::uint8_t bytes[8];
    // Each word is written with its lowest byte first, signature before features; the shifts make
    // this independent of the machine's byte order. Signature 0x000906EA and features 0xBFEBFBFF
    // give "EA060900FFFBEBBF".
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<std::uint8_t>(words->signature >> (8 * i));
        bytes[4 + i] = static_cast<std::uint8_t>(words->features >> (8 * i));
    }
    return hexBytes(bytes, sizeof bytes, "");
}

}  // namespace platform
