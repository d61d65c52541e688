#pragma once
// Facts about this machine for the terminal-identification record of the trade login:
// host and kernel names, the user's full name, memory, processor, addresses, platform
// identifiers and the system disk's serial number. Linux has no registry of platform
// properties to ask, so every fact comes from a file of procfs, sysfs, the udev database or
// /etc, each read below `root`, so that a test can point the whole layer at a fixture tree.
// The facts that no file gives (the interface addresses, the interfaces' hardware addresses
// and the processor's identification words) come from replaceable sources. Nothing here
// starts a tool.
//
// A fact that cannot be read (a missing file, a root-only one such as the platform serial
// number) is the empty text or 0; no call fails. Any thread; the object is not changed by
// reading.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class MachineFacts {
public:
    struct CpuIdWords {
        std::uint32_t signature = 0;  // leaf 1, EAX
        std::uint32_t features = 0;  // leaf 1, EDX
    };
    // One link-layer entry of the interface list.
    struct LinkAddress {
        std::string name;
        bool up = false;
        bool loopback = false;
        std::vector<std::uint8_t> bytes;
    };
    using Ipv4Source = std::function<std::vector<std::string>()>;
    using CpuIdSource = std::function<std::optional<CpuIdWords>()>;
    using LinkSource = std::function<std::vector<LinkAddress>()>;

    explicit MachineFacts(std::filesystem::path root = "/");

    const std::filesystem::path& root() const { return root_; }
    // Replace the interface list (getifaddrs by default) and the processor identification
    // instruction (leaf 1 on x86, none elsewhere).
    void setIpv4Source(Ipv4Source source) { ipv4Source_ = std::move(source); }
    void setCpuIdSource(CpuIdSource source) { cpuIdSource_ = std::move(source); }
    // Replace the link-layer entries of the interface list (getifaddrs, AF_PACKET).
    void setLinkSource(LinkSource source) { linkSource_ = std::move(source); }

    std::string hostName() const;  // proc/sys/kernel/hostname
    std::string kernelType() const;  // proc/sys/kernel/ostype ("Linux")
    // The comment field of the effective user's etc/passwd entry up to its first comma,
    // else the login name.
    std::string userFullName() const;
    // Installed memory: online memory blocks of sysfs, else MemTotal of proc/meminfo.
    std::uint64_t memoryBytes() const;
    std::string cpuBrand() const;  // "model name" of proc/cpuinfo
    std::uint32_t cpuCount() const;  // "processor" entries of proc/cpuinfo
    // Every IPv4 address of the machine's interfaces, in list order, as dotted text.
    std::vector<std::string> ipv4Addresses() const;
    // The interface of the default route (proc/net/route), else the first one by name that
    // is not the loopback; empty when there is none.
    std::string primaryInterface() const;
    // That interface's hardware address, "AA:BB:CC:DD:EE:FF"; empty when missing or zero.
    std::string hardwareAddress() const;
    // The hardware address of the first interface of the list that is up and not the
    // loopback, "AA:BB:CC:DD:EE:FF"; entries without a six-byte, non-zero address (tunnels)
    // are passed over. Empty when there is none.
    std::string activeLinkAddress() const;
    std::string platformUuid() const;  // sys/class/dmi/id/product_uuid (root only)
    std::string platformSerial() const;  // sys/class/dmi/id/product_serial (root only)
    std::string chassisType() const;  // sys/class/dmi/id/chassis_type
    std::string machineId() const;  // etc/machine-id
    // VERSION_ID of etc/os-release, else of usr/lib/os-release ("22.04"); empty when unset.
    std::string systemVersion() const;
    // The type of the file system that holds the root folder (statfs), by name: "ext4",
    // "btrfs", "xfs", ...; empty when statfs fails or the type has no name here.
    std::string fileSystemName() const;
    // The serial number of the first internal disk: an NVMe controller's, else a fixed
    // block device's from sysfs or from the udev database; blanks and quotes removed.
    std::string diskSerial() const;
    // The size of that disk's first fixed block device in bytes (sysfs counts 512-byte
    // sectors); 0 when there is none.
    std::uint64_t diskSizeBytes() const;
    std::optional<CpuIdWords> cpuId() const;
    // The processor identification as firmware tables print it: the signature's four bytes
    // then the feature word's, lowest byte first, upper-case hexadecimal without blanks
    // ("EA060900FFFBEBBF"); empty without the instruction.
    std::string processorIdText() const;

    static std::string fileSystemNameOf(std::uint64_t magic);
    // The value of `key` in an os-release(5) text, quotes and backslash escapes undone.
    static std::string osReleaseValue(const std::string& text, std::string_view key);

    // Cuts a text read from a file: surrounding blanks and line breaks go.
    static std::string trimmed(std::string text);

private:
    std::string readText(const std::filesystem::path& relative) const;
    std::string addressOf(const std::string& interface) const;
    std::string blockDeviceSerial(const std::string& device) const;

    std::filesystem::path root_;
    Ipv4Source ipv4Source_;
    CpuIdSource cpuIdSource_;
    LinkSource linkSource_;
};

}  // namespace platform
