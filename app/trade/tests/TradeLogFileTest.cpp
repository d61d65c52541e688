// The diagnostic log file and the hardware address.
#include "trade/HardwareAddress.h"
#include "trade/TradeLogFile.h"

#include "foundation/FileIO.h"
#include "foundation/LocalDate.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace etrade {
namespace {

namespace fs = std::filesystem;

class FolderTest : public ::testing::Test {
protected:
    // An absent file reads as "<missing>", so it cannot pass for an empty one, and a failed
    // comparison shows what happened.
    std::string read(const fs::path& p) {
        auto b = platform::FileIO::readFile(p, 1 << 20);
        return b ? std::string(b->begin(), b->end()) : std::string("<missing>");
    }
    void write(const fs::path& p, const std::string& text) {
        // An ofstream does not create folders, so they must exist first. The temporary stream
        // closes at the end of its statement, so the text is written out before the code under
        // test reads it.
        fs::create_directories(p.parent_path());
        std::ofstream(p) << text;
    }

    platform::test::TempDir scratch_{"trade"};
    // Members are initialised in the order of their declaration, so scratch_ has to stay above
    // dir.
    const fs::path dir = scratch_.path();
};

using TradeLogFileTest = FolderTest;

TEST_F(TradeLogFileTest, EntriesAreAppendedWithTheirTime) {
    // The clock stands still, so both entries and the expected text share one stamp.
    auto clock = std::make_shared<platform::FixedSystemClock>(std::chrono::system_clock::now());
    TradeLogFile log(clock);
    log.setPath(dir / "log.txt");
    log.SetLog("first");
    const std::string stamp = platform::LocalDate::formatDateTime(*clock);
    EXPECT_EQ(read(dir / "log.txt"), stamp + "---/first\r");
    log.SetLog("two\rlines");
    // An entry ends in a bare "\r", and a "\r" inside the text is kept as it is, so counting "\r"
    // does not count entries.
    EXPECT_EQ(read(dir / "log.txt"), stamp + "---/first\r" + stamp + "---/two\rlines\r");
}

TEST_F(TradeLogFileTest, NoPathOrNoFolderWritesNothing) {
    TradeLogFile log;
    EXPECT_NO_THROW(log.SetLog("nowhere"));
    // The file's folder does not exist. The entry is dropped without an exception and the folder
    // is not created.
    log.setPath(dir / "missing" / "log.txt");
    EXPECT_NO_THROW(log.SetLog("lost"));
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

// NOLINTBEGIN(concurrency-mt-unsafe): the test's one thread changes its environment and puts it back
TEST_F(TradeLogFileTest, DefaultPathLiesInTheBrokersTradeFolder) {
    const char* old = std::getenv("XDG_DATA_HOME");
    // setenv may invalidate the pointer from getenv, so the value is copied first. Afterwards old
    // serves only to tell an unset variable from an empty one.
    const std::string saved = old ? old : "";
    setenv("XDG_DATA_HOME", dir.c_str(), 1);
    EXPECT_EQ(TradeLogFile::defaultPath(), dir / "vemo_macosx/Library/Caches/duvidid/PLAR/udata/wtdata/log.txt");
    if (old)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}
// NOLINTEND(concurrency-mt-unsafe)

using HardwareAddressTest = FolderTest;

TEST_F(HardwareAddressTest, DefaultRouteInterfaceFirstThenTheFirstOther) {
    write(dir / "sys/class/net/lo/address", "00:00:00:00:00:00\n");
    write(dir / "sys/class/net/eth0/address", "0a:1b:2c:3d:4e:5f\n");
    write(dir / "sys/class/net/wlan0/address", "aa:bb:cc:dd:ee:ff\n");
    // Without a route table eth0 is taken and lo is passed over. The address loses its colons and
    // line end and turns to capitals: 0a:1b:2c:3d:4e:5f gives 0A1B2C3D4E5F.
    EXPECT_EQ(HardwareAddress::getMacAddress(dir), "0A1B2C3D4E5F");
    // Destination 00000000 marks the default route, so wlan0 wins although eth0 has the earlier
    // row.
    write(dir / "proc/net/route",
          "Iface\tDestination\tGateway\n"
          "eth0\t0010A8C0\t00000000\n"
          "wlan0\t00000000\t0101A8C0\n");
    EXPECT_EQ(HardwareAddress::getMacAddress(dir), "AABBCCDDEEFF");
}

TEST_F(HardwareAddressTest, NothingUsableGivesTheEmptyText) {
    EXPECT_EQ(HardwareAddress::getMacAddress(dir), "");
    write(dir / "sys/class/net/lo/address", "00:00:00:00:00:00\n");
    // Four octets are not a hardware address of six, so sit0 does not count either.
    write(dir / "sys/class/net/sit0/address", "00:00:00:00\n");
    EXPECT_EQ(HardwareAddress::getMacAddress(dir), "");
}

}  // namespace
}  // namespace etrade
