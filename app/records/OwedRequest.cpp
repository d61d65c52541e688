#include "records/OwedRequest.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <string_view>
#include <system_error>
#include <tuple>
#include <vector>

namespace etrade {

namespace {

// The answer's column ids (the broker's 当日委托 list).
constexpr std::int32_t kContractField = 146, kCodeField = 140, kSideField = 130, kSideWordsField = 131,
                       kPriceField = 145, kQuantityField = 144, kStateField = 147;
// The transfer records' column ids (the broker's 转账查询 list).
constexpr std::int32_t kBankField = 1101, kSerialField = 1106, kAmountField = 1107, kDirectionField = 1108,
                       kCurrencyField = 132;
// The time a row was stamped at, in both lists.
constexpr std::int32_t kStampField = 150;
constexpr std::int32_t kDaySeconds = 24 * 3600;
// How much earlier than the request could have reached the broker a row must be stamped to
// be ruled out: stamps and our clock read whole seconds, and our clock may be slewed a
// little between an answer and the send.
constexpr std::int32_t kClockSlack = 5;

bool allDigits(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// The time of day a row's stamp names, in seconds ("09:35:04", "9:35:04", "093504" or
// "93504", after a date and a space, before a fraction); -1 when it names none that reads.
std::int32_t stampedAt(std::string_view stamp) {
    while (!stamp.empty() && std::isspace(static_cast<unsigned char>(stamp.back()))) stamp.remove_suffix(1);
    if (const std::size_t space = stamp.find_last_of(' '); space != std::string_view::npos)
        stamp.remove_prefix(space + 1);
    if (const std::size_t dot = stamp.find('.'); dot != std::string_view::npos) stamp = stamp.substr(0, dot);
    std::int32_t parts[3] = {0, 0, 0};
    if (stamp.find(':') != std::string_view::npos) {
        std::size_t n = 0;
        for (;;) {
            const std::size_t colon = stamp.find(':');
            const std::string_view digits = stamp.substr(0, colon);
            if (n == 3 || digits.size() > 2 || !allDigits(digits)) return -1;
            std::from_chars(digits.data(), digits.data() + digits.size(), parts[n++]);
            if (colon == std::string_view::npos) break;
            stamp.remove_prefix(colon + 1);
        }
        if (n != 3) return -1;
    } else {
        std::int32_t n = 0;
        if ((stamp.size() != 5 && stamp.size() != 6) || !allDigits(stamp)) return -1;
        std::from_chars(stamp.data(), stamp.data() + stamp.size(), n);
        parts[0] = n / 10000;
        parts[1] = n / 100 % 100;
        parts[2] = n % 100;
    }
    if (parts[0] > 23 || parts[1] > 59 || parts[2] > 59) return -1;
    return parts[0] * 3600 + parts[1] * 60 + parts[2];
}

// Whether `number` was answered for `account` on `day` (0: any day).
bool answeredOn(const AnsweredNumbers::Numbers& numbers, const std::string& account, const std::string& number,
                std::int32_t day) {
    const auto it = numbers.find({account, number});
    return it != numbers.end() && (day == 0 || it->second.day == 0 || it->second.day == day);
}

// How far the broker's time of day is ahead of ours at least (seconds; negative when
// behind) on the connection `owed` went on, by the rows of `list` answered on it on its day:
// the broker stamped each before its answer came. Only rows whose answers came with the local
// clock unstepped since the send (by the monotonic clock) speak for it, and only when they
// agree: a broker whose clock was put right, a row stamped later than it was taken (an order
// before the open, stamped at the open) or an answer that came late give bounds apart, and
// then the clock is not known. None when nothing speaks.
std::optional<std::int32_t> brokerAhead(const ParseRecv& list, std::int32_t numberField,
                                        const AnsweredNumbers::Numbers& numbers, const OwedRequest& owed) {
    if (owed.link.empty() || owed.sentAt < 0 || owed.sentSteady < 0 || owed.sentDay == 0) return std::nullopt;
    std::optional<std::int32_t> least, most;
    const auto rows = static_cast<std::int32_t>(list.sData.size());
    for (std::int32_t row = 0; row < rows; ++row) {
        const auto it = numbers.find({owed.account, list.getFieldData(row, numberField)});
        if (it == numbers.end()) continue;
        const AnswerCame& came = it->second;
        if (came.link != owed.link || came.day != owed.sentDay || came.at < 0 || came.steady < 0) continue;
        // Both within the day by the monotonic clock too (a file may hold any reading).
        const std::int64_t between = owed.sentSteady - came.steady;
        if (between > kDaySeconds || between < -kDaySeconds) continue;
        const std::int64_t stepped = static_cast<std::int64_t>(owed.sentAt - came.at) - between;
        if (stepped > kClockSlack || stepped < -kClockSlack) continue;
        const std::int32_t stamp = stampedAt(list.getFieldData(row, kStampField));
        if (stamp < 0) continue;
        // As read, not brought within half a day: the broker's clock may be set to any hour
        // (another zone, a wrong clock), and what counts is only that the answer and the
        // request went out on our one day, and the rows were stamped on the broker's.
        const std::int32_t bound = stamp - came.at;
        least = least ? std::min(*least, bound) : bound;
        most = most ? std::max(*most, bound) : bound;
    }
    if (!most || *most - *least > kClockSlack) return std::nullopt;
    return most;
}

// How long after a request sent at `sentAt` (our clock) could have reached the broker, its
// clock `ahead` of ours, it stamped the row (negative: before), around the broker's midnight:
// within half a day either way. None when the stamp does not read.
std::optional<std::int32_t> stampedAfter(const ParseRecv& list, std::int32_t row, std::int32_t sentAt,
                                         std::int32_t ahead) {
    const std::int32_t at = stampedAt(list.getFieldData(row, kStampField));
    if (at < 0) return std::nullopt;
    std::int32_t after = (at - sentAt - ahead) % kDaySeconds;
    if (after >= kDaySeconds / 2) after -= kDaySeconds;
    if (after < -kDaySeconds / 2) after += kDaySeconds;
    return after;
}

// Whether the broker stamped the row before a request sent at `sentAt` (our clock; -1 not
// known) could have reached it, its clock at least `ahead` of ours (none: not known). A
// stamp that does not read says nothing, and neither does a stamp when the broker's clock
// is not known: no other clock stands for it.
bool stampedBefore(const ParseRecv& list, std::int32_t row, std::int32_t sentAt, std::optional<std::int32_t> ahead) {
    if (sentAt < 0 || !ahead) return false;
    const std::optional<std::int32_t> after = stampedAfter(list, row, sentAt, *ahead);
    return after && *after < -kClockSlack;
}

// A row's side: 0 buy, 1 sell, another number as listed (2 for one out of range); or in
// words (买入, 融资买入, 卖出 ...); -1 when neither says.
std::int32_t sideListed(const ParseRecv& orders, std::int32_t row) {
    std::string listed = orders.getFieldData(row, kSideField);
    if (listed.empty()) listed = orders.getFieldData(row, kSideWordsField);
    if (allDigits(listed)) {
        std::int32_t n = 2;
        if (std::from_chars(listed.data(), listed.data() + listed.size(), n).ec != std::errc()) n = 2;
        return n;
    }
    const bool buy = listed.find("买") != std::string::npos;
    const bool sell = listed.find("卖") != std::string::npos;
    return buy == sell ? -1 : buy ? 0 : 1;
}

// Whether every row the broker counts is in `list`: a list it says holds more was not read
// whole, and what is not among the rows read may be in the rest. A row listed twice (a page
// the broker gave again) counts once, by its number in `numberField`.
bool readWhole(const ParseRecv& list, std::int32_t numberField) {
    if (list.ntotalnum <= 0) return true;
    std::set<std::string> numbers;
    std::int64_t rows = 0;
    for (std::int32_t row = 0; row < static_cast<std::int32_t>(list.sData.size()); ++row) {
        const std::string number = list.getFieldData(row, numberField);
        if (number.empty() || numbers.insert(number).second) ++rows;
    }
    return rows >= list.ntotalnum;
}

// What tells a row of a list numbered by `numberField` (the day orders' 合同号, the transfer
// records' 流水号) from another while its state moves on: what was asked and when the broker
// stamped it; never its state, its filled quantity nor another column that changes.
std::span<const std::int32_t> lastingFields(std::int32_t numberField) {
    static constexpr std::int32_t order[] = {kCodeField,  kSideField,     kSideWordsField,
                                             kPriceField, kQuantityField, kStampField};
    static constexpr std::int32_t transfer[] = {kBankField, kDirectionField, kAmountField, kCurrencyField, kStampField};
    if (numberField == kContractField) return order;
    return transfer;
}

// Each row's name, as a told row is kept by (AnsweredNumbers): its number; or, for a row the
// broker lists without one, what it shows in its lasting fields and a place among the
// unnumbered rows that show the same (the first, the second ...), under a mark no broker's
// number begins with. A numbered row has no other name: it is the request's, or another's, by
// its number alone. Rows that show the same cannot be told apart, so the names kept for them
// (`numbers`, of `account` on `day`) go to the first of them in list order, whatever places
// they were kept under (a build before counted numbered rows among the places too), and the
// rest take places none is kept under: however a build counted, as many rows stay told.
std::vector<std::string> rowNames(const ParseRecv& list, std::int32_t numberField,
                                  const AnsweredNumbers::Numbers& numbers, const std::string& account,
                                  std::int32_t day) {
    const auto rows = static_cast<std::int32_t>(list.sData.size());
    std::vector<std::string> names(static_cast<std::size_t>(std::max(rows, 0)));
    struct Alike {
        std::vector<std::string> kept;  // by their places
        std::set<std::int32_t> places;
        std::size_t given = 0;
        std::int32_t place = 0;
    };
    std::map<std::uint64_t, Alike> alike;
    for (std::int32_t row = 0; row < rows; ++row) {
        std::string& name = names[static_cast<std::size_t>(row)];
        name = list.getFieldData(row, numberField);
        if (!name.empty()) continue;
        const std::uint64_t shows = lastingShown(list, row, numberField);
        char hex[17] = {};
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(shows));
        const std::string prefix = std::string(OwedRequest::kUnnumberedMark) + hex + "#";
        const auto [it, added] = alike.try_emplace(shows);
        Alike& same = it->second;
        if (added) {
            std::vector<std::pair<std::int32_t, std::string>> kept;
            for (auto at = numbers.lower_bound({account, prefix});
                 at != numbers.end() && at->first.first == account && at->first.second.starts_with(prefix); ++at) {
                if (!answeredOn(numbers, account, at->first.second, day)) continue;
                const std::string_view digits = std::string_view(at->first.second).substr(prefix.size());
                std::int32_t place = 0;
                const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), place);
                if (ec != std::errc() || end != digits.data() + digits.size()) place = -1;
                kept.emplace_back(place, at->first.second);
                same.places.insert(place);
            }
            std::sort(kept.begin(), kept.end());
            for (auto& [place, keptName] : kept) same.kept.push_back(std::move(keptName));
        }
        if (same.given < same.kept.size()) {
            name = same.kept[same.given++];
            continue;
        }
        do ++same.place;
        while (same.places.contains(same.place));
        name = prefix + std::to_string(same.place);
    }
    return names;
}

