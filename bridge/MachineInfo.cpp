/*
 * Collects facts about the machine and combines them with the engine's own text into the terminal
 * information that logins send. Small getters wrap the platform facts, and kept() reads the
 * lasting ones once and caches them. GetMachineInfo builds a record from that cache and fresh
 * values, stores it in the core, reads the engine's text back and returns either that text or a
 * form. Core texts are converted from and to GB18030 in engineText and storeItem, which address a
 * session by its name.
 */
#include "bridge/MachineInfo.h"

#include "bridge/MachineInfoTexts.h"

#include "foundation/TextCodec.h"

#include <unistd.h>

#include <cstring>

namespace bridge {

namespace {

// The engine answers its machine-information texts into a buffer of this size.
constexpr int kEngineTextSize = 5120;

}  // namespace

// The two functions set here are defaults: the flag source gives 3 and the root test looks at the
// effective user id.
MachineInfo::MachineInfo(qor::mobile::IAppCore& core, ISessionTypes& sessions, platform::MachineFacts facts,
                         Settings settings)
    : core_(core), sessions_(sessions), facts_(std::move(facts)), settings_(std::move(settings)),
      machFlag_([] { return 3; }), superUser_([] { return geteuid() == 0; }) {}

std::string MachineInfo::getip() const {
    std::string joined;
    for (const std::string& address : facts_.ipv4Addresses()) {
        // Only this exact loopback address is left out; the others are joined with commas in the
        // order given, and none at all gives "".
        if (address == "127.0.0.1") continue;
        if (!joined.empty()) joined += ",";
        joined += address;
    }
    return joined;
}

std::string MachineInfo::GetInterNetIp() { return MachineInfoTexts::fromCore(sessions_.GetInternetIp(0)); }

std::string MachineInfo::GetMacIMEI2() const { return facts_.chassisType(); }

std::string MachineInfo::GetUserName() const { return facts_.userFullName(); }

// The shift counts whole units of 2^30 bytes and drops the rest: 17179869184 bytes give 16, while
// 16800000000 give 15.
int MachineInfo::GetMemSize() const { return static_cast<int>(facts_.memoryBytes() >> 30); }

std::string MachineInfo::getSysInfo2(int n) const {
    if (n == 1) return facts_.kernelType();
    if (n == 10) return facts_.hostName();
    return {};
}

std::string MachineInfo::getSysInfo3(int) const { return {}; }

int MachineInfo::getSysInfo(int n) const { return n == 3 ? static_cast<int>(facts_.cpuCount()) : 0; }

int MachineInfo::getSysInfo4(int) const { return 0; }

std::string MachineInfo::getSysInfoByName(const char* name) const {
    if (name != nullptr && std::strcmp(name, "machdep.cpu.brand_string") == 0) return facts_.cpuBrand();
    return {};
}

std::string MachineInfo::GetHardDiskSerial() const { return facts_.diskSerial(); }

std::string MachineInfo::GetHardDiskSerial2() const { return facts_.diskSerial(); }

float MachineInfo::GetHDDSize() const {
    // The division runs in double and keeps the fraction, unlike GetMemSize: 500107862016 bytes
    // give about 465.76.
    return static_cast<float>(static_cast<double>(facts_.diskSizeBytes()) / (1024.0 * 1024.0 * 1024.0));
}

std::string MachineInfo::macaddress1() const { return facts_.activeLinkAddress(); }

std::string MachineInfo::macaddress() const {
    // The address of the active link wins; the hardware address is used only when there is none.
    std::string address = macaddress1();
    return address.empty() ? facts_.hardwareAddress() : address;
}

// Reading the platform's own UUID needs root; the machine id stands in for it otherwise.
std::string MachineInfo::GetHardUUid() const {
    std::string uuid = facts_.platformUuid();
    return uuid.empty() ? facts_.machineId() : uuid;
}

std::string MachineInfo::GetHardSerial() const { return facts_.platformSerial(); }

const MachineInfo::Kept& MachineInfo::kept() {
    // The facts are gathered on the first call only, and concurrent first callers wait for it to
    // finish. Later changes to the machine do not show in them.
    std::call_once(keptOnce_, [this] {
        kept_.hardwareUuid = GetHardUUid();
        kept_.platformSerial = GetHardSerial();
        // The local addresses live outside kept_ because GetMachineInfo may replace them later;
        // ones already present are not overwritten here.
        if (!haveLocalAddresses_) localAddresses_ = getip();
        haveLocalAddresses_ = true;
        kept_.machineType = GetMacIMEI2();
        kept_.diskSerials = GetHardDiskSerial2();
        // Firmware tables print the processor id only for root; it is sent as they show it.
        if (superUser_ && superUser_()) kept_.cpuId = facts_.processorIdText();
        kept_.memoryGB = GetMemSize();
        kept_.cpuBrand = getSysInfoByName("machdep.cpu.brand_string");
        kept_.cpuCount = static_cast<std::uint32_t>(getSysInfo(3));
        kept_.kernelType = getSysInfo2(1);
        kept_.macAddress = macaddress();
        kept_.systemDiskGB = GetHDDSize();
        kept_.fileSystemName = facts_.fileSystemName();
    });
    return kept_;
}

// Mixes the cached facts with values read again on each call: the user name, the system version,
// the host name and the internet address. The lists, the local addresses and the caller's texts
// are left for GetMachineInfo to fill.
TerminalInfo MachineInfo::terminalInfo(const Kept& facts) {
    TerminalInfo info;
    info.osName = settings_.osName;
    info.qsbsSuffix = settings_.qsbsSuffix;
    info.userFullName = GetUserName();
    info.memoryGB = facts.memoryGB;
    info.cpuBrand = facts.cpuBrand;
    info.cpuCount = facts.cpuCount;
    info.cpuId = facts.cpuId;
    info.kernelType = facts.kernelType;
    info.productVersion = facts_.systemVersion();
    info.diskSerials = facts.diskSerials;
    info.hardwareUuid = facts.hardwareUuid;
    info.fileSystemName = facts.fileSystemName;
    info.systemDiskGB = facts.systemDiskGB;
    info.platformSerial = facts.platformSerial;
    info.bundleName = settings_.bundleName;
    info.hostName = getSysInfo2(10);
    info.internetAddress = GetInterNetIp();
    info.macAddress = facts.macAddress;
    info.machineType = facts.machineType;
    return info;
}

// Flags 2 and 3 return the engine's text, 0 and 1 a form built here, and any other flag a fixed
// word. The second and third arguments are ignored.
std::string MachineInfo::GetMachineInfo(const std::string& lead, const std::string&, const std::string&,
                                        const std::string& qsbs, const std::string& ver, const std::string& bulidver,
                                        int flag, int session) {
    TerminalInfo info = terminalInfo(kept());

    const std::vector<std::string> engine = MachineInfoTexts::split(engineText("MachineInfo", session), ';');
    // The engine's text may have fewer items, so each position is checked before use; a short text
    // leaves the lists as they were.
    if (engine.size() >= 8) info.addressList = MachineInfoTexts::cleanList(engine[7], "127.0.0.1", "0.0.0.0");
    if (engine.size() >= 9) info.macList = MachineInfoTexts::cleanList(engine[8], "000000000000");
    storeItem("MachineInfoItem", info.json(), session);

    // This second reading happens after "MachineInfoItem" was stored, and it is the one that flags
    // 2 and 3 return. The first served only to fill the lists of that item.
    std::string text = engineText("MachineInfo", session);
    if (flag == 2 || flag == 3) return text;

    const std::vector<std::string> fields = MachineInfoTexts::split(text, ';');
    // A filled first field replaces the local addresses for later calls too; an empty one leaves
    // the earlier value in use.
    if (!fields[0].empty()) localAddresses_ = fields[0];
    info.localAddresses = localAddresses_;
    info.port = MachineInfoTexts::portText(fields);
    info.lead = lead;
    info.qsbs = qsbs;
    info.ver = ver;
    info.bulidver = bulidver;
    // By this point the item is already stored and the local addresses may have changed, so an
    // unknown flag still has those effects. It does not reach "MobMachineInfo".
    if (flag != 0 && flag != 1) return "zediv";
    // Texts read from system files may hold stray bytes; the caller and the core get UTF-8.
    std::string form = MachineInfoTexts::wellFormedUtf8(flag == 0 ? info.form5() : info.form7());
    storeItem("MobMachineInfo", form, session);
    return form;
}

std::string MachineInfo::GetMachineInfo(const std::string& lead, const std::string& udid, const std::string& token,
                                        const std::string& qsbs, const std::string& ver, const std::string& bulidver,
                                        int session) {
    // The flag from GetMachFlag2 decides whether the caller gets the engine's text or a form.
    return GetMachineInfo(lead, udid, token, qsbs, ver, bulidver, GetMachFlag2(), session);
}

std::string MachineInfo::sessionName(int type) {
    // A missing session and a session without a name both give "", and the callers still go to the
    // core with that name.
    qor::mobile::ISession* session = sessions_.FindSessionOfType(type);
    const char* name = session ? session->GetSessionName() : nullptr;
    return name ? name : "";
}

std::string MachineInfo::engineText(const char* key, int type) {
    const std::string name = sessionName(type);
    // The buffer starts zeroed, so a call that writes nothing reads as an empty text. The result
    // code is not looked at, and strnlen keeps the read inside the buffer.
    char buffer[kEngineTextSize] = {};
    core_.GetOpt(key, buffer, kEngineTextSize, name.c_str());
    return MachineInfoTexts::fromCore(std::string_view(buffer, strnlen(buffer, sizeof buffer)));
}

void MachineInfo::storeItem(const char* key, const std::string& text, int type) {
    const std::string name = sessionName(type);
    const platform::TextResult bytes =
        platform::TextCodec::fromUtf8(MachineInfoTexts::wellFormedUtf8(text), platform::Charset::Gb18030);
    core_.SetOpt(key, bytes.text.c_str(), name.c_str());
}

std::string MachineInfo::GetEthernetIp(int type) {
    qor::mobile::ISession* session = sessions_.FindSessionOfType(type);
    if (session == nullptr) return {};
    // The returned string is held in a local because text points into it until the conversion is
    // done.
    const TClibStr address = session->GetEthernetIp();
    const char* text = address;
    return text ? MachineInfoTexts::fromCore(text) : std::string();
}

std::string MachineInfo::GetInternetIP(int type) {
    // Takes the first item for the given type, whereas GetInterNetIp returns the whole text and is
    // fixed to type 0.
    return MachineInfoTexts::firstItem(MachineInfoTexts::fromCore(sessions_.GetInternetIp(type)));
}

void MachineInfo::OnSysWillTerminate() {
    // Without a session manager there is nothing to mark, and the call does nothing.
    if (qor::mobile::ISessionManager* manager = core_.GetSessionManager()) manager->SetExiting();
}

bool MachineInfo::cleanHalfCharacter(std::uint8_t* buffer, int len) {
    return MachineInfoTexts::cleanHalfCharacter(buffer, len);
}

std::string MachineInfo::GetCompileDate2() { return MachineInfoTexts::buildDate(); }

std::string MachineInfo::GetCompileTime() { return MachineInfoTexts::buildDateTime(); }

}  // namespace bridge
