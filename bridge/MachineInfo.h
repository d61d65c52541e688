#pragma once
// The bridge's description of the computer it runs on: local and internet addresses, the
// hardware identifiers, memory and disk sizes, and the terminal-information texts that the
// transaction engine sends to servers, with the engine's own machine-information texts read
// and written through the application core's options.
//
// Every machine fact comes from platform::MachineFacts (files below its root, the interface
// list, the processor's identification instruction); no tool or shell is ever started. The
// hardware facts are read once, on the first terminal-information call, and kept for the
// object's life; the local address list alone is replaced later by the engine's. Texts are
// UTF-8; texts from and to the core are GB18030. No call fails: what cannot be read is the
// empty text or 0. Main thread only; the object is not safe for concurrent calls.

#include "bridge/ISessionTypes.h"
#include "bridge/TerminalInfo.h"

#include "appcore/IAppCore.h"
#include "sys/MachineFacts.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace bridge {

struct MachineInfoSettings {
    // Wire texts of the terminal-information forms (see TerminalInfo).
    std::string osName = "OS X";
    std::string qsbsSuffix = "_IMAC";
    // The application's name, sent as "AMWTagInfo".
    std::string bundleName = "eTrade";
};

class MachineInfo {
public:
    using Settings = MachineInfoSettings;

    // The core and the sessions must outlive the object.
    MachineInfo(qor::mobile::IAppCore& core, ISessionTypes& sessions,
                platform::MachineFacts facts = platform::MachineFacts(), Settings settings = Settings());

    // The application core's machine-information flag (3 until the core's own is given), and
    // whether the process runs with user id 0 (geteuid by default).
    void setMachFlagSource(std::function<int()> source) { machFlag_ = std::move(source); }
    void setSuperUserCheck(std::function<bool()> check) { superUser_ = std::move(check); }

    // ---- Facts of the machine --------------------------------------------------------------
    // The IPv4 addresses of the interfaces in list order, "127.0.0.1" left out, "," between.
    std::string getip() const;
    std::string GetInterNetIp();
    std::string GetMacIMEI2() const;
    std::string GetUserName() const;
    int GetMemSize() const;
    // Kernel texts by number: 1 the kernel's type name, 10 the host name.
    std::string getSysInfo2(int n) const;
    // Hardware texts by number: none is known on this system.
    std::string getSysInfo3(int n) const;
    // Hardware integers by number: 3 the count of processors.
    int getSysInfo(int n) const;
    // Kernel integers by number: none is known on this system.
    int getSysInfo4(int n) const;
    // Texts by system-control name: "machdep.cpu.brand_string" the processor brand.
    std::string getSysInfoByName(const char* name) const;
    std::string GetHardDiskSerial() const;
    std::string GetHardDiskSerial2() const;
    float GetHDDSize() const;
    std::string GetFileSystem() const { return {}; }
    std::string macaddress1() const;
    std::string macaddress() const;
    std::string GetHardUUid() const;
    std::string GetHardSerial() const;

    // ---- Terminal information ---------------------------------------------------------------
    // Flags 2 and 3 answer the engine's machine-information text, 0 the "5;" form, 1 the "7;"
    // form; any other flag "zediv". The udid and token are not used.
    std::string GetMachineInfo(const std::string& lead, const std::string& udid, const std::string& token,
                               const std::string& qsbs, const std::string& ver, const std::string& bulidver, int flag,
                               int session);
    // The same with the application core's flag.
    std::string GetMachineInfo(const std::string& lead, const std::string& udid, const std::string& token,
                               const std::string& qsbs, const std::string& ver, const std::string& bulidver,
                               int session);
    int GetMachFlag2() const { return machFlag_ ? machFlag_() : 3; }

    // ---- The engine's texts of a session --------------------------------------------------
    std::string GetEthernetIp(int type);
    // Only the first item when the server reported several.
    std::string GetInternetIP(int type);
    std::string GetZedivMacInfo(int type) { return engineText("MachineInfo", type); }
    std::string GetZedivMacInfo2(int type) { return engineText("MobMachineInfo", type); }
    std::string GetZedivMacInfo3(int type) { return engineText("MobileMachineInfoFmt", type); }

    // Tells the session manager that the system is exiting.
    void OnSysWillTerminate();

    static bool cleanHalfCharacter(std::uint8_t* buffer, int len);
    static void WriteLog(const std::string&) {}
    static std::string GetCompileDate2();
    static std::string GetCompileTime();

private:
    // The hardware facts, read once.
    struct Kept {
        std::string hardwareUuid, platformSerial, machineType, diskSerials, cpuId, cpuBrand, kernelType, macAddress;
        int memoryGB = 0;
        std::uint32_t cpuCount = 0;
        float systemDiskGB = 0;
        std::string fileSystemName;
    };

    const Kept& kept();
    std::string sessionName(int type);
    std::string engineText(const char* key, int type);
    void storeItem(const char* key, const std::string& text, int type);
    TerminalInfo terminalInfo(const Kept& facts);

    qor::mobile::IAppCore& core_;
    ISessionTypes& sessions_;
    platform::MachineFacts facts_;
    Settings settings_;
    std::function<int()> machFlag_;
    std::function<bool()> superUser_;
    std::once_flag keptOnce_;
    Kept kept_;
    std::string localAddresses_;
    bool haveLocalAddresses_ = false;
};

}  // namespace bridge
