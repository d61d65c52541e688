// Seeds of the quote translation targets: PageAll answers as the market-data tests build
// them, for each page type, and an answer of each translated quote request, one head byte
// picking the kind as each target reads it.
#include "testdoubles/PageAllBytes.h"
#include "testdoubles/HQByteBuilders.h"
#include "seedgen/SeedRegistry.h"

namespace seedgen {

namespace {

using PageBytes = hqbytes::Bytes;

// The target's head byte: the page type in the low two bits, the K-line type above.
uint8_t PageHead(int pageType, int lineType) { return static_cast<uint8_t>(pageType | (lineType << 2)); }

void PageAllSeeds(Seeds& s) {
    const PageBytes typical = pageallbytes::TypicalPageAll().build();
    for (int pageType = 0; pageType < 3; ++pageType) s.Add(PageHead(pageType, 4), typical);
    pageallbytes::PageAll full = pageallbytes::TypicalPageAll();
    full.sections[1] = pageallbytes::Counting(80, 2);
    full.sections[3] = pageallbytes::Counting(240, 3);
    full.sections[4] = pageallbytes::Counting(240, 4);
    full.sections[8] = pageallbytes::Counting(32, 8);
    s.Add(PageHead(0, 0), full.build());
    pageallbytes::PageAll bare;
    bare.trailing = 4;
    s.Add(PageHead(1, 0), bare.build());
}

PageBytes Joined(std::initializer_list<PageBytes> parts) {
    PageBytes out;
    for (const PageBytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

PageBytes F10Title(const std::string& title) {
    PageBytes b(100, 0);
    hqbytes::PutText(b, 0, title, 12);
    hqbytes::PutText(b, 12, "f10/" + title + ".txt", 80);
    hqbytes::PutU32(b, 92, 0);
    hqbytes::PutU32(b, 96, 2048);
    return b;
}

PageBytes InfoTitle() {
    PageBytes b(372, 0);
    hqbytes::PutU32(b, 0, 11);
    hqbytes::PutU32(b, 4, 20261212);
    hqbytes::PutU32(b, 8, 93000);
    hqbytes::PutText(b, 12, "headline", 121);
    hqbytes::PutText(b, 139, "wire", 31);
    hqbytes::PutText(b, 171, "http://127.0.0.1/1", 201);
    return b;
}

void QuoteStructSeeds(Seeds& s) {
    PageBytes titles(2, 0);
    hqbytes::PutU16(titles, 0, 2);
    s.Add(0, Joined({titles, F10Title("intro"), F10Title("holders")}));
    PageBytes text(12, 0);
    hqbytes::PutU16(text, 0, 1);
    hqbytes::PutText(text, 2, "600000", 8);
    hqbytes::PutU16(text, 10, 5);
    s.Add(1, Joined({text, hqbytes::Bytes{'h', 'e', 'l', 'l', 'o', 0}}));
    PageBytes info(10, 0);
    hqbytes::PutU32(info, 0, 7);
    hqbytes::PutU16(info, 8, 1);
    s.Add(2, Joined({info, InfoTitle()}));
    PageBytes file(8, 0);
    hqbytes::PutU32(file, 0, 1);
    hqbytes::PutU32(file, 4, 3);
    s.Add(3, Joined({file, hqbytes::Bytes{'a', 'b', 'c'}}));
    PageBytes block(27, 0);
    block[0] = 1;
    block[1] = 2;
    hqbytes::PutText(block, 2, "BK0001", 21);
    hqbytes::PutU32(block, 23, 4);
    s.Add(4, Joined({block, hqbytes::Bytes{'a', ',', 'b', ','}}));
}

}  // namespace

void AddQuoteTransSeeds(SeedRegistry& registry) {
    registry.Add("pageall_split_fuzz", PageAllSeeds);
    registry.Add("quote_struct_answer_fuzz", QuoteStructSeeds);
}

}  // namespace seedgen
