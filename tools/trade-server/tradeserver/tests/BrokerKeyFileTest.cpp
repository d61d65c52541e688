// The loopback trade server's key kept in a file of its own across restarts.
#include "tradeserver/BrokerSimulator.h"

#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

namespace fs = std::filesystem;
using platform::test::TempDir;

// Constructs brokers on key files in temporary directories and compares key fingerprints,
// permission bits and file sizes. One test builds a broker twice on the same path and once on
// another; the other feeds the constructor malformed files, sized from a good one, and expects it
// to throw.
fs::perms modeOf(const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; }

TEST(BrokerKeyFile, TheFirstStartMakesAPrivateFileAndLaterStartsKeepItsKey) {
    TempDir dir("tradekey");
    const fs::path file = dir / "keys/trade-server.key";
    // The broker is a temporary, gone at the end of this statement, so the equal fingerprint from
    // the second one below can only have come through the file.
    const std::string first = tradeserver::BrokerSimulator(file).keyFingerprint();
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(modeOf(file), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(modeOf(file.parent_path()), fs::perms::owner_all);
    EXPECT_EQ(tradeserver::BrokerSimulator(file).keyFingerprint(), first);
    // Another file is another key.
    EXPECT_NE(tradeserver::BrokerSimulator(dir / "other.key").keyFingerprint(), first);
}

TEST(BrokerKeyFile, AFileThatIsNoKeyFileIsRefusedAndLeftAlone) {
    TempDir dir("tradekey");
    const fs::path good = dir / "good.key";
    (void)tradeserver::BrokerSimulator(good);
    // Measured from a real key file, so "another mark" has the right length and can only be
    // refused for its content, while "too long" is over by a single byte.
    const auto size = fs::file_size(good);
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"short", std::string(100, 'x')},
        {"another mark", std::string(size, 'x')},
        {"too long", std::string(size + 1, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir.write(std::string(c.name) + ".key", c.bytes);
        EXPECT_THROW(tradeserver::BrokerSimulator{file}, std::runtime_error);
        EXPECT_EQ(fs::file_size(file), c.bytes.size());
    }
}

}  // namespace
