// The company-data page: tabs from the section list, section texts, errors, clicks and keys.
#include "QuoteViewsHarness.h"

#include "quoteviews/EUF10.h"

#include "foundation/Clock.h"
#include "foundation/MainLoop.h"
#include "foundation/TextCodec.h"
#include "quote/EGetData.h"
#include "quoteserver/MarketData.h"
#include "quoteserver/QuoteAnswers.h"
#include "uitestsupport/QtTestApp.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextLayout>
#include <gtest/gtest.h>

namespace {

using namespace etrade;
using quoteviewstest::answer;

class RecordingPages : public OperProcessDelegate {
public:
    void getHQProcess(const std::string& code, std::int32_t market, std::int32_t typeID, std::int32_t,
                      std::int32_t) override {
        calls.push_back(code + "/" + std::to_string(market) + "/" + std::to_string(typeID));
    }
    std::vector<std::string> calls;
};

class F10Fixture : public ::testing::Test {
protected:
    void SetUp() override {
        platform::ui::test::app();
        f10 = new EUF10(QRectF(0, 0, kW, kH), &hub, &host);
        f10->setOperProcessDelegate(&pages);
        f10->gpcode = "600000";
        f10->setcode = 1;
    }
    void sections(int n) {
        std::vector<quoteserver::F10TitleValues> titles;
        titles.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) titles.push_back({"T" + std::to_string(i), "p" + std::to_string(i), i * 10, 10});
        f10->OnReceiveData(EUF10::kListFunc, 1, answer(quoteserver::f10TitlesAnswer(titles)));
    }
    void press(int k) {
        QKeyEvent event(QEvent::KeyPress, k, Qt::NoModifier);
        f10->dealKeyBoardEvent(&event);
    }

    static constexpr int kW = 800;
    static constexpr int kH = 500;
    platform::MainLoop loop{std::make_shared<platform::FakeClock>()};
    EGetData hub{nullptr, nullptr, loop};
    QWidget host;
    EUF10* f10 = nullptr;
    RecordingPages pages;
};

TEST_F(F10Fixture, AtMostSixteenTabsInTwoCentredRows) {
    sections(20);
    ASSERT_EQ(f10->titleValue.size(), 20u);
    EXPECT_EQ(f10->selectIndex, 0);
    EXPECT_EQ(f10->tab(0)->text(), QStringLiteral("T0"));
    EXPECT_EQ(f10->tab(15)->text(), QStringLiteral("T15"));
    EXPECT_EQ(f10->tab(0)->geometry(), QRect(kW / 2 - 279, 11, 68, 28));
    EXPECT_EQ(f10->tab(8)->geometry(), QRect(kW / 2 - 279, 41, 68, 28));
    // The space key moves past the sixteenth tab: no tab is highlighted then.
    for (int i = 0; i < 16; ++i) press(Qt::Key_Space);
    EXPECT_EQ(f10->selectIndex, 16);
}

// A security with no pages (a bond): none of the tabs or the text of the one shown before
// stays, and the page says there is no company data.
TEST_F(F10Fixture, AnEmptySectionListClearsTheTabsAndSaysSo) {
    sections(3);
    const auto gbk = platform::TextCodec::fromUtf8("公司概况", platform::Charset::Gbk);
    f10->OnReceiveData(EUF10::kTextFunc, 1, answer(quoteserver::f10TextAnswer(gbk.text)));
    sections(0);
    EXPECT_EQ(f10->titleValue.size(), 0u);
    EXPECT_EQ(f10->selectIndex, -1);
    for (int i = 0; i < EUF10::kMaxTabs; ++i) EXPECT_TRUE(f10->tab(i)->geometry().isEmpty()) << i;
    EXPECT_EQ(f10->shownText(), QStringLiteral("本证券没有公司资料"));
    press(Qt::Key_Space);  // nothing to step to
    EXPECT_EQ(f10->selectIndex, 0);
    EXPECT_EQ(f10->shownText(), QStringLiteral("本证券没有公司资料"));
}

