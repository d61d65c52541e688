#include "quoteviews/StockArray.h"

#include "foundation/FileIO.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/Log.h"
#include "foundation/StandardPaths.h"
#include "records/localCache.h"

#include <algorithm>
#include <charconv>

namespace etrade {

StockArray::StockArray() : StockArray(platform::StandardPaths::applicationSupport() / "vemo_macosx") {}

StockArray::StockArray(std::filesystem::path folder) : theFilePath_(std::move(folder)) {
    // The list is the user's own, kept as the rest of the user's files are: the folder 0700
    // and the file 0600. A folder or a file an earlier version made open to others is closed.
    localCache::makePrivateFolders(theFilePath_);
    std::error_code ec;
    if (!std::filesystem::is_directory(theFilePath_, ec)) {
        platform::Log::warning("watch list folder not made: ", theFilePath_.string());
        return;
    }
    for (const std::filesystem::path& path : {theFilePath_, filePath()}) {
        const std::filesystem::file_status status = std::filesystem::symlink_status(path, ec);
        if (ec ||
            (status.type() != std::filesystem::file_type::directory &&
             status.type() != std::filesystem::file_type::regular))
            continue;
        constexpr auto kOthers = std::filesystem::perms::group_all | std::filesystem::perms::others_all;
        if ((status.permissions() & kOthers) == std::filesystem::perms::none) continue;
        std::filesystem::permissions(path, kOthers, std::filesystem::perm_options::remove, ec);
        if (ec) platform::Log::warning("watch list ", path.string(), " left open to others: ", ec.message());
    }
}

std::optional<StockArray::Entry> StockArray::parseEntry(std::string_view entry) {
    const auto hash = entry.find('#');
    std::string_view marketText = hash == std::string_view::npos ? entry.substr(0, 1) : entry.substr(0, hash);
    std::string_view code =
        hash == std::string_view::npos ? entry.substr(std::min<std::size_t>(1, entry.size())) : entry.substr(hash + 1);
    if (code.empty() || code == "null" || marketText.empty()) return std::nullopt;
    Entry out;
    const auto [end, ec] = std::from_chars(marketText.data(), marketText.data() + marketText.size(), out.market);
    if (ec != std::errc() || end != marketText.data() + marketText.size()) return std::nullopt;
    out.code = std::string(code);
    return out;
}

bool StockArray::addStockCode(const std::string& code, std::int32_t market) {
    if (market < 0) return false;
    std::string entry = entryText(market, code);
    if (std::find(stockCodeArray_.begin(), stockCodeArray_.end(), entry) != stockCodeArray_.end()) return false;
    (market <= 2 ? stockArray_ : stockExtArray_).push_back(entry);
    stockCodeArray_.push_back(std::move(entry));
    bIsEmpty_ = false;
    return true;
}

bool StockArray::addStockCode(std::string_view entry) {
    const auto parsed = parseEntry(entry);
    return parsed && addStockCode(parsed->code, parsed->market);
}

bool StockArray::isAbsent(std::string_view entry) {
    const auto hash = entry.find('#');
    const std::string_view code =
        hash == std::string_view::npos ? entry.substr(std::min<std::size_t>(1, entry.size())) : entry.substr(hash + 1);
    return code == "null";
}

void StockArray::keepStoredEntry(const std::string& entry) {
    if (parseEntry(entry)) {
        addStockCode(entry);
        return;
    }
    // Not an entry this program would write, but the user's all the same: it stays in its
    // place and in the file, and shows as an unknown code. A market without a code ("5#")
    // is such an entry too; only the placeholder older versions stored for no code at all,
    // the text "null", is dropped.
    if (std::find(stockCodeArray_.begin(), stockCodeArray_.end(), entry) != stockCodeArray_.end()) return;
    if (entry.empty()) {
        // Kept in the file, but on no page: an empty text is where a page's rows end.
        stockCodeArray_.push_back(entry);
        return;
    }
    if (isAbsent(entry)) return;
    (entry.find('#') == std::string::npos ? stockArray_ : stockExtArray_).push_back(entry);
    stockCodeArray_.push_back(entry);
    bIsEmpty_ = false;
}

void StockArray::removedOne() {
    nCount_ = static_cast<std::int32_t>(stockCodeArray_.size());
    bIsEmpty_ = stockCodeArray_.empty();
}

bool StockArray::deleteObject(const std::string& entry) {
    const auto it = std::find(stockCodeArray_.begin(), stockCodeArray_.end(), entry);
    if (it == stockCodeArray_.end()) return false;
    stockCodeArray_.erase(it);
    removedOne();
    return true;
}

bool StockArray::deleteObjectWithIndex(std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= stockCodeArray_.size()) return false;
    stockCodeArray_.erase(stockCodeArray_.begin() + index);
    removedOne();
    return true;
}

bool StockArray::setObjectFrom(std::int32_t from, std::int32_t to) {
    const auto n = static_cast<std::int32_t>(stockCodeArray_.size());
    if (from == to || from < 0 || to < 0 || from >= n || to >= n) return false;
    std::string moved = std::move(stockCodeArray_[static_cast<std::size_t>(from)]);
    stockCodeArray_.erase(stockCodeArray_.begin() + from);
    stockCodeArray_.insert(stockCodeArray_.begin() + to, std::move(moved));
    return true;
}