bool sameNumber(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return false;
    char* endA = nullptr;
    char* endB = nullptr;
    const double x = std::strtod(a.c_str(), &endA);
    const double y = std::strtod(b.c_str(), &endB);
    if (endA == a.c_str() || endB == b.c_str()) return false;
    return std::fabs(x - y) < 0.0005;
}

// An order row as the trader can find it again: its number, or when the broker lists none,
// the time it stamped the order at; then its state.
std::string rowNamed(const ParseRecv& orders, std::int32_t row) {
    const std::string contract = orders.getFieldData(row, kContractField);
    const std::string stamp = orders.getFieldData(row, kStampField);
    std::string text = !contract.empty() ? "合同号" + contract : stamp.empty() ? std::string() : "委托时间" + stamp;
    const std::string state = orders.getFieldData(row, kStateField);
    if (state.empty()) return text;
    return text.empty() ? state : text + "," + state;
}

// A record's direction: listed as a number, or in words; -1 when neither says.
std::int32_t directionListed(const std::string& listed) {
    if (listed == "0" || listed == "1") return listed == "0" ? 0 : 1;
    if (listed.find("银行转证券") != std::string::npos || listed.find("转入") != std::string::npos) return 0;
    if (listed.find("证券转银行") != std::string::npos || listed.find("转出") != std::string::npos) return 1;
    return -1;
}

