// The data hub's information pages: a page of links cut into records, and a text page cut
// into its title, time and body. Nothing in the program calls them yet; the fetching is
// handed in, so the cutting works (and is tested) without a network.
#include "quote/EGetData.h"

#include "foundation/TextCodec.h"

#include <cctype>

namespace etrade {

namespace {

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

std::string trimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return std::string(text);
}

}  // namespace

std::optional<std::string> EGetData::fetchInformation(const std::string& url) {
    if (!m_infoFetcher) return std::nullopt;
    std::optional<std::string> body = m_infoFetcher(url, kInfoTimeout);
    if (!body) return std::nullopt;
    const auto bytes = static_cast<float>(body->size());
    if (netStat.load() == 1) dataRec += bytes;
    if (netStat.load() == 2) dataRec_3G += bytes;
    if (!platform::TextCodec::isValidUtf8(*body)) return std::nullopt;
    return body;
}

void EGetData::getInformationTitleData(const std::string& url, std::vector<InfoUnit>& theData) {
    std::optional<std::string> body = fetchInformation(url);
    if (!body) return;
    info_data = std::move(*body);
    static constexpr std::string_view kHref = "a href=";
    for (std::size_t p = info_data.find(kHref); p != std::string::npos; p = info_data.find(kHref)) {
        const std::size_t e = p + kHref.size();
        const std::size_t g = info_data.find('>', e);
        if (g == std::string::npos) break;
        // The address without its quotes: from after the opening one to before the closing one.
        std::string link = g >= e + 2 ? info_data.substr(e + 1, g - e - 2) : std::string();
        if (const std::size_t amp = link.find("amp;"); amp != std::string::npos)
            link = "http://" + infoServerAddress + "/" + link.substr(0, amp) + link.substr(amp + 4);
        if (link.find("http://") == std::string::npos) link = "http://" + infoServerAddress + "/" + link;
        const std::size_t close = findNoCase(info_data, "</a>", g + 1);
        if (close == std::string::npos) break;
        InfoUnit unit;
        unit.href = std::move(link);
        unit.title = info_data.substr(g + 1, close - g - 1);
        theData.push_back(std::move(unit));
        info_data.erase(0, close + 4);
    }
}

std::string EGetData::getInformationTextData(const std::string& url) {
    std::optional<std::string> body = fetchInformation(url);
    if (!body) return currentString;
    const std::string& text = *body;
    const std::size_t p = text.find("<p>");
    if (p == std::string::npos) return currentString;
    const std::size_t titleStart = p + 3;
    const std::size_t firstBreak = text.find("<br/>", titleStart);
    if (firstBreak == std::string::npos) return currentString;
    const std::size_t timeStart = firstBreak + 5;
    const std::size_t secondBreak = text.find("<br/>", timeStart);
    if (secondBreak == std::string::npos) return currentString;
    const std::size_t textStart = secondBreak + 5;
    const std::size_t end = text.find("</p", textStart);
    if (end == std::string::npos) return currentString;
    currTitleString = text.substr(titleStart, firstBreak - titleStart);
    currTimeString = text.substr(timeStart, secondBreak - timeStart);
    currentString = trimBlanks(std::string_view(text).substr(textStart, end - textStart));
    return currentString;
}

}  // namespace etrade
