// Information pages cut into links and into title, time and text, over a scripted fetcher.
#include "TradeHubFixture.h"

namespace tradehubtest {
namespace {

class InformationTest : public TradeHubTest {
protected:
    void serve(std::optional<std::string> page) {
        hub->setInfoFetcher([this, page](const std::string& url, std::chrono::seconds timeout) {
            asked.push_back(url);
            EXPECT_EQ(timeout, std::chrono::seconds(8));
            return page;
        });
    }
    std::vector<std::string> asked;
};

TEST_F(InformationTest, LinksBecomeAbsoluteOnTheInformationServer) {
    hub->infoServerAddress = "127.0.0.1:17680";
    hub->netStat = 1;
    const std::string page = "<ul><li><a href=\"news/1.htm\">第一条</A></li>"
                             "<li><a href=\"http://x.test/q?a=1&amp;b=2\">第二条</a></li>"
                             "<li><a href='http://y.test/2.htm'>third</a></li><a href=\"broken\" no close";
    serve(page);
    std::vector<InfoUnit> links;
    hub->getInformationTitleData("http://127.0.0.1:17680/list", links);
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[0].href, "http://127.0.0.1:17680/news/1.htm");
    EXPECT_EQ(links[0].title, "第一条");
    // An escaped ampersand makes even an absolute address one on the information server.
    EXPECT_EQ(links[1].href, "http://127.0.0.1:17680/http://x.test/q?a=1&b=2");
    EXPECT_EQ(links[2].href, "http://y.test/2.htm");
    EXPECT_EQ(links[2].title, "third");
    EXPECT_FLOAT_EQ(hub->dataRec, static_cast<float>(page.size()));
    EXPECT_FLOAT_EQ(hub->dataRec_3G, 0.0f);
}

TEST_F(InformationTest, TextPageTitleTimeAndBody) {
    serve("<html><p>标题<br/>2026-03-18 09:30<br/>\t 正文内容 \t</p></html>");
    EXPECT_EQ(hub->getInformationTextData("u"), "正文内容");
    EXPECT_EQ(hub->currTitleString, "标题");
    EXPECT_EQ(hub->currTimeString, "2026-03-18 09:30");
    // A page without a paragraph, with a cut-off one, or none at all leaves the last text.
    for (std::optional<std::string> page :
         {std::optional<std::string>("no paragraph"), std::optional<std::string>("<p>a<br/>b"),
          std::optional<std::string>("<p>a<br/>b<br/>c"), std::optional<std::string>("\xff\xfe"),
          std::optional<std::string>()}) {
        serve(page);
        EXPECT_EQ(hub->getInformationTextData("u"), "正文内容");
        EXPECT_EQ(hub->currTitleString, "标题");
    }
    std::vector<InfoUnit> links;
    hub->setInfoFetcher(nullptr);
    hub->getInformationTitleData("u", links);
    EXPECT_TRUE(links.empty());
}

}  // namespace
}  // namespace tradehubtest
