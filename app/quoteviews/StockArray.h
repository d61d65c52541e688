#pragma once
// The user's watch list, kept in "ZOZ.rtf" (a keyed archive whose root is the list of entry
// texts) in the folder "vemo_macosx" of Application Support. The stored list holds every
// entry in order; the page list (markets 0 to 2) and the extension list (markets above 2)
// are rebuilt from it on every read. An entry that does not parse ("XYZ12") is the user's
// all the same: it keeps its place and is saved again, and the list shows it as an unknown
// code, a market without a code ("5#") too; only the placeholder of no code ("1null") is
// dropped.
//
// A file that cannot be opened or read (no permission, not a file) is left where it is and
// nothing is saved over it for the rest of the run: the list in memory is the run's own. A
// file that reads but does not decode is renamed aside ("ZOZ.rtf.corrupt", then
// ".corrupt1", ...) before the list starts empty; when even that fails, it is left as an
// unreadable one is. Either is told once through takeFileTrouble. Saves are atomic and say
// whether they worked. The list is private to the user: the file is 0600 in a 0700 folder,
// and one found open to others is closed when the store is made. Main thread only.

#include "shell/MainViewPanes.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace etrade {

class StockArray : public WatchList {
public:
    static constexpr const char* kFileName = "ZOZ.rtf";
    static constexpr const char* kRootKey = "root";
    // The file's permission bits; its folder is made 0700.
    static constexpr unsigned kFileMode = 0600;

    struct Entry {
        std::int32_t market = 0;
        std::string code;
    };

    // The folder defaults to Application Support/vemo_macosx; it is created when missing.
    StockArray();
    explicit StockArray(std::filesystem::path folder);

    // The market before the first "#" and the code after it; without "#", the first
    // character's digit and the rest. None for a missing or "null" code or a market that is
    // not a number.
    static std::optional<Entry> parseEntry(std::string_view entry);

    std::int32_t nCount() const override { return nCount_; }
    bool bIsEmpty() const { return bIsEmpty_; }
    const std::vector<std::string>& stockArray() const { return stockArray_; }
    const std::vector<std::string>& stockCodeArray() const { return stockCodeArray_; }
    const std::vector<std::string>& stockExtArray() const { return stockExtArray_; }
    const std::filesystem::path& theFilePath() const { return theFilePath_; }
    std::filesystem::path filePath() const { return theFilePath_ / kFileName; }
    // Where the last unreadable file was moved, if it was.
    const std::optional<std::filesystem::path>& keptAside() const { return keptAside_; }

    bool addStockCode(const std::string& code, std::int32_t market) override;
    bool addStockCode(std::string_view entry);
    bool deleteObject(const std::string& entry) override;
    bool deleteObjectWithIndex(std::int32_t index);
    bool setObjectFrom(std::int32_t from, std::int32_t to);
    bool moveEntry(const std::string& entry, bool up) override;
    bool saveData() override;
    void readData() override;
    std::optional<FileTrouble> takeFileTrouble() override { return std::exchange(trouble_, std::nullopt); }
    void initWithTheArray(const std::vector<std::string>& entries);
    bool stockInArray(std::int32_t market, const std::string& code) override;
    // Key "0" (page list) and key "1" (extension list), each joined without separators;
    // entries that do not parse are left out, as they cannot be asked for.
    std::pair<std::string, std::string> getStockCodeString() const;
    // The entries of the page list from `start` on that parse, joined; those that do not still
    // take their rows (see getStockCode).
    std::string getStockCodeString2(std::int32_t start, std::int32_t num) override;
    std::string getStockCode(std::int32_t start, std::int32_t num, std::int32_t row) override;

private:
    void clearLists();
    // The placeholder of no code older versions stored ("1null", "5#null"); a market
    // without a code ("5#") is not one.
    static bool isAbsent(std::string_view entry);
    // An entry read from the file or handed over: one that does not parse is kept as it is
    // (in the page list unless it holds "#"), so that it is shown and saved again.
    void keepStoredEntry(const std::string& entry);
    void removedOne();
    // Moves an undecodable file aside; false when it stays where it was.
    bool keepAside();
    // Leaves the file alone for the rest of the run.
    void leaveFileAlone(const std::string& why);
    // Rebuilds the page and extension lists from the stored list in memory.
    void rebuildFromMemory();

    std::int32_t nCount_ = 0;
    bool bIsEmpty_ = true;
    std::vector<std::string> stockArray_;
    std::vector<std::string> stockCodeArray_;
    std::vector<std::string> stockExtArray_;
    std::filesystem::path theFilePath_;
    std::optional<std::filesystem::path> keptAside_;
    std::optional<FileTrouble> trouble_;
    bool fileLeftAlone_ = false;
    // Whether readData ran: stockInArray reads the file into an empty list once only.
    bool readOnce_ = false;
};

}  // namespace etrade