bool StockArray::moveEntry(const std::string& entry, bool up) {
    for (std::vector<std::string>* list : {&stockArray_, &stockExtArray_}) {
        const auto shown = std::find(list->begin(), list->end(), entry);
        if (shown == list->end()) continue;
        if (up ? shown == list->begin() : std::next(shown) == list->end()) return false;
        const auto neighbour = up ? std::prev(shown) : std::next(shown);
        // The two change places in the file as well; every entry between them (of the other
        // list, or on no page) keeps its own.
        const auto stored = std::find(stockCodeArray_.begin(), stockCodeArray_.end(), entry);
        const auto other = std::find(stockCodeArray_.begin(), stockCodeArray_.end(), *neighbour);
        if (stored == stockCodeArray_.end() || other == stockCodeArray_.end()) return false;
        std::iter_swap(stored, other);
        std::iter_swap(shown, neighbour);
        return true;
    }
    return false;
}

bool StockArray::saveData() {
    if (fileLeftAlone_) {
        platform::Log::warning("watch list not saved: ", filePath().string(), " is left as it was for this run");
        return false;
    }
    platform::KeyedArchiver archiver;
    archiver.encodeTexts(kRootKey, stockCodeArray_);
    const auto bytes = archiver.finish();
    std::error_code ec;
    if (!bytes || !platform::FileIO::writeAtomicallyWithMode(filePath(), *bytes, kFileMode, ec)) {
        platform::Log::warning("watch list not saved: ", ec.message());
        return false;
    }
    return true;
}

bool StockArray::keepAside() {
    std::error_code ec;
    const auto aside = platform::FileIO::setAside(filePath(), ec);
    if (!aside) return false;
    keptAside_ = *aside;
    trouble_ = FileTrouble{true, aside->string()};
    platform::Log::warning("undecodable watch list kept as ", aside->string());
    return true;
}

void StockArray::leaveFileAlone(const std::string& why) {
    fileLeftAlone_ = true;
    trouble_ = FileTrouble{false, filePath().string()};
    platform::Log::warning("watch list ", filePath().string(), " ", why, "; left as it is, not saved in this run");
}

void StockArray::clearLists() {
    stockArray_.clear();
    stockCodeArray_.clear();
    stockExtArray_.clear();
}

void StockArray::rebuildFromMemory() {
    const std::vector<std::string> kept = std::move(stockCodeArray_);
    clearLists();
    nCount_ = static_cast<std::int32_t>(kept.size());
    for (const auto& entry : kept) keepStoredEntry(entry);
}

void StockArray::readData() {
    readOnce_ = true;
    if (fileLeftAlone_) {
        rebuildFromMemory();
        return;
    }
    clearLists();
    nCount_ = 0;
    std::error_code ec;
    const auto bytes = platform::FileIO::readFile(filePath(), platform::FileIO::kDefaultMaxBytes, ec);
    if (!bytes && ec != std::errc::no_such_file_or_directory) {
        // Not a damaged list but one we may not read now (permissions, a folder in its
        // place): it may well be intact, so it is neither moved nor written over.
        leaveFileAlone("cannot be read: " + ec.message());
        return;
    }
    std::optional<std::vector<std::string>> read;
    if (bytes) {
        if (auto archive = platform::KeyedUnarchiver::open(*bytes); archive && archive->contains(kRootKey))
            read = archive->decodeTexts(kRootKey);
        if (!read && !keepAside()) {
            leaveFileAlone("does not decode and cannot be moved aside");
            return;
        }
    }
    if (!read || read->empty()) {
        saveData();
        return;
    }
    nCount_ = static_cast<std::int32_t>(read->size());
    for (const auto& entry : *read) keepStoredEntry(entry);
}

void StockArray::initWithTheArray(const std::vector<std::string>& entries) {
    clearLists();
    for (const auto& entry : entries) keepStoredEntry(entry);
}

bool StockArray::stockInArray(std::int32_t market, const std::string& code) {
    // Read once, not whenever the list is empty: the quote list asks for every row it paints,
    // and reading an empty list writes it again (a failed write would be logged each time, a
    // last entry whose removal could not be saved would come back from the file).
    if (!readOnce_ && stockCodeArray_.empty()) readData();
    const std::string entry = entryText(market, code);
    return std::find(stockCodeArray_.begin(), stockCodeArray_.end(), entry) != stockCodeArray_.end();
}

std::pair<std::string, std::string> StockArray::getStockCodeString() const {
    std::pair<std::string, std::string> out;
    for (const auto& e : stockArray_)
        if (parseEntry(e)) out.first += e;
    for (const auto& e : stockExtArray_)
        if (parseEntry(e)) out.second += e;
    return out;
}

std::string StockArray::getStockCodeString2(std::int32_t start, std::int32_t num) {
    std::string out;
    if (num <= 0 || start < 0 || static_cast<std::size_t>(start) >= stockArray_.size()) return out;
    const std::size_t end =
        std::min(stockArray_.size(), static_cast<std::size_t>(start) + static_cast<std::size_t>(num));
    for (std::size_t i = static_cast<std::size_t>(start); i < end; ++i)
        if (parseEntry(stockArray_[i])) out += stockArray_[i];
    return out;
}

std::string StockArray::getStockCode(std::int32_t start, std::int32_t num, std::int32_t row) {
    std::int32_t own = 0;
    if (num > 0 && start >= 0 && static_cast<std::size_t>(start) < stockArray_.size())
        own = std::min<std::int32_t>(num, static_cast<std::int32_t>(stockArray_.size()) - start);
    if (row >= 0 && row < own) return stockArray_[static_cast<std::size_t>(start) + static_cast<std::size_t>(row)];
    const std::int32_t ext = row - own;
    if (row >= own && static_cast<std::size_t>(ext) < stockExtArray_.size())
        return stockExtArray_[static_cast<std::size_t>(ext)];
    return {};
}

}  // namespace etrade
