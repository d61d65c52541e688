#include "quote/EGetData.h"

#include "quote/QuoteWire.h"
#include "quote/RequestCodes.h"

#include "foundation/TextCodec.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>

namespace etrade {

namespace {

using wire::kAnswerHead;

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The first characters of `text` equal `key`, letters compared without case. UTF-8 is
// prefix-free and only ASCII letters fold, so comparing the leading bytes is enough.
bool beginsWith(std::string_view text, std::string_view key) {
    if (text.size() < key.size()) return false;
    for (std::size_t i = 0; i < key.size(); ++i)
        if (lowerAscii(text[i]) != lowerAscii(key[i])) return false;
    return true;
}

// A whole fixed-width field as text, NULs kept; empty when its bytes are not valid.
std::string utf8Field(std::span<const std::uint8_t> field) {
    std::string_view bytes(reinterpret_cast<const char*>(field.data()), field.size());
    return platform::TextCodec::isValidUtf8(bytes) ? std::string(bytes) : std::string();
}

std::string gbField(std::span<const std::uint8_t> field) {
    std::string_view bytes(reinterpret_cast<const char*>(field.data()), field.size());
    platform::TextResult r = platform::TextCodec::toUtf8(bytes, platform::Charset::Gb18030);
    return r.ok ? r.text : std::string();
}

std::int32_t leadingInt(const std::string& text) {
    return static_cast<std::int32_t>(std::strtol(text.c_str(), nullptr, 10));
}

}  // namespace

Bytes CodeTables::getAllStockChainReq(std::int32_t setcode, std::int32_t offset, std::int32_t wantnum) {
    Bytes body;
    platform::ByteWriter w(body);
    for (std::int32_t v : {hqfunc::kCodeList, setcode, offset, wantnum}) w.u16le(static_cast<std::uint16_t>(v));
    return body;
}

std::optional<Bytes> EGetData::nextCodePageReq(std::int32_t pageSize) const {
    if (szStockRec < szStockNum) return getAllStockChainReq(0, szStockRec, pageSize);
    if (shStockRec < shStockNum) return getAllStockChainReq(1, shStockRec, pageSize);
    return std::nullopt;
}

std::optional<std::int32_t> EGetData::takeCodePage(const HqResultData& result) {
    const bool shenzhen = szStockRec < szStockNum;
    if (!shenzhen && shStockRec >= shStockNum) return std::nullopt;
    const std::int32_t records = getAllStockChainAsn(result);
    if (records <= 0) return records;
    // The received counts are 16-bit like the announced ones; a page never pushes them past
    // the top of the range.
    std::int16_t& received = shenzhen ? szStockRec : shStockRec;
    const std::int32_t sum = static_cast<std::int32_t>(received) + records;
    received = static_cast<std::int16_t>(std::min<std::int32_t>(sum, std::numeric_limits<std::int16_t>::max()));
    return records;
}

std::int32_t EGetData::getAllStockChainAsn(const HqResultData& result) {
    const Bytes& data = result.resultData;
    const platform::ByteReader in(std::span<const std::uint8_t>(data.data(), data.size()));
    const auto count = in.at<std::int16_t>(kAnswerHead);
    if (count <= 0) return count;

    const std::size_t first = kAnswerHead + 2;
    const std::size_t n = in.wholeRecords(first, kCodeRecordSize, count);
    for (std::size_t i = 0; i < n; ++i) {
        auto rec = in.sub(first + i * kCodeRecordSize, kCodeRecordSize);
        const auto market = platform::ByteReader(rec).at<std::int16_t>(0);
        StockInfo info;
        info.setcode = market;
        info.gpcode = utf8Field(rec.subspan(2, 6));
        info.gpname = gbField(rec.subspan(10, 8));
        info.gpspell = utf8Field(rec.subspan(26, 4));
        (market > 0 ? shStockArray : szStockArray).push_back(std::move(info));
    }
    invalidateSearchIndexes();
    return static_cast<std::int32_t>(n);
}

const std::vector<StockInfo>* EGetData::table(std::int32_t setcode) const {
    if (setcode == 0) return &szStockArray;
    if (setcode == 1) return &shStockArray;
    return nullptr;
}

std::size_t EGetData::walkLength(std::int32_t setcode) const {
    const std::vector<StockInfo>* list = table(setcode);
    if (!list) return 0;
    const std::int16_t announced = setcode == 0 ? szStockNum : shStockNum;
    return std::min<std::size_t>(list->size(), static_cast<std::size_t>(std::max<int>(announced, 0)));
}

std::optional<StockInfo> EGetData::searchNextStockInfo(std::string_view gpcode, std::int32_t setcode) const {
    const std::vector<StockInfo>* list = table(setcode);
    const std::size_t n = walkLength(setcode);
    if (!list || n == 0) return std::nullopt;
    for (std::size_t i = 0; i < n; ++i) {
        const StockInfo& s = (*list)[i];
        if (s.gpcode == gpcode && s.setcode == setcode) return (*list)[i + 1 == n ? 0 : i + 1];
    }
    return std::nullopt;
}

std::optional<StockInfo> EGetData::searchPreStockInfo(std::string_view gpcode, std::int32_t setcode) const {
    const std::vector<StockInfo>* list = table(setcode);
    const std::size_t n = walkLength(setcode);
    if (!list || n == 0) return std::nullopt;
    for (std::size_t i = 0; i < n; ++i) {
        const StockInfo& s = (*list)[i];
        if (s.gpcode == gpcode && s.setcode == setcode) return (*list)[i == 0 ? n - 1 : i - 1];
    }
    return std::nullopt;
}

std::string EGetData::searchStockName(std::string_view gpcode, std::int32_t setcode) const {
    for (std::int32_t market : {0, 1}) {
        const std::vector<StockInfo>& list = *table(market);
        const std::size_t n = walkLength(market);
        for (std::size_t i = 0; i < n; ++i)
            if (list[i].gpcode == gpcode && list[i].setcode == setcode) return list[i].gpname;
    }
    return {};
}

std::optional<bool> EGetData::holdsCode(std::string_view gpcode, std::int32_t setcode) const {
    const std::vector<StockInfo>* list = table(setcode);
    const std::int16_t announced = setcode == 0 ? szStockNum : shStockNum;
    if (!list || announced <= 0 || list->size() < static_cast<std::size_t>(announced)) return std::nullopt;
    const std::size_t n = walkLength(setcode);
    for (std::size_t i = 0; i < n; ++i)
        if ((*list)[i].gpcode == gpcode) return true;
    return false;
}

std::int32_t EGetData::CustomCompareString(std::string_view key, std::string_view spell) {
    if (beginsWith(spell, key)) return 1;
    if (spell.find(key) != std::string_view::npos) return 1;
    static constexpr std::array<std::pair<char, char>, 6> kSwaps = {
        {{'X', 'H'}, {'H', 'X'}, {'L', 'N'}, {'N', 'L'}, {'C', 'Z'}, {'Z', 'C'}}};
    for (auto [from, to] : kSwaps) {
        if (key.find(from) == std::string_view::npos) continue;
        std::string swapped(key);
        std::replace(swapped.begin(), swapped.end(), from, to);
        if (beginsWith(spell, swapped)) return 1;
    }
    return -1;
}

void EGetData::invalidateSearchIndexes() {
    m_szSearchIndex.invalidate();
    m_shSearchIndex.invalidate();
}

namespace {

// The keyboard search's rules for one key over a whole table, decided on the index's packed
// texts when key and text fit them, else on the strings: digits match where the code begins
// with the key (letters without case) or holds it; letters as CustomCompareString, with the
// swapped keys made once per search.
class KeyMatcher {
public:
    KeyMatcher(std::string_view key, bool digits)
        : key_(key), packed_(key), digits_(digits), keyMask_(CodeSearchIndex::charactersOf(key)),
          keyLength_(CodeSearchIndex::lengthByte(key.size())) {
        if (digits) return;
        static constexpr std::array<std::pair<char, char>, 6> kSwaps = {
            {{'X', 'H'}, {'H', 'X'}, {'L', 'N'}, {'N', 'L'}, {'C', 'Z'}, {'Z', 'C'}}};
        for (auto [from, to] : kSwaps) {
            if (key.find(from) == std::string_view::npos) continue;
            std::string swapped(key);
            std::replace(swapped.begin(), swapped.end(), from, to);
            swapped_.push_back(std::move(swapped));
        }
        for (const std::string& s : swapped_) {
            swappedPacked_.emplace_back(s);
            swappedNeeds_.push_back(
                {CodeSearchIndex::charactersOf(s), static_cast<std::uint8_t>(swappedPacked_.back().folded & 0xff)});
        }
    }