// A transfer record as the trader can find it again: its serial number, direction and amount,
// then what else the broker lists under a heading (its state, its time).
std::string recordNamed(const ParseRecv& records, std::int32_t row) {
    const std::string serial = records.getFieldData(row, kSerialField);
    std::string text = serial.empty() ? std::string() : "流水号" + serial + ",";
    text += records.getFieldData(row, kDirectionField) + ",金额" + records.getFieldData(row, kAmountField);
    for (const RecvField& column : records.sFieldColstr) {
        const std::int32_t id = column.m_dwFieldId;
        if (column.m_sFieldName.empty() || id == kBankField || id == kSerialField || id == kAmountField ||
            id == kDirectionField || id == kCurrencyField)
            continue;
        const std::string cell = records.getFieldData(row, id);
        if (!cell.empty()) text += "," + column.m_sFieldName + cell;
    }
    return text;
}

// What the rows `found` of `list` say became of a `noun`: not sent when none is it, sent when
// one is; when more than one could be, the list cannot tell which: each is named, none chosen.
// None found in a list not read whole (`whole`) leaves it unknown: the trader looks in `page`.
// Rows only the broker's clock ruled out (`early`) are never taken for its absence: each is
// named, for the trader to judge. `unplaced` identical requests this terminal holds an answer
// for may be any of the rows (the broker's clock places them on none, or the list does not
// show the name they are kept by): one found is not told as its own then, and the rows are
// named for the trader to judge, saying how many may be those; `numbered` when one of them was
// answered (or told) with its number, not only accepted without one.
std::string outcomeOf(const std::vector<std::int32_t>& found, const std::vector<std::int32_t>& early, bool whole,
                      std::size_t unplaced, bool numbered, const std::string& list, const std::string& noun,
                      const std::string& page, const std::string& numberWord,
                      const std::function<std::string(std::int32_t)>& named) {
    const std::string answered = unplaced == 0 ? std::string()
                                               : ",其中可能有" + std::to_string(unplaced) + "笔是此前已受理的相同" +
            noun + (numbered ? "(无法按" + numberWord + "区分)" : "(未给出" + numberWord + ")");
    if (!found.empty() && unplaced > 0) {
        std::string text = list + "中有" + std::to_string(found.size()) + "笔与之相同的" + noun + answered +
            ",无法确定是否有一笔为该" + noun + ",请在“" + page + "”中核对:";
        for (std::size_t i = 0; i < found.size(); ++i) text += (i == 0 ? "" : ";") + named(found[i]);
        return text;
    }
    if (found.empty() && !whole) return list + "未能全部读出," + noun + "结果仍未知,请在“" + page + "”中查看";
    if (found.empty() && !early.empty()) {
        std::string text = list + "中与之相同的" + noun + "按券商的时间早于其发出" + answered + ",无法确定是否为该" +
            noun + ",请在“" + page + "”中核对:";
        for (std::size_t i = 0; i < early.size(); ++i) text += (i == 0 ? "" : ";") + named(early[i]);
        return text;
    }
    if (found.empty()) return "未在" + list + "中找到," + noun + "未送达";
    if (found.size() == 1) return noun + "已提交," + named(found.front());
    std::string text = list + "中有" + std::to_string(found.size()) + "笔与之相同的" + noun + ",可能是其中之一:";
    for (std::size_t i = 0; i < found.size(); ++i) text += (i == 0 ? "" : ";") + named(found[i]);
    return text;
}

