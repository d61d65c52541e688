#pragma once
// What the keyboard search keeps of one code table, in compact arrays walked in order
// instead of twenty thousand records: for every entry a mask of the characters its code and
// its spelling hold (letters without case), their lengths, and both texts packed into
// integers (as stored and with letters in lower case). A key can only match a text that
// holds each of its characters and is at least as long, so one AND and one compare rule
// out almost every entry; the few left are matched on the packed texts, and only texts
// longer than eight bytes take the strings themselves. Each array holds one kind of value,
// so a walk reads only the bytes it tests: a table of 65,534 entries is half a megabyte of
// masks, where whole entries would be four.
//
// The index is rebuilt on the next search after invalidate(), which the hub calls wherever
// it changes a table, and whenever its table's storage or size changed.

#include "records/StockInfo.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace etrade {

class CodeSearchIndex {
public:
    static constexpr std::size_t kPacked = 8;  // bytes a packed text holds

    // Up to eight bytes of a text, the first in the lowest byte, zeros past the end.
    struct Packed {
        std::uint64_t raw = 0;
        std::uint64_t folded = 0;  // ASCII letters in lower case
        std::size_t length = 0;
        bool whole = true;  // the text fits; else only `length` is meaningful

        explicit Packed(std::string_view text);
        Packed(std::uint64_t rawBytes, std::uint64_t foldedBytes, std::size_t bytes)
            : raw(rawBytes), folded(foldedBytes), length(bytes), whole(bytes <= kPacked) {}
        Packed() = default;

        // The first key.length bytes equal the key's, letters compared without case.
        bool beginsWith(const Packed& key) const;
        // The key's bytes appear as they are somewhere in the text.
        bool contains(const Packed& key) const;
    };

    // A length as the index keeps it: 255 stands for 255 and more, which only texts too
    // long to pack have.
    static std::uint8_t lengthByte(std::size_t length) {
        return static_cast<std::uint8_t>(length < 255 ? length : 255);
    }

    // The characters of a text as a mask: a bit per letter (either case), per digit, and 28
    // shared bits for every other byte.
    static std::uint64_t charactersOf(std::string_view text);

    // Brings the index up to date with `list` when it no longer describes it.
    void follow(const std::vector<StockInfo>& list);
    void invalidate() { valid_ = false; }

    // Entry i's packed texts, masks and length bytes (follow() first).
    Packed code(std::size_t i) const { return codes_[i].packed(codeLengths_[i]); }
    Packed spell(std::size_t i) const { return spells_[i].packed(spellLengths_[i]); }
    std::uint64_t codeMask(std::size_t i) const { return codeMasks_[i]; }
    std::uint64_t spellMask(std::size_t i) const { return spellMasks_[i]; }
    std::uint8_t codeLength(std::size_t i) const { return codeLengths_[i]; }
    std::uint8_t spellLength(std::size_t i) const { return spellLengths_[i]; }
    // The spelling's first byte, a letter in lower case (0 for an empty one).
    std::uint8_t spellFirst(std::size_t i) const { return spellFirsts_[i]; }

private:
    struct Words {
        std::uint64_t raw;
        std::uint64_t folded;
        Packed packed(std::uint8_t length) const { return {raw, folded, length}; }
    };
    void add(const Packed& text, std::vector<Words>& words, std::vector<std::uint8_t>& lengths);

    const StockInfo* data_ = nullptr;
    std::size_t size_ = 0;
    bool valid_ = false;
    std::vector<std::uint64_t> codeMasks_;
    std::vector<std::uint64_t> spellMasks_;
    std::vector<std::uint8_t> spellFirsts_;
    std::vector<std::uint8_t> codeLengths_;
    std::vector<std::uint8_t> spellLengths_;
    std::vector<Words> codes_;
    std::vector<Words> spells_;
};

}  // namespace etrade