    // A match is at least as long as the key and holds every character of the key, or
    // begins with a swapped key and holds its characters: a few operations per entry rule
    // out almost all of a table. Writes the entries in [from, to) that may match to `out`
    // and returns their count. The walk has no branch that depends on an entry, so keys
    // whose letters are common (a third of a table passes for "XXXX") cost no mispredicted
    // jumps; a key with one or two swapped forms (most keys) takes a loop made for it.
    std::size_t pick(const CodeSearchIndex& index, std::size_t from, std::size_t to, std::uint32_t* out) const {
        if (digits_) {
            std::size_t count = 0;
            for (std::size_t i = from; i < to; ++i) {
                const bool hasAll = (index.codeMask(i) & keyMask_) == keyMask_;
                const bool longEnough = index.codeLength(i) >= keyLength_;
                out[count] = static_cast<std::uint32_t>(i);
                count += hasAll & longEnough;
            }
            return count;
        }
        switch (swappedNeeds_.size()) {
        case 0: return pickSpells<0>(index, from, to, out);
        case 1: return pickSpells<1>(index, from, to, out);
        case 2: return pickSpells<2>(index, from, to, out);
        default: return pickSpells<kAnyNeeds>(index, from, to, out);
        }
    }

    bool matches(const CodeSearchIndex& index, std::size_t i, const StockInfo& s) const {
        const CodeSearchIndex::Packed text = digits_ ? index.code(i) : index.spell(i);
        if (!text.whole || !packed_.whole) return matchesText(digits_ ? s.gpcode : s.gpspell);
        if (text.beginsWith(packed_) || text.contains(packed_)) return true;
        for (const CodeSearchIndex::Packed& p : swappedPacked_)
            if (text.beginsWith(p)) return true;
        return false;
    }

private:
    static constexpr std::size_t kAnyNeeds = ~std::size_t{0};

