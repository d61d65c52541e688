// The data hub's web pages: an information page of links cut into records, a text page cut
// into its title, time and body, and the two pages of the internet address lookup. Every
// fetch runs off the loop's way and reports back on it.
#include "quote/EGetData.h"

#include "foundation/TextCodec.h"
#include "net/WebPageFetch.h"

#include <cctype>
#include <utility>

namespace etrade {

namespace {

// Gives the offset of the first match at or after from, or npos. An empty what matches at from
// itself, and a from beyond the text gives npos before any byte is read. Bytes go to tolower as
// unsigned char because a negative char, such as a UTF-8 byte may be, is undefined there.
std::size_t findNoCase(std::string_view text, std::string_view what, std::size_t from) {
    if (from > text.size()) return std::string_view::npos;
    for (std::size_t i = from; i + what.size() <= text.size(); ++i) {
        bool same = true;
        for (std::size_t k = 0; k < what.size() && same; ++k)
            same = std::tolower(static_cast<unsigned char>(text[i + k])) ==
                std::tolower(static_cast<unsigned char>(what[k]));
        if (same) return i;
    }
    return std::string_view::npos;
}

// Line breaks are left in place, since only spaces and tabs count as blanks here.
std::string trimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return std::string(text);
}

}  // namespace

// Wraps done so that the size of a delivered body is added to the traffic counter picked by
// netStat at arrival, not at the start of the fetch. A failed fetch adds nothing but still reaches
// done as an empty optional.
void EGetData::fetchPage(const std::string& url, PageDone done) {
    PageDone counted = [this, done = std::move(done)](std::optional<std::string> body) {
        if (body) {
            const auto bytes = static_cast<float>(body->size());
            if (netStat.load() == 1) dataRec += bytes;
            if (netStat.load() == 2) dataRec_3G += bytes;
        }
        // Comes after the counting because the body is moved away here.
        done(std::move(body));
    };
    if (m_infoFetcher) {
        m_infoFetcher(url, kInfoTimeout, std::move(counted));
        return;
    }
    // Made at the first page and kept, so later pages go through the same object.
    if (!m_pageFetch) m_pageFetch = std::make_unique<platform::WebPageFetch>(m_loop);
    m_pageFetch->get(url, kInfoTimeout, std::move(counted));
}

// Works through the page from the front, erasing what each record used. A failed fetch or a body
// that is not UTF-8 gives an empty list, so done runs in every case.
void EGetData::getInformationTitleData(const std::string& url, std::function<void(std::vector<InfoUnit>)> done) {
    fetchPage(url, [this, done = std::move(done)](std::optional<std::string> body) {
        std::vector<InfoUnit> theData;
        if (!body || !platform::TextCodec::isValidUtf8(*body)) {
            done(std::move(theData));
            return;
        }
        info_data = std::move(*body);
        static constexpr std::string_view kHref = "a href=";
        // The search starts at 0 each time because the erase at the end of the loop has moved the
        // rest of the page to the front.
        for (std::size_t p = info_data.find(kHref); p != std::string::npos; p = info_data.find(kHref)) {
            const std::size_t e = p + kHref.size();
            // For a href="/x.htm"> the opening quote is at e and g is e + 8, so the link is the 6
            // characters from e + 1. With g below e + 2 there is no room for two quotes, and the
            // length g - e - 2 would wrap around; the link is then empty.
            const std::size_t g = info_data.find('>', e);
            if (g == std::string::npos) break;
            // The address without its quotes: from after the opening one to before the closing one.
            std::string link = g >= e + 2 ? info_data.substr(e + 1, g - e - 2) : std::string();
            if (const std::size_t amp = link.find("amp;"); amp != std::string::npos)
                link = "http://" + infoServerAddress + "/" + link.substr(0, amp) + link.substr(amp + 4);
            if (link.find("http://") == std::string::npos) link.insert(0, "http://" + infoServerAddress + "/");
            const std::size_t close = findNoCase(info_data, "</a>", g + 1);
            // An anchor that is never closed ends the cutting; the records found before it are
            // still delivered.
            if (close == std::string::npos) break;
            InfoUnit unit;
            unit.href = std::move(link);
            unit.title = info_data.substr(g + 1, close - g - 1);
            theData.push_back(std::move(unit));
            // The 4 is the length of "</a>". Erasing past it is what moves the loop on to the next
            // anchor.
            info_data.erase(0, close + 4);
        }
        done(std::move(theData));
    });
}

