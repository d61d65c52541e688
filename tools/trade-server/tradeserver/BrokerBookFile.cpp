/*
 * Turns the broker's books into lines of text and back. Writing puts out each account line ahead
 * of the records that belong to it; reading splits a line at '|', checks every field and appends
 * the record to the ledger that the latest account line opened. The field checkers give a value or
 * nothing, so one bad field refuses the whole text and the caller never gets half-read books. The
 * writers orderFields and fillFields and the readers orderOf and fillOf must keep the same order
 * of fields.
 */
#include "tradeserver/BrokerBookFile.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

namespace tradeserver {

namespace {

// Has to match the start of the text to the letter, the closing number included, or parse refuses
// the text.
constexpr std::string_view kMark = "etrade loopback trade book 1";
// Far beyond any demo account, far below where doubles stop counting shares exactly.
constexpr std::int64_t kMaxCount = 1'000'000'000'000;
constexpr double kMaxAmount = 1e15;

// Without a precision, to_chars writes the shortest text that reads back as the same double, so
// saving and loading again and again does not shift a balance. It ignores the locale, as
// from_chars does on the way in.
std::string number(double value) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

// Empty fields are kept: "a||b" gives three fields, the middle one empty, and an empty line gives
// one empty field, so f[0] exists for any line. The views point into the caller's text, which must
// outlive them.
std::vector<std::string_view> split(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t from = 0;
    for (;;) {
        const std::size_t bar = line.find('|', from);
        out.push_back(line.substr(from, bar == std::string_view::npos ? std::string_view::npos : bar - from));
        if (bar == std::string_view::npos) return out;
        from = bar + 1;
    }
}

// A field as written: not empty, and nothing that would break the line apart.
bool plain(std::string_view v) { return !v.empty() && v.size() <= 64 && v.find_first_of("|\r\n") == v.npos; }
// A holder code, which an order may leave empty.
bool holder(std::string_view v) { return v.empty() || plain(v); }

// The whole field has to be the number: from_chars stops at the first character that does not fit,
// so "12x" fails the test on r.ptr. An empty field or one too long for 64 bits fails through r.ec.
// Both bounds are inclusive.
std::optional<std::int64_t> count(std::string_view v, std::int64_t low = 0, std::int64_t high = kMaxCount) {
    std::int64_t value = 0;
    const auto r = std::from_chars(v.data(), v.data() + v.size(), value);
    if (r.ec != std::errc() || r.ptr != v.data() + v.size() || value < low || value > high) return std::nullopt;
    return value;
}

std::optional<double> amount(std::string_view v) {
    double value = 0;
    const auto r = std::from_chars(v.data(), v.data() + v.size(), value);
    // from_chars also reads "inf" and "nan" as doubles, hence the isfinite test next to the range.
    if (r.ec != std::errc() || r.ptr != v.data() + v.size() || !std::isfinite(value) || value < 0 || value > kMaxAmount)
        return std::nullopt;
    return value;
}

std::optional<std::int32_t> flag(std::string_view v) {
    const auto n = count(v, 0, 1);
    return n ? std::optional<std::int32_t>(static_cast<std::int32_t>(*n)) : std::nullopt;
}

// HH:MM:SS
bool clock(std::string_view v) {
    // The length is tested first, which keeps v[2] and v[5] within the text. count gives an
    // optional, so an hour of 00 passes although its value is 0, while "24:00:00" fails.
    return v.size() == 8 && v[2] == ':' && v[5] == ':' && count(v.substr(0, 2), 0, 23) &&
        count(v.substr(3, 2), 0, 59) && count(v.substr(6, 2), 0, 59);
}

// A trading day, yyyymmdd, in the range of the account line's day.
std::optional<std::int32_t> dateOf(std::string_view v) {
    // Only the range is tested, not the calendar. 0 passes, as it is the date of a ledger for
    // which no day was set.
    const auto n = count(v, 0, 99991231);
    return n ? std::optional<std::int32_t>(static_cast<std::int32_t>(*n)) : std::nullopt;
}

// A balance, which rounding may leave a hair below zero.
std::optional<double> signedAmount(std::string_view v) {
    // The sign is cut off and amount checks the rest, so "-0.01" gives -0.01 and a second minus
    // sign is refused.
    if (!v.empty() && v[0] == '-') {
        const auto magnitude = amount(v.substr(1));
        return magnitude ? std::optional<double>(-*magnitude) : std::nullopt;
    }
    return amount(v);
}

// The earlier day of `date` in the ledger: the last one when it is that day, else a new one.
BrokerDay& dayOf(BrokerLedger& ledger, std::int32_t date) {
    // Only the last day is compared, so the lines of one day must stand together, as format writes
    // them; a date that comes back after another one would start a second entry. The reference
    // holds until the next day is added.
    if (ledger.pastDays.empty() || ledger.pastDays.back().date != date) ledger.pastDays.push_back({date, {}, {}});
    return ledger.pastDays.back();
}

// An order's fields from f[at] on: id, code, holder, side, price, quantity, filled, open,
// time, round.
bool orderOf(const std::vector<std::string_view>& f, std::size_t at, std::vector<BrokerOrder>& out) {
    // The caller must have checked the number of fields, as f[at + 9] is read without a test:
    // record asks for 11 fields with at = 1 and 12 with at = 2.
    const auto side = flag(f[at + 3]);
    const auto price = amount(f[at + 4]);
    const auto quantity = count(f[at + 5], 1);
    const auto filled = count(f[at + 6]);
    const auto open = flag(f[at + 7]);
    // -1 stands for an order that has not met the book yet. The upper bound is widened because a
    // round is not a share count and kMaxCount does not apply to it.
    const auto round = count(f[at + 9], -1, std::numeric_limits<std::int64_t>::max());
    if (!plain(f[at]) || !plain(f[at + 1]) || !holder(f[at + 2]) || !side || !price || !quantity || !filled ||
        *filled > *quantity || !open || !clock(f[at + 8]) || !round)
        return false;
    // The values are matched to BrokerOrder's members by position alone, so a change in the order
    // of its members has to be made here too.
    out.push_back({std::string(f[at]), std::string(f[at + 1]), std::string(f[at + 2]), *side, *price, *quantity,
                   *filled, *open == 1, std::string(f[at + 8]), *round});
    return true;
}

// A fill's fields from f[at] on: id, order id, code, holder, side, price, quantity, time.
bool fillOf(const std::vector<std::string_view>& f, std::size_t at, std::vector<BrokerFill>& out) {
    // As in orderOf, the caller vouches for the number of fields; the last one read is f[at + 7].
    const auto side = flag(f[at + 4]);
    const auto price = amount(f[at + 5]);
    const auto quantity = count(f[at + 6], 1);
    if (!plain(f[at]) || !plain(f[at + 1]) || !plain(f[at + 2]) || !holder(f[at + 3]) || !side || !price || !quantity ||
        !clock(f[at + 7]))
        return false;
    out.push_back({std::string(f[at]), std::string(f[at + 1]), std::string(f[at + 2]), std::string(f[at + 3]), *side,
                   *price, *quantity, std::string(f[at + 7])});
    return true;
}

// Reads one record into the books; false when it is malformed.
bool record(const std::vector<std::string_view>& f, BrokerBooks& books, BrokerLedger*& ledger) {
    const std::string_view kind = f[0];
    auto n = [&](std::size_t fields) { return f.size() == fields; };
    if (kind == "next" && n(3)) {
        // Half of the 32-bit range is the ceiling, so the casts below cannot lose anything and the
        // counters have over a thousand million numbers left before they overflow.
        const auto order = count(f[1], 1, std::numeric_limits<std::int32_t>::max() / 2);
        const auto fill = count(f[2], 1, std::numeric_limits<std::int32_t>::max() / 2);
        if (!order || !fill) return false;
        books.nextOrder = static_cast<std::int32_t>(*order);
        books.nextFill = static_cast<std::int32_t>(*fill);
        return true;
    }
    if (kind == "account" && n(5)) {
        const auto date = dateOf(f[2]);
        const auto cash = amount(f[3]);
        const auto frozen = amount(f[4]);
        // All checks come before operator[] creates the ledger. A second line for the same account
        // is refused, since it would otherwise overwrite the funds and mix two sets of records.
        if (!plain(f[1]) || !date || !cash || !frozen || books.ledgers.count(std::string(f[1]))) return false;
        // The caller's pointer is moved to the new ledger and the following lines go there. A
        // std::map does not move its values when others are added, so the pointer stays good.
        ledger = &books.ledgers[std::string(f[1])];
        ledger->date = static_cast<std::int32_t>(*date);
        ledger->cash = *cash;
        ledger->frozen = *frozen;
        return true;
    }
    // All kinds below need an account; one that comes before the first account line makes the text
    // malformed.
    if (!ledger) return false;
    if (kind == "position" && n(6)) {
        // A holding has at least one share, as the matcher erases one that falls to zero. Shares
        // bought today may not exceed the quantity, or the sellable part, quantity less
        // boughtToday, would be negative.
        const auto quantity = count(f[3], 1);
        const auto cost = amount(f[4]);
        const auto today = count(f[5]);
        if (!plain(f[1]) || !holder(f[2]) || !quantity || !cost || !today || *today > *quantity) return false;
        ledger->positions.push_back({std::string(f[1]), std::string(f[2]), *quantity, *cost, *today});
        return true;
    }
    if (kind == "bank" && n(3)) {
        const auto balance = amount(f[2]);
        if (!plain(f[1]) || !balance) return false;
        // The two empty texts are not in the file, so after a load they have to be filled from
        // elsewhere.
        ledger->banks.push_back({std::string(f[1]), "", "", *balance});
        return true;
    }
    if (kind == "order" && n(11)) return orderOf(f, 1, ledger->orders);
    if (kind == "fill" && n(9)) return fillOf(f, 1, ledger->fills);
    if (kind == "pastorder" && n(12)) {
        const auto date = dateOf(f[1]);
        // dayOf may add the day before the order's fields are checked; that does no harm, because
        // parse drops all the books when this gives false.
        return date && orderOf(f, 2, dayOf(*ledger, *date).orders);
    }
    if (kind == "pastfill" && n(10)) {
        const auto date = dateOf(f[1]);
        return date && fillOf(f, 2, dayOf(*ledger, *date).fills);
    }
    if (kind == "flow" && n(9)) {
        const auto date = dateOf(f[1]);
        const auto flowKind = count(f[3], BrokerFlow::Buy, BrokerFlow::BankOut);
        const auto price = amount(f[5]);
        const auto quantity = count(f[6]);
        const auto value = amount(f[7]);
        // The balance is the one field of the journal that may be negative; the amount keeps its
        // direction in the kind.
        const auto balance = signedAmount(f[8]);
        if (!date || !clock(f[2]) || !flowKind || !plain(f[4]) || !price || !quantity || !value || !balance)
            return false;
        ledger->flows.push_back({*date, std::string(f[2]), static_cast<std::int32_t>(*flowKind), std::string(f[4]),
                                 *price, *quantity, *value, *balance});
        return true;
    }
    // A transfer kept before transfers had a serial and a time is numbered by its place.
    if (kind == "transfer" && (n(4) || n(6))) {
        const auto direction = flag(f[2]);
        const auto value = amount(f[3]);
        if (!plain(f[1]) || !direction || !value) return false;
        // The time may be empty even with six fields: a four-field transfer is read with no time,
        // and format then writes it back with all six.
        if (f.size() == 6 && (!plain(f[4]) || (!f[5].empty() && !clock(f[5])))) return false;
        // With two transfers already read, a four-field line gets the serial "3".
        ledger->transfers.push_back({std::string(f[1]), *direction, *value,
                                     f.size() == 6 ? std::string(f[4]) : std::to_string(ledger->transfers.size() + 1),
                                     f.size() == 6 ? std::string(f[5]) : std::string()});
        return true;
    }
    // Reached by an unknown kind and by a known kind with the wrong number of fields.
    return false;
}

std::string orderFields(const BrokerOrder& o) {
    return o.id + "|" + o.code + "|" + o.gddm + "|" + std::to_string(o.side) + "|" + number(o.price) + "|" +
        std::to_string(o.quantity) + "|" + std::to_string(o.filled) + "|" + (o.open ? "1" : "0") + "|" + o.time + "|" +
        std::to_string(o.lastRound);
}

std::string fillFields(const BrokerFill& f) {
    return f.id + "|" + f.orderId + "|" + f.code + "|" + f.gddm + "|" + std::to_string(f.side) + "|" + number(f.price) +
        "|" + std::to_string(f.quantity) + "|" + f.time;
}

}  // namespace

std::string BrokerBookFile::format(const BrokerBooks& books) {
    std::string t(kMark);
    // The mark has no line break of its own, so this text starts with the one that parse looks
    // for.
    t += "\nnext|" + std::to_string(books.nextOrder) + "|" + std::to_string(books.nextFill) + "\n";
    for (const auto& [account, l] : books.ledgers) {
        t += "account|" + account + "|" + std::to_string(l.date) + "|" + number(l.cash) + "|" + number(l.frozen) + "\n";
        for (const BrokerPosition& p : l.positions)
            t += "position|" + p.code + "|" + p.gddm + "|" + std::to_string(p.quantity) + "|" + number(p.cost) + "|" +
                std::to_string(p.boughtToday) + "\n";
        for (const BrokerBank& b : l.banks) t += "bank|" + b.yhdm + "|" + number(b.balance) + "\n";
        for (const BrokerOrder& o : l.orders) t += "order|" + orderFields(o) + "\n";
        for (const BrokerFill& f : l.fills) t += "fill|" + fillFields(f) + "\n";
        for (const BrokerTransfer& x : l.transfers)
            t += "transfer|" + x.bank + "|" + std::to_string(x.direction) + "|" + number(x.amount) + "|" + x.serial +
                "|" + x.time + "\n";
        // Orders and fills of a day are written together, which dayOf relies on to gather them
        // again. A day with neither leaves no line and is gone after a load.
        for (const BrokerDay& d : l.pastDays) {
            const std::string date = std::to_string(d.date);
            for (const BrokerOrder& o : d.orders) t += "pastorder|" + date + "|" + orderFields(o) + "\n";
            for (const BrokerFill& f : d.fills) t += "pastfill|" + date + "|" + fillFields(f) + "\n";
        }
        for (const BrokerFlow& x : l.flows)
            t += "flow|" + std::to_string(x.date) + "|" + x.time + "|" + std::to_string(x.kind) + "|" + x.code + "|" +
                number(x.price) + "|" + std::to_string(x.quantity) + "|" + number(x.amount) + "|" + number(x.balance) +
                "\n";
    }
    return t;
}

// This is the very test that reading applies, so a code can be turned down before it enters books
// that could not be read back.
bool BrokerBookFile::keepsHolder(std::string_view code) { return holder(code); }

std::optional<BrokerBooks> BrokerBookFile::parse(std::string_view text, std::string& error) {
    if (text.size() > kMaxBytes) {
        error = "too large";
        return std::nullopt;
    }
    // The size test guards the index after it. The line break must follow at once, so a mark that
    // ended in "10" would not pass for "1".
    if (text.substr(0, kMark.size()) != kMark || text.size() == kMark.size() || text[kMark.size()] != '\n') {
        error = "not a book file of this server";
        return std::nullopt;
    }
    BrokerBooks books;
    BrokerLedger* ledger = nullptr;
    std::size_t from = kMark.size() + 1;
    std::size_t lineNumber = 1;
    while (from < text.size()) {
        const std::size_t end = text.find('\n', from);
        // The last line needs its line break too: a number cut from 1250 to 12 would still read as
        // valid, and only the missing break gives it away.
        if (end == std::string_view::npos) {
            error = "the last line is cut off";
            return std::nullopt;
        }
        ++lineNumber;
        if (!record(split(text.substr(from, end - from)), books, ledger)) {
            error = "line " + std::to_string(lineNumber) + " is malformed";
            return std::nullopt;
        }
        from = end + 1;
    }
    return books;
}

}  // namespace tradeserver
