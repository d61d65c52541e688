// Seeds of the market-data targets: every quote answer and both push bodies as the record
// builders make them, one head byte picking the kind as the target reads it.
#include "testdoubles/HQByteBuilders.h"
#include "seedgen/SeedRegistry.h"

namespace seedgen {

namespace {

void HQRecordSeeds(Seeds& s) {
    hqbytes::QuoteAnswer quote;
    quote.extras = 1;
    quote.book.resize(5);
    const hqbytes::Bytes attach = hqbytes::AttachBytes({});
    hqbytes::Snapshot snapshot;
    snapshot.book.resize(5);
    s.Add(0, hqbytes::QuoteAnswerBytes(quote));
    s.Add(1, hqbytes::MaskedQuoteBytes(0x7, 0x1, {1, 2, 3, 4}));
    s.Add(2, hqbytes::MinuteChartBytes({{570, 10.0f, 10.0f, 5, 0}, {571, 10.1f, 10.0f, 7, 0}}, &attach));
    s.Add(3, hqbytes::KLineBytes({{20261211, 1.0f, 2.0f, 0.5f, 1.5f, 100}}));
    s.Add(4, hqbytes::TickListBytes({{34200, 10.0f, 5, 0, 1}, {34260, 10.1f, 1, 0, 0}}, &attach, 20261211));
    s.Add(5, hqbytes::SnapshotBytes(snapshot));
    s.Add(6, hqbytes::PushBody(hqbytes::SnapshotBytes(snapshot)));
    s.Add(7, hqbytes::PushBody(hqbytes::OrderQueueBytes(1, "600000", 3, 4, 64)));
}

}  // namespace

void AddMarketDataSeeds(SeedRegistry& registry) { registry.Add("hq_records_fuzz", HQRecordSeeds); }

}  // namespace seedgen