// The three text members change only when a page is cut whole, so after a failed fetch or an
// incomplete page done receives the currentString that was already there.
void EGetData::getInformationTextData(const std::string& url, std::function<void(const std::string&)> done) {
    fetchPage(url, [this, done = std::move(done)](std::optional<std::string> body) {
        if (body && platform::TextCodec::isValidUtf8(*body)) cutTextPage(*body);
        done(currentString);
    });
}

// Looks up all four marks before storing anything, so title, time and body change together or not
// at all. In "<p>T<br/>09:30<br/> B </p>" the title starts at 3, the time at 9 and the body at 19,
// giving "T", "09:30" and, once trimmed, "B".
void EGetData::cutTextPage(std::string_view text) {
    const std::size_t p = text.find("<p>");
    if (p == std::string::npos) return;
    const std::size_t titleStart = p + 3;
    const std::size_t firstBreak = text.find("<br/>", titleStart);
    if (firstBreak == std::string::npos) return;
    const std::size_t timeStart = firstBreak + 5;
    const std::size_t secondBreak = text.find("<br/>", timeStart);
    if (secondBreak == std::string::npos) return;
    const std::size_t textStart = secondBreak + 5;
    const std::size_t end = text.find("</p", textStart);
    if (end == std::string::npos) return;
    currTitleString = std::string(text.substr(titleStart, firstBreak - titleStart));
    currTimeString = std::string(text.substr(timeStart, secondBreak - timeStart));
    currentString = trimBlanks(text.substr(textStart, end - textStart));
}

// ---- The internet address lookup ----

void EGetData::fetchGbPage(const std::string& url, std::function<void(const std::string&)> done) {
    fetchPage(url, [done = std::move(done)](std::optional<std::string> body) {
        // A failed fetch and a page that does not decode both become the empty text, in which the
        // two cutters below find nothing.
        if (!body) {
            done(std::string());
            return;
        }
        const platform::TextResult text = platform::TextCodec::toUtf8(*body, platform::Charset::Gb18030);
        done(text.ok ? text.text : std::string());
    });
}

// Returns what stands between the first two double quotes after the mark, so iframe src="/a.asp"
// gives /a.asp. A missing mark or quote gives the empty text.
std::string EGetData::frameAddressIn(std::string_view page) {
    static constexpr std::string_view kFrame = "iframe src=";
    const std::size_t at = page.find(kFrame);
    if (at == std::string_view::npos) return {};
    const std::size_t open = page.find('"', at + kFrame.size());
    if (open == std::string_view::npos) return {};
    const std::size_t close = page.find('"', open + 1);
    if (close == std::string_view::npos) return {};
    return std::string(page.substr(open + 1, close - open - 1));
}

std::string EGetData::internetAddressIn(std::string_view page) {
    static constexpr std::string_view kLead = "您的IP是：[";
    const std::size_t at = page.find(kLead);
    if (at == std::string_view::npos) return {};
    // The size counts bytes, not characters, which is what the offsets from find need.
    const std::size_t from = at + kLead.size();
    const std::size_t close = page.find(']', from);
    if (close == std::string_view::npos) return {};
    return std::string(page.substr(from, close - from));
}

void EGetData::GetIpUrl(std::function<void(const std::string&)> done) {
    fetchGbPage(ipPageAddress, [done = std::move(done)](const std::string& page) { done(frameAddressIn(page)); });
}

// Two fetches in a row: the outer page names the frame, and the frame's page holds the address.
// Without a frame the second fetch is skipped and done gets the empty text.
void EGetData::GetInterNetIp(std::function<void(const std::string&)> done) {
    GetIpUrl([this, done = std::move(done)](const std::string& frame) {
        if (frame.empty()) {
            done(std::string());
            return;
        }
        // done is copied, not moved, because the captured one is const inside this lambda.
        fetchGbPage(frame, [done](const std::string& page) { done(internetAddressIn(page)); });
    });
}

}  // namespace etrade