// An index is no company: its page has the index's own two tabs, each with text, and none of
// a company's; its notes say it has no company data.
TEST_F(F10Fixture, AnIndexShowsItsOwnTabsAndNoCompanysFigures) {
    const quoteserver::MarketData market(20261215);
    const quoteserver::Security& s = *market.find(1, "999999");
    f10->gpcode = s.code;
    const std::string file = market.f10File(s);
    const std::vector<quoteserver::F10TitleValues> titles = market.f10Titles(s);
    f10->OnReceiveData(EUF10::kListFunc, 1, answer(quoteserver::f10TitlesAnswer(titles)));
    ASSERT_EQ(f10->titleValue.size(), 2u);
    EXPECT_EQ(f10->tab(0)->text(), QStringLiteral("最新提示"));
    EXPECT_EQ(f10->tab(1)->text(), QStringLiteral("指数概况"));
    EXPECT_TRUE(f10->tab(2)->geometry().isEmpty());
    for (std::size_t i = 0; i < titles.size(); ++i) {
        SCOPED_TRACE(titles[i].title);
        const std::string page =
            file.substr(static_cast<std::size_t>(titles[i].offset), static_cast<std::size_t>(titles[i].length));
        f10->OnReceiveData(EUF10::kTextFunc, 1, answer(quoteserver::f10TextAnswer(page)));
        const QString shown = f10->shownText();
        EXPECT_TRUE(shown.contains(QStringLiteral("上证指数(999999)")));
        for (const char* figure : {"公司名称", "注册资本", "主营业务", "营业收入", "净利润", "每股收益", "最新价"})
            EXPECT_FALSE(shown.contains(QString::fromUtf8(figure))) << figure;
        if (i == 0) {
            EXPECT_TRUE(shown.contains(QStringLiteral("没有公司资料")));
        }
    }
}

TEST_F(F10Fixture, SectionTextsAndFailures) {
    const auto gbk = platform::TextCodec::fromUtf8("公司概况", platform::Charset::Gbk);
    f10->OnReceiveData(EUF10::kTextFunc, 1, answer(quoteserver::f10TextAnswer(gbk.text)));
    EXPECT_EQ(f10->shownText(), QStringLiteral("公司概况"));
    f10->OnReceiveData(EUF10::kTextFunc, 1, answer(quoteserver::f10TextAnswer("")));
    EXPECT_EQ(f10->shownText(), QStringLiteral("暂无数据"));
    const struct {
        std::int32_t stat;
        const char* text;
    } cases[] = {{0, "接收超时"}, {-2, "行情连接异常"}, {-1, "网络异常,没有收到应答"}, {-5, "网络异常,没有收到应答"}};
    for (const auto& c : cases) {
        f10->OnReceiveData(EUF10::kTextFunc, 1, answer({}, c.stat));
        EXPECT_EQ(f10->shownText(), QString::fromUtf8(c.text)) << c.stat;
    }
}

// The cells of the table rows (lines opening with │) of a page, as the server drew them.
std::vector<QStringList> tableRows(const QString& page) {
    std::vector<QStringList> rows;
    for (const QString& line : page.split(QStringLiteral("\r\n"))) {
        if (!line.startsWith(u'│')) continue;
        QStringList cells = line.split(u'│', Qt::SkipEmptyParts);
        for (QString& cell : cells) cell = cell.trimmed();
        rows.push_back(cells);
    }
    return rows;
}