// Whether the row named `name` (rowNames) is one of the rows `found` already: pages read
// one after the other may list a row twice.
bool foundAlready(const std::vector<std::string>& names, const std::vector<std::int32_t>& found,
                  const std::string& name) {
    if (name.empty()) return false;
    for (const std::int32_t row : found)
        if (names[static_cast<std::size_t>(row)] == name) return true;
    return false;
}

// What `list` says of the `noun` whose answer gave it the number `number` (or whose row a
// lookup told, by its name: rowNames): the row of that name; the answer accepted it whatever
// the list shows, so it is never said to be missing (`unlisted` then). Its row is `told` by
// that name.
std::string outcomeOfAnswered(const std::vector<std::string>& names, const std::string& number, const std::string& noun,
                              const std::string& unlisted, const std::function<std::string(std::int32_t)>& named,
                              OwedRequest::Told* told) {
    if (told) told->name = number;
    for (std::size_t row = 0; row < names.size(); ++row)
        if (names[row] == number) return noun + "已提交," + named(static_cast<std::int32_t>(row));
    return unlisted;
}

// Whether the day order `row` could be the order `request`.
bool orderCould(const ParseRecv& orders, std::int32_t row, const OwedRequest& request) {
    if (orders.getFieldData(row, kCodeField) != request.code) return false;
    if (!sameNumber(orders.getFieldData(row, kQuantityField), request.quantity)) return false;
    if (!request.price.empty() && !sameNumber(orders.getFieldData(row, kPriceField), request.price)) return false;
    const std::int32_t listedSide = sideListed(orders, row);
    return request.side < 0 || listedSide < 0 || listedSide == request.side;
}

