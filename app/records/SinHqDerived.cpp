#include "records/SinHqDerived.h"

#include "records/TextNumber.h"

#include <cmath>
#include <optional>

namespace etrade {

namespace {

float firstPrice(const std::vector<std::string>& book) { return book.empty() ? 0.0f : textFloatValue(book.front()); }

struct Reference {
    float price;
    bool isLast;
};

std::optional<Reference> referencePrice(const SinHqInfo& info, SinHqRefRule rule) {
    switch (rule) {
    case SinHqRefRule::LastOrMatchedBook: {
        if (info.nowP > 0.01f) return Reference{info.nowP, true};
        const float bid = firstPrice(info.buyP);
        const float ask = firstPrice(info.sellP);
        if (bid > 0.001f && ask > 0.001f && std::fabs(bid - ask) < 0.001f) return Reference{bid, false};
        return std::nullopt;
    }
    case SinHqRefRule::LastOrBid:
        if (info.nowP > 0.00001f) return Reference{info.nowP, true};
        if (!info.buyP.empty() && firstPrice(info.buyP) > 0.00001f) return Reference{firstPrice(info.buyP), false};
        return std::nullopt;
    case SinHqRefRule::LastOnly:
        if (info.nowP > 0.01f) return Reference{info.nowP, true};
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

void fillSinHqExchange(SinHqInfo& info) {
    if (info.zsflag || !(info.ActiveCapital > 0.0f)) {
        info.exchange = 0;
        return;
    }
    info.exchange = info.volume * 100.0f * 100.0f / (info.ActiveCapital * 10000.0f);
}

void fillSinHqDerived(SinHqInfo& info, SinHqRefRule rule) {
    fillSinHqExchange(info);

    info.zad = 0;
    info.zaf = 0;
    info.zef = 0;
    // Dividing by a zero (or garbage) previous close would put inf or NaN into the panel
    // and the charts; such a snapshot has no change values.
    if (!(info.closeP > 0.00001f) || !std::isfinite(info.closeP)) return;
    const std::optional<Reference> ref = referencePrice(info, rule);
    if (!ref) return;
    info.zad = ref->price - info.closeP;
    info.zaf = (ref->price - info.closeP) * 100.0f / info.closeP;
    if (ref->isLast) info.zef = (info.maxP - info.minP) * 100.0f / info.closeP;
}

}  // namespace etrade