    // The spelling walk of pick() for N swapped forms (kAnyNeeds: as many as there are).
    template <std::size_t N>
    std::size_t pickSpells(const CodeSearchIndex& index, std::size_t from, std::size_t to, std::uint32_t* out) const {
        const std::size_t needs = N == kAnyNeeds ? swappedNeeds_.size() : N;
        std::size_t count = 0;
        for (std::size_t i = from; i < to; ++i) {
            const std::uint64_t have = index.spellMask(i);
            bool may = (have & keyMask_) == keyMask_;
            for (std::size_t k = 0; k < needs; ++k) {
                const Needs& n = swappedNeeds_[k];
                may |= (index.spellFirst(i) == n.first) & ((have & n.mask) == n.mask);
            }
            const bool longEnough = index.spellLength(i) >= keyLength_;
            out[count] = static_cast<std::uint32_t>(i);
            count += may & longEnough;
        }
        return count;
    }

    bool matchesText(std::string_view text) const {
        if (beginsWith(text, key_) || text.find(key_) != std::string_view::npos) return true;
        for (const std::string& s : swapped_)
            if (beginsWith(text, s)) return true;
        return false;
    }

    std::string_view key_;
    CodeSearchIndex::Packed packed_;
    bool digits_;
    std::vector<std::string> swapped_;
    std::vector<CodeSearchIndex::Packed> swappedPacked_;
    struct Needs {
        std::uint64_t mask;
        std::uint8_t first;
    };
    std::uint64_t keyMask_;
    std::uint8_t keyLength_;
    std::vector<Needs> swappedNeeds_;
};

}  // namespace

void EGetData::appendStockResults(std::int32_t setcode, std::string_view key, bool digits,
                                  std::vector<ProcessInfo>& results, std::size_t limit) const {
    if (results.size() >= limit) return;
    const std::vector<StockInfo>& list = *table(setcode);
    const std::size_t n = walkLength(setcode);
    CodeSearchIndex& index = setcode == 0 ? m_szSearchIndex : m_shSearchIndex;
    index.follow(list);
    const KeyMatcher matcher(key, digits);
    // Entries are picked a block at a time, then matched in order, so the results keep the
    // table's order and the walk stops at the limit as before. The blocks start small and
    // grow: a short key fills the results within the first few hundred entries, and a
    // block picked past that point is work thrown away.
    constexpr std::size_t kFirstBlock = 64, kLargestBlock = 1024;
    std::array<std::uint32_t, kLargestBlock> picked;
    for (std::size_t from = 0, block = kFirstBlock; from < n && results.size() < limit;
         from += block, block = std::min(2 * block, kLargestBlock)) {
        const std::size_t count = matcher.pick(index, from, std::min(n, from + block), picked.data());
        for (std::size_t k = 0; k < count && results.size() < limit; ++k) {
            const std::size_t i = picked[k];
            if (matcher.matches(index, i, list[i])) results.push_back(ProcessInfo::ofStock(list[i]));
        }
    }
}

void EGetData::indexCommands() {
    m_commandResults.clear();
    m_commandFirsts.reset();
    for (const CommandRecord& c : m_commandArray) {
        ProcessInfo p;
        p.showcode = c.showcode;
        p.gpcode = c.gpcode;
        p.gpname = c.gpname;
        p.setcode = leadingInt(c.setcode);
        p.typeID = leadingInt(c.typeid_);
        p.paraOne = leadingInt(c.paraone);
        p.paraTwo = leadingInt(c.paratwo);
        m_commandResults.push_back(std::move(p));
        if (!c.sign.empty()) m_commandFirsts.set(static_cast<unsigned char>(lowerAscii(c.sign.front())));
    }
}

void EGetData::getSearchResult(std::string_view key, std::vector<ProcessInfo>& results) const {
    // The limit covers what this search appends, whatever the list held before.
    const std::size_t limit = results.size() + kMaxSearchResults;
    // An empty key begins every sign; another needs a sign that begins with its first byte.
    if (key.empty() || m_commandFirsts.test(static_cast<unsigned char>(lowerAscii(key.front())))) {
        for (std::size_t i = 0; i < m_commandArray.size() && results.size() < limit; ++i)
            if (beginsWith(m_commandArray[i].sign, key)) results.push_back(m_commandResults[i]);
    }
    const char c = key.empty() ? '\0' : key.front();
    const bool digits = c >= '0' && c <= '9';
    const bool letters = c >= 'A' && c <= 'Z';
    if (digits || letters) {
        appendStockResults(0, key, digits, results, limit);
        appendStockResults(1, key, digits, results, limit);
    }
}

}  // namespace etrade