// Whether the transfer record `row` could be the bank transfer `request`.
bool transferCould(const ParseRecv& records, std::int32_t row, const OwedRequest& request) {
    if (!sameNumber(records.getFieldData(row, kAmountField), request.amount)) return false;
    const std::string listedBank = records.getFieldData(row, kBankField);
    if (!listedBank.empty() && listedBank != request.bank) return false;
    const std::int32_t listed = directionListed(records.getFieldData(row, kDirectionField));
    return request.direction < 0 || listed < 0 || listed == request.direction;
}

constexpr char kAnsweredSeparator = '\x1f';

// The fields a request answered is kept by (AnsweredNumbers::asked, acceptedUnnumbered), in
// order.
std::vector<std::string> answeredFields(const OwedRequest& request) {
    if (request.kind == OwedRequest::Kind::Transfer)
        return {request.bank, std::to_string(request.direction), request.amount};
    return {request.code, std::to_string(request.side), request.price, request.quantity};
}

// The request of `kind` that `asked` (AnsweredNumbers::asked; with `placed`, a place among
// those that ask the same after them: acceptedUnnumbered) stands for; none for one that does
// not read as one (another program's, or a file's damage).
std::optional<OwedRequest> askedRequest(std::string_view asked, OwedRequest::Kind kind, bool placed) {
    std::vector<std::string> fields;
    for (;;) {
        const std::size_t end = asked.find(kAnsweredSeparator);
        fields.emplace_back(asked.substr(0, end));
        if (end == std::string_view::npos) break;
        asked.remove_prefix(end + 1);
    }
    const std::size_t wanted = (kind == OwedRequest::Kind::Transfer ? 3 : 4) + (placed ? 1 : 0);
    if (fields.size() != wanted) return std::nullopt;
    const auto number = [](const std::string& text) {
        std::int32_t n = -1;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
        return ec == std::errc() && end == text.data() + text.size() && n >= -1 ? n : -1;
    };
    OwedRequest request;
    request.kind = kind;
    if (kind == OwedRequest::Kind::Transfer) {
        request.bank = fields[0];
        request.direction = number(fields[1]);
        request.amount = fields[2];
    } else {
        request.code = fields[0];
        request.side = number(fields[1]);
        request.price = fields[2];
        request.quantity = fields[3];
    }
    return request;
}

// The request a kept name (acceptedUnnumbered) stands for, of `kind`; none for a name that
// does not read as one.
std::optional<OwedRequest> answeredRequest(std::string_view name, OwedRequest::Kind kind) {
    if (!name.starts_with(OwedRequest::kAnsweredMark)) return std::nullopt;
    name.remove_prefix(OwedRequest::kAnsweredMark.size());
    return askedRequest(name, kind, true);
}

using Could = std::function<bool(const OwedRequest&, std::int32_t)>;

// What the requests of `account` answered on `day` that `list` (its rows named `names`) shows
// under no name make of its rows: those accepted without a number (their names in `numbers`,
// kAnsweredMark), and those answered or told by a name no row of the list has now (what each
// asked kept with it: the broker lists it without its number, or with one where it listed
// none). Those accepted without a number each, oldest first, take the row they `could` be that
// the broker stamped first at or after they went out, by the broker's clock as the rows
// answered on its connection show it (brokerAhead), of those no number answered nor row told
// claims, nor an earlier one of them took (`given`, by the rows' names): that row is its own,
// and an identical request owed is never told it. A row stamped before it went out is
// another's (made elsewhere the same day). One whose row the broker's clock does not place
// (not known, or no row left after its send), and one kept by a name not listed, is
// `unplaced`: it may be any row it could be; one kept by its number only a row listed without
// one (`unnumberedOnly`), as a numbered row is another's by its number.
struct Unplaced {
    OwedRequest request;
    bool unnumberedOnly = false;
    bool numbered = false;  // answered or told, not accepted without a number
};

struct Unnumbered {
    std::set<std::string> given;
    std::vector<Unplaced> unplaced;
};

