/*
 * Fills the per-entry arrays and matches packed texts. follow walks the table once and appends one
 * element to every array for each entry, so one position means the same entry in all of them.
 * Packing lets a prefix or substring test run as shifts, masks and integer compares.
 */
#include "quote/CodeSearchIndex.h"

namespace etrade {

namespace {

// Shifting a 64-bit value by 64 is undefined, so eight bytes and more get the full mask directly;
// lowBytes(2) is 0xffff.
std::uint64_t lowBytes(std::size_t n) { return n >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * n)) - 1; }

}  // namespace

CodeSearchIndex::Packed::Packed(std::string_view text) : length(text.size()), whole(text.size() <= kPacked) {
    for (std::size_t i = 0; i < text.size() && i < kPacked; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const auto lower = static_cast<unsigned char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
        raw |= std::uint64_t{c} << (8 * i);
        folded |= std::uint64_t{lower} << (8 * i);
    }
}

bool CodeSearchIndex::Packed::beginsWith(const Packed& key) const {
    return length >= key.length && (folded & lowBytes(key.length)) == key.folded;
}

bool CodeSearchIndex::Packed::contains(const Packed& key) const {
    if (key.length > length) return false;
    const std::uint64_t mask = lowBytes(key.length);
    // Needs both texts whole, which keeps the shift below 64. Key "00" in "600000" fails at 0 on
    // "60" and matches at 1.
    for (std::size_t at = 0; at + key.length <= length; ++at)
        if (((raw >> (8 * at)) & mask) == key.raw) return true;
    return false;
}

std::uint64_t CodeSearchIndex::charactersOf(std::string_view text) {
    std::uint64_t mask = 0;
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        unsigned bit;
        if (c >= 'a' && c <= 'z')
            bit = c - 'a';
        else if (c >= 'A' && c <= 'Z')
            bit = c - 'A';
        else if (c >= '0' && c <= '9')
            bit = 26 + (c - '0');
        else
            bit = 36 + c % 28;
        // Other bytes land on bits 36 to 63. Bytes sharing a bit can let a wrong text through, but
        // never rule out a right one.
        mask |= std::uint64_t{1} << bit;
    }
    return mask;
}

void CodeSearchIndex::add(const Packed& text, std::vector<Words>& words, std::vector<std::uint8_t>& lengths) {
    words.push_back({text.raw, text.folded});
    lengths.push_back(lengthByte(text.length));
}

void CodeSearchIndex::follow(const std::vector<StockInfo>& list) {
    // An edit in place that keeps address and count goes unnoticed here without invalidate().
    if (valid_ && data_ == list.data() && size_ == list.size()) return;
    auto restart = [n = list.size()](auto&... arrays) { ((arrays.clear(), arrays.reserve(n)), ...); };
    restart(codeMasks_, spellMasks_, spellFirsts_, codeLengths_, spellLengths_, codes_, spells_);
    for (const StockInfo& s : list) {
        codeMasks_.push_back(charactersOf(s.gpcode));
        spellMasks_.push_back(charactersOf(s.gpspell));
        const Packed spell(s.gpspell);
        add(Packed(s.gpcode), codes_, codeLengths_);
        add(spell, spells_, spellLengths_);
        spellFirsts_.push_back(static_cast<std::uint8_t>(spell.folded & 0xff));
    }
    data_ = list.data();
    size_ = list.size();
    valid_ = true;
}

}  // namespace etrade