// A table of the company data shows its columns lined up in the page's proportional font: a
// column's cells start at the same x whatever the text before them in their rows.
TEST_F(F10Fixture, TableColumnsStartAtTheSameXWhateverTheTextBeforeThem) {
    const quoteserver::MarketData market(20261215);
    const quoteserver::Security& s = *market.find(1, "600000");
    const std::string file = market.f10File(s);
    int tables = 0;
    host.resize(kW, kH);
    host.show();  // the text is laid out as it is shown
    for (const quoteserver::F10TitleValues& t : market.f10Titles(s)) {
        const std::string page = file.substr(static_cast<std::size_t>(t.offset), static_cast<std::size_t>(t.length));
        const std::vector<QStringList> rows =
            tableRows(QString::fromStdString(platform::TextCodec::toUtf8(page, platform::Charset::Gb18030).text));
        if (rows.empty()) continue;
        SCOPED_TRACE(t.title);
        ++tables;
        f10->OnReceiveData(EUF10::kTextFunc, 1, answer(quoteserver::f10TextAnswer(page)));
        QCoreApplication::processEvents();
        const QTextDocument& doc = *f10->shownDocument();
        doc.documentLayout()->documentSize();  // the whole text laid out
        // Each row's cells found in order in a line of the page, and where each starts.
        std::vector<std::vector<double>> starts;
        QTextBlock block = doc.begin();
        for (const QStringList& cells : rows) {
            for (; block.isValid(); block = block.next()) {
                std::vector<int> at;
                int from = 0;
                for (const QString& cell : cells) {
                    const int i = static_cast<int>(block.text().indexOf(cell, from));
                    if (i < 0) break;
                    at.push_back(i);
                    from = i + static_cast<int>(cell.size());
                }
                if (at.size() != static_cast<std::size_t>(cells.size())) continue;
                std::vector<double> xs;
                for (int i : at) {
                    const QTextLine line = block.layout()->lineForTextPosition(i);
                    if (!line.isValid()) break;
                    xs.push_back(line.cursorToX(i));
                }
                ASSERT_EQ(xs.size(), at.size()) << "laid out";
                starts.push_back(xs);
                block = block.next();
                break;
            }
        }
        ASSERT_EQ(starts.size(), rows.size()) << "every row shown";
        ASSERT_GE(starts.size(), 3u);
        for (std::size_t r = 1; r < starts.size(); ++r)
            for (std::size_t c = 0; c < std::min(starts[r].size(), starts[0].size()); ++c)
                EXPECT_NEAR(starts[r][c], starts[0][c], 0.5) << "row " << r << " column " << c;
    }
    EXPECT_EQ(tables, 3);  // 财务分析, 股东研究, 分红融资
}

TEST_F(F10Fixture, TabHitTestingAndKeys) {
    sections(10);
    const double c = kW / 2.0;
    // Tabs 11 and 12 lie beyond the ten sections.
    const struct {
        double x, y;
        std::int32_t tab;
    } cases[] = {
        {c + 1, kH - 20, 4},  {c - 1, kH - 20, 3},   {c - 270, kH - 20, 0}, {c + 1, kH - 50, -1},
        {c - 1, kH - 50, -1}, {c - 270, kH - 50, 8}, {c, kH - 80, -1},      {c + 290, kH - 20, -1},
    };
    for (const auto& k : cases) EXPECT_EQ(f10->tabAt(QPointF(k.x, k.y)), k.tab) << k.x << "," << k.y;

    press(Qt::Key_Backspace);  // from 0 to the last section
    EXPECT_EQ(f10->selectIndex, 9);
    press(Qt::Key_Space);
    EXPECT_EQ(f10->selectIndex, 0);
    hub.bakFunc = 6004;
    press(Qt::Key_Escape);
    press(Qt::Key_F5);
    const std::vector<std::string> expected{"600000/1/6004", "600000/1/6001"};
    EXPECT_EQ(pages.calls, expected);

    sections(0);
    f10->titleValue.clear();
    f10->selectIndex = 0;
    press(Qt::Key_Backspace);  // no sections
    EXPECT_EQ(f10->selectIndex, -1);
    press(Qt::Key_Space);
    EXPECT_EQ(f10->selectIndex, 0);
}

}  // namespace