Unnumbered rowsOfUnnumbered(const ParseRecv& list, std::int32_t numberField, const std::vector<std::string>& names,
                            const AnsweredNumbers::Numbers& numbers, const std::string& account, std::int32_t day,
                            const Could& could) {
    const OwedRequest::Kind kind = numberField == kSerialField ? OwedRequest::Kind::Transfer : OwedRequest::Kind::Order;
    const std::set<std::string> listed(names.begin(), names.end());
    std::vector<OwedRequest> requests;
    Unnumbered out;
    for (const auto& [key, came] : numbers) {
        if (key.first != account || !answeredOn(numbers, account, key.second, day)) continue;
        if (!key.second.starts_with(OwedRequest::kAnsweredMark)) {
            if (came.asked.empty() || listed.contains(key.second)) continue;
            std::optional<OwedRequest> request = askedRequest(came.asked, kind, false);
            if (!request) continue;
            request->account = account;
            const bool number = !key.second.starts_with(OwedRequest::kUnnumberedMark);
            out.unplaced.push_back({std::move(*request), number, true});
            continue;
        }
        std::optional<OwedRequest> request = answeredRequest(key.second, kind);
        if (!request) continue;
        // When and on which connection it went out, as kept (acceptedUnnumbered).
        request->account = account;
        request->sentDay = came.day;
        request->sentAt = came.at;
        request->sentSteady = came.steady;
        request->link = came.link;
        requests.push_back(std::move(*request));
    }
    std::stable_sort(requests.begin(), requests.end(), [](const OwedRequest& a, const OwedRequest& b) {
        return std::tie(a.sentDay, a.sentAt) < std::tie(b.sentDay, b.sentAt);
    });
    for (OwedRequest& request : requests) {
        const std::optional<std::int32_t> ahead = brokerAhead(list, numberField, numbers, request);
        std::optional<std::size_t> taken;
        std::int32_t takenAfter = 0;
        for (std::size_t row = 0; ahead && request.sentAt >= 0 && row < names.size(); ++row) {
            const auto at = static_cast<std::int32_t>(row);
            if (out.given.contains(names[row]) || answeredOn(numbers, account, names[row], day) ||
                !could(request, at) || stampedBefore(list, at, request.sentAt, ahead))
                continue;
            // A stamp that does not read comes after every one that does.
            const std::int32_t after = stampedAfter(list, at, request.sentAt, *ahead).value_or(kDaySeconds);
            if (!taken || after < takenAfter) {
                taken = row;
                takenAfter = after;
            }
        }
        if (taken)
            out.given.insert(names[*taken]);
        else
            out.unplaced.push_back({std::move(request), false, false});
    }
    return out;
}

// How a lookup tells its list and what it lists.
struct ListWords {
    const char* list;  // 当日委托, 转账记录
    const char* noun;  // 委托, 转账
    const char* page;  // where the trader looks
    const char* number;  // 合同号, 流水号
};

// What `list` (numbered by `numberField`, its rows named `names`) says became of `owed`, an
// order or a bank transfer sent without its number known: the rows it `could` be, but those
// answered or told as another's, those the requests accepted without a number take, and
// those the broker stamped before it went out (named apart); the rows as many as the
// answered ones no row is placed for could all be theirs.
std::string outcomeAmong(const OwedRequest& owed, const ParseRecv& list, std::int32_t numberField,
                         const std::vector<std::string>& names, const AnsweredNumbers::Numbers& numbers,
                         const Could& could, const std::function<std::string(std::int32_t)>& named,
                         const ListWords& words, OwedRequest::Told* told) {
    const auto rows = static_cast<std::int32_t>(list.sData.size());
    const std::optional<std::int32_t> ahead = brokerAhead(list, numberField, numbers, owed);
    const Unnumbered theirs = rowsOfUnnumbered(list, numberField, names, numbers, owed.account, owed.sentDay, could);
    std::vector<std::int32_t> found, early;
    for (std::int32_t row = 0; row < rows; ++row) {
        if (!could(owed, row)) continue;
        const std::string& name = names[static_cast<std::size_t>(row)];
        if (answeredOn(numbers, owed.account, name, owed.sentDay) || theirs.given.contains(name) ||
            foundAlready(names, found, name) || foundAlready(names, early, name))
            continue;
        (stampedBefore(list, row, owed.sentAt, ahead) ? early : found).push_back(row);
    }
    const auto couldBeOne = [&](const Unplaced& answered) {
        const auto among = [&](const std::vector<std::int32_t>& rowsOf) {
            return std::any_of(rowsOf.begin(), rowsOf.end(), [&](std::int32_t row) {
                return could(answered.request, row) &&
                    (!answered.unnumberedOnly || list.getFieldData(row, numberField).empty());
            });
        };
        return among(found) || among(early);
    };
    std::size_t unplaced = 0;
    bool numbered = false;
    for (const Unplaced& answered : theirs.unplaced) {
        if (!couldBeOne(answered)) continue;
        ++unplaced;
        numbered = numbered || answered.numbered;
    }
    if (unplaced > 0 && found.size() + early.size() <= unplaced) {
        found.clear();
        early.clear();
    }
    unplaced = std::min(unplaced, found.size() + early.size());
    if (told && unplaced == 0 && found.size() == 1) told->name = names[static_cast<std::size_t>(found.front())];
    if (told && unplaced == 0 && found.size() > 1) told->alike = found.size();
    return outcomeOf(found, early, readWhole(list, numberField), unplaced, numbered, words.list, words.noun, words.page,
                     words.number, named);
}

// Keeps `number` as told at `told`, of a request that asked `asked`; one answered (or told)
// that day already keeps what it says of the broker's clock.
void keepTold(AnsweredNumbers::Numbers& numbers, const std::string& account, const std::string& number,
              const LocalTime& told, std::string asked) {
    if (number.empty()) return;
    const auto [it, added] = numbers.try_emplace({account, number});
    if (!added && it->second.day == told.day) return;
    it->second = AnswerCame{{told.day, told.at, -1}, {}, std::move(asked)};
}

// Keeps `number` answered at `came` on `link`, with what its request asked if kept already.
void keepAnswered(AnsweredNumbers::Numbers& numbers, const std::string& account, const std::string& number,
                  const LocalTime& came, std::string link) {
    if (number.empty()) return;
    AnswerCame& kept = numbers[{account, number}];
    kept = AnswerCame{came, std::move(link), std::move(kept.asked)};
}

}  // namespace

std::uint64_t lastingShown(const ParseRecv& list, std::int32_t row, std::int32_t numberField) {
    // 64-bit FNV-1a, each field ended by a unit separator so that no two splits of the same
    // bytes meet: a peer's cells may be long, and a told row is kept in the owed file.
    std::uint64_t hash = 14695981039346656037ull;
    const auto add = [&hash](unsigned char c) {
        hash ^= c;
        hash *= 1099511628211ull;
    };
    for (const std::int32_t field : lastingFields(numberField)) {
        for (const char c : list.getFieldData(row, field)) add(static_cast<unsigned char>(c));
        add(0x1f);
    }
    return hash;
}

LocalTime LocalTime::of(std::chrono::system_clock::time_point now) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    if (!localtime_r(&seconds, &local)) return {};
    return {(local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday,
            std::min(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec, kDaySeconds - 1)};
}

LocalTime LocalTime::of(std::chrono::system_clock::time_point now, std::chrono::steady_clock::time_point steady) {
    LocalTime time = of(now);
    time.steady = std::chrono::duration_cast<std::chrono::seconds>(steady.time_since_epoch()).count();
    if (time.steady < 0) time.steady = -1;
    return time;
}

void AnsweredNumbers::addContract(const std::string& account, const std::string& contract, LocalTime came,
                                  std::string link) {
    keepAnswered(contracts, account, contract, came, std::move(link));
}

void AnsweredNumbers::addSerial(const std::string& account, const std::string& serial, LocalTime came,
                                std::string link) {
    keepAnswered(serials, account, serial, came, std::move(link));
}

void AnsweredNumbers::answeredAs(const OwedRequest& request, const std::string& number) {
    std::string what = asked(request);
    if (number.empty() || what.empty()) return;
    Numbers& numbers = request.kind == OwedRequest::Kind::Transfer ? serials : contracts;
    const auto [it, added] = numbers.try_emplace({request.account, number});
    if (added) it->second.day = request.sentDay;
    it->second.asked = std::move(what);
}

void AnsweredNumbers::toldContract(const std::string& account, const std::string& contract, LocalTime told,
                                   std::string asked) {
    keepTold(contracts, account, contract, told, std::move(asked));
}

void AnsweredNumbers::toldSerial(const std::string& account, const std::string& serial, LocalTime told,
                                 std::string asked) {
    keepTold(serials, account, serial, told, std::move(asked));
}

std::string AnsweredNumbers::asked(const OwedRequest& request) {
    const bool listed = request.kind == OwedRequest::Kind::Order ||
        (request.kind == OwedRequest::Kind::Transfer && !request.bank.empty());
    if (!listed) return {};
    const std::vector<std::string> fields = answeredFields(request);
    std::string what;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) what += kAnsweredSeparator;
        what += fields[i];
    }
    return what;
}

std::string AnsweredNumbers::acceptedUnnumbered(const OwedRequest& request) {
    const std::string what = asked(request);
    if (what.empty()) return {};
    const std::string shows = std::string(OwedRequest::kAnsweredMark) + what + kAnsweredSeparator;
    Numbers& numbers = request.kind == OwedRequest::Kind::Transfer ? serials : contracts;
    std::string name;
    for (std::int32_t place = 1;; ++place) {
        name = shows + std::to_string(place);
        if (!numbers.contains({request.account, name})) break;
    }
    // When and on which connection it went out: the broker's clock on it, as the rows answered
    // there show it, places its row (rowsOfUnnumbered).
    numbers[{request.account, name}] =
        AnswerCame{{request.sentDay, request.sentAt, request.sentSteady}, request.link, {}};
    return name;
}

void AnsweredNumbers::keepDay(std::int32_t day) {
    for (Numbers* numbers : {&contracts, &serials})
        std::erase_if(*numbers, [day](const auto& entry) { return entry.second.day != day; });
}

void OwedRequest::stampSent(std::chrono::system_clock::time_point now) {
    const LocalTime sent = LocalTime::of(now);
    sentDay = sent.day;
    sentAt = sent.at;
}

void OwedRequest::stampSent(std::chrono::system_clock::time_point now, std::chrono::steady_clock::time_point steady,
                            std::string onLink) {
    const LocalTime sent = LocalTime::of(now, steady);
    sentDay = sent.day;
    sentAt = sent.at;
    sentSteady = sent.steady;
    link = std::move(onLink);
}

std::optional<std::string> OwedRequest::answerSaid(const std::string& page) const {
    if (contract.empty() || !numberedByAnswer()) return std::nullopt;
    const std::string said = kind == Kind::Order ? "委托已提交" : kind == Kind::Repayment ? "还款已提交" : "转账已提交";
    // A row the broker listed without a number: it has none to say.
    if (contract.starts_with(kUnnumberedMark) || contract.starts_with(kAnsweredMark))
        return said + ",请在“" + page + "”中查看其结果";
    return said + (kind == Kind::Transfer ? ",流水号" : ",合同号") + contract + ",请在“" + page + "”中查看其结果";
}

OwedRequest OwedRequest::asSent() const {
    OwedRequest sent = *this;
    if (numberedByAnswer()) sent.contract.clear();
    sent.answeredUnseen = false;
    sent.toldByLookup = false;
    sent.refusal.reset();
    return sent;
}

std::optional<std::string> OwedRequest::refusalSaid() const {
    if (!refusal) return std::nullopt;
    const std::string failed = kind == Kind::Transfer ? "转账请求失败"
        : kind == Kind::Order                         ? "委托失败"
        : kind == Kind::Repayment                     ? "还款失败"
                                                      : "撤单失败";
    return refusal->empty() ? failed : failed + ",证券系统返回的原因:" + *refusal;
}

std::optional<std::string> OwedRequest::outcomeInTransfers(const ParseRecv& records, const AnsweredNumbers& answered,
                                                           Told* told) const {
    if (told) *told = {};
    if (kind != Kind::Transfer || bank.empty()) return std::nullopt;
    const std::vector<std::string> names = rowNames(records, kSerialField, answered.serials, account, sentDay);
    const auto named = [&](std::int32_t row) { return recordNamed(records, row); };
    if (!contract.empty()) return outcomeOfAnswered(names, contract, "转账", *answerSaid("资金流水"), named, told);
    return outcomeAmong(
        *this, records, kSerialField, names, answered.serials,
        [&](const OwedRequest& r, std::int32_t row) { return transferCould(records, row, r); }, named,
        {"转账记录", "转账", "资金流水", "流水号"}, told);
}

std::optional<std::string> OwedRequest::outcomeIn(const ParseRecv& orders, const AnsweredNumbers& answered,
                                                  Told* told) const {
    if (told) *told = {};
    const auto rows = static_cast<std::int32_t>(orders.sData.size());
    if (kind == Kind::Cancel) {
        for (std::int32_t row = 0; row < rows; ++row)
            if (orders.getFieldData(row, kContractField) == contract)
                return "该委托在当日委托中的状态:" + rowNamed(orders, row);
        if (!readWhole(orders, kContractField)) return "当日委托未能全部读出,撤单结果仍未知,请在“当日委托”中查看";
        return "未在当日委托中找到合同号" + contract + "的委托";
    }
    if (kind != Kind::Order) return std::nullopt;
    const std::vector<std::string> names = rowNames(orders, kContractField, answered.contracts, account, sentDay);
    const auto named = [&](std::int32_t row) { return rowNamed(orders, row); };
    if (!contract.empty()) return outcomeOfAnswered(names, contract, "委托", *answerSaid("当日委托"), named, told);
    return outcomeAmong(
        *this, orders, kContractField, names, answered.contracts,
        [&](const OwedRequest& r, std::int32_t row) { return orderCould(orders, row, r); }, named,
        {"当日委托", "委托", "当日委托", "合同号"}, told);
}

}  // namespace etrade
