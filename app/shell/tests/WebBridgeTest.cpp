/*
 * Checks the path of a web page's call from its URL to the script that answers it. readWebUrl
 * splits a URL into a DSWebParam, WebCallDispatcher carries the call out through a WebBridgeHost,
 * and WebAnswer renders results and the callback script. The dispatcher tests replace the host
 * with one that records what it is asked to do and holds transfer completions back, so a test
 * chooses when and in which order they run. File commands work in a temporary home folder with a
 * file placed just outside it.
 */
#include "shell/WebAnswer.h"
#include "shell/WebCall.h"
#include "shell/WebCallDispatcher.h"

#include "testsupport/TempDir.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace etrade {
namespace {

namespace fs = std::filesystem;

// ---- Reading calls ----

struct UrlCase {
    const char* url;
    // True leaves the address to the view. False without a call also occurs: a js-frame address is
    // swallowed and nothing is carried out.
    bool follow;
    const char* kind;  // null: no call
    const char* formId;
    const char* funcId;
    const char* args;
    const char* callback;
};

TEST(WebCallTest, ReadsCallsAndLeavesEverythingElseToTheView) {
    // A call has five pieces separated by ";;": prefix and kind, form, function, arguments,
    // callback. A sixth piece is ignored, while four pieces make no call and the address is
    // followed. Percent escapes are decoded, so cb%5F1 becomes cb_1 and an escaped colon still
    // separates the kind. In the arguments CR LF counts as one break, giving a single <br>, and a
    // tab becomes two &nbsp;.
    const UrlCase cases[] = {
        {"qor-frame:WebCall;;f1;;qorGetFile;;%7B%22a%22%3A1%7D;;onAns", false, "WebCall", "f1", "qorGetFile",
         R"({"a":1})", "onAns"},
        {"qor-frame:CallTQL;;f2;;136;;%7B%7D;;cb%5F1;;ignored", false, "CallTQL", "f2", "136", "{}", "cb_1"},
        {"qor-frame:WebCall;;f;;x;;a%0D%0Ab%0Ac%09d;;cb", false, "WebCall", "f", "x", "a<br>b<br>c&nbsp;&nbsp;d", "cb"},
        // The kind is the text between the first and the second colon.
        {"qor-frame%3AWebCall%3Aextra;;f;;x;;{};;cb", false, "WebCall", "f", "x", "{}", "cb"},
        {"qor-frame:WebCall;;f;;x;;{}", true, nullptr, "", "", "", ""},  // four pieces
        {"qor-frame:Other;;f;;x;;{};;cb", true, nullptr, "", "", "", ""},
        {"qor-frame;;f;;x;;{};;cb", true, nullptr, "", "", "", ""},  // no kind
        {"js-frame:anything", false, nullptr, "", "", "", ""},
        {"https://example.org/", true, nullptr, "", "", "", ""},
        {"", true, nullptr, "", "", "", ""},
    };
    for (const UrlCase& c : cases) {
        SCOPED_TRACE(c.url);
        const WebUrlReading reading = readWebUrl(c.url);
        EXPECT_EQ(reading.follow, c.follow);
        // Must be an ASSERT, because the lines after it dereference the optional call.
        ASSERT_EQ(reading.call.has_value(), c.kind != nullptr);
        if (!c.kind) continue;
        EXPECT_EQ(reading.call->kind, c.kind);
        EXPECT_EQ(reading.call->formId, c.formId);
        EXPECT_EQ(reading.call->funcId, c.funcId);
        EXPECT_EQ(reading.call->args, c.args);
        EXPECT_EQ(reading.call->callBackFun, c.callback);
    }
}

// ---- Answer scripts ----

TEST(WebAnswerTest, ScriptPassesEveryArgumentAsAStringLiteral) {
    DSWebParam call;
    call.formId = "form\"1";
    call.funcId = "qorGetFile";
    call.callBackFun = "onAnswer";
    // The arguments come in the order form, function, "0", payload. Double quotes, backslashes and
    // line feeds are escaped; single quotes can stay, since the literals are double-quoted.
    EXPECT_EQ(WebAnswer::script(call, "x');alert(1);('\n</script>\"\\"),
              R"(onAnswer("form\"1","qorGetFile","0","x');alert(1);('\n</script>\"\\"))");
}

// The callback goes into the script as code, not as a literal, so quoting can't protect it and a
// bad name must yield no script at all. Even a.b is refused. The "cb\n" case catches a pattern
// whose end anchor also matches before a final line feed.
TEST(WebAnswerTest, CallbackMustBeAPlainName) {
    const struct {
        const char* callback;
        bool ok;
    } cases[] = {
        {"onAns", true},       {"_cb$2", true}, {"", false},    {"1cb", false},  {"cb()", false},
        {"a;alert(1)", false}, {"a.b", false},  {"x\"", false}, {"cb\n", false}, {"window['x']", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.callback);
        DSWebParam call;
        call.callBackFun = c.callback;
        EXPECT_EQ(WebAnswer::script(call, "p").has_value(), c.ok);
    }
}

RecvField column(std::int32_t id, const char* name, std::int32_t type, bool visible) {
    RecvField field;
    field.m_dwFieldId = id;
    field.m_sFieldName = name;
    field.m_cFieldType = type;
    field.m_bvisible = visible;
    return field;
}

// The rendering is pretty-printed JSON with its line feeds removed; compare without blanks.
std::string squeezed(std::string text) {
    std::string out;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        // A quote after a backslash belongs to the text and must not switch the state. Blanks are
        // dropped only outside strings, so [ "a b", 1 ] becomes ["a b",1]. Line feeds are kept,
        // which is why the caller looks for them separately.
        if (ch == '"' && (i == 0 || text[i - 1] != '\\')) inString = !inString;
        if (!inString && ch == ' ') continue;
        out += ch;
    }
    return out;
}

TEST(WebAnswerTest, RendersTradeAnswers) {
    ParseRecv noRows;
    noRows.psErrorNum = "0";
    noRows.sFieldColstr = {column(110, "名称", 1, true), column(391, "", 0, false)};

    ParseRecv failed = noRows;
    failed.psErrorNum = "-1";
    // The explicit length keeps the embedded NUL: five characters of 3 bytes, the NUL and 4 bytes
    // of "tail" make 20. The expected text ends at the NUL.
    failed.psErrorData = std::string("账号不存在\0tail", 20);
    // A failed answer renders neither its rows nor the columns copied from noRows, and its row
    // count stays "0".
    failed.sData = {{"dropped"}};

    ParseRecv rows = noRows;
    // Two columns are declared, so "beyond" is cut, the row with one cell gets one empty cell and
    // the empty row gets two. The third entry of the answer's first list is the row count, here
    // "3".
    rows.sData = {{"a\nb", "x", "beyond"}, {"only"}, {}};

    const struct {
        const char* name;
        const ParseRecv* answer;
        const char* expected;
    } cases[] = {
        {"no rows", &noRows,
         R"([["0","","0","",""],["F110","F391"],[["136","F110","名称","1","","0","1",""],)"
         R"(["136","F391","","0","","0","0",""]]])"},
        {"failure", &failed, R"([["-1","账号不存在","0","",""],[],[]])"},
        {"rows padded and cut, line breaks as <br>", &rows,
         R"([["0","","3","",""],["F110","F391"],[["136","F110","名称","1","","0","1",""],)"
         R"(["136","F391","","0","","0","0",""]],["a<br>b","x"],["only",""],["",""]])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // 136 is the function number that opens each column description in the expected texts.
        const std::string text = WebAnswer::GetWebAnsAsString(*c.answer, 136);
        EXPECT_EQ(text.find('\n'), std::string::npos);
        EXPECT_EQ(squeezed(text), c.expected);
    }
    EXPECT_EQ(WebAnswer::formatstr(std::string("ab\0cd", 5)), "ab");
    EXPECT_EQ(WebAnswer::formatstr("abc"), "abc");
}

// ---- Carrying out calls ----

class RecordingHost final : public WebBridgeHost {
public:
    void answerPage(const DSWebParam& call, const std::string& payload) override {
        answers.push_back({call.callBackFun, call.formId, call.funcId, payload});
    }
    // An unknown key gives an empty std::any, which the dispatcher must turn into an empty answer.
    std::any cacheValue(const std::string& key) override {
        const auto it = store.find(key);
        return it == store.end() ? std::any() : it->second;
    }
    void setCacheValue(const std::string& key, std::any value) override { store[key] = std::move(value); }
    // Keeps the completion instead of running it. The call is recorded even when transferStarts is
    // false, so refused starts count in transfers too.
    bool startTransfer(Transfer kind, const std::string& localPath, const std::string& remoteName,
                       std::function<void(const WebTransferResult&)> done) override {
        transfers.push_back({kind, localPath, remoteName});
        pending.push_back(std::move(done));
        return transferStarts;
    }
    void sendTradeQuery(std::int16_t reqIndex, std::int32_t funcId, const WebTradeRequest& request) override {
        queries.push_back({reqIndex, funcId, request});
    }
    // Account and time are fixed so that the upload name built from them can be compared exactly.
    std::string account() override { return "880001"; }
    std::string timestamp() override { return "20261212093000"; }
    void pushVC(const std::map<std::string, std::string>& message) override { pushes.push_back(message); }

    struct Answer {
        std::string callback, formId, funcId, payload;
    };
    struct TransferCall {
        Transfer kind;
        std::string local, remote;
    };
    struct Query {
        std::int16_t reqIndex;
        std::int32_t funcId;
        WebTradeRequest request;
    };
    std::vector<Answer> answers;
    std::map<std::string, std::any> store;
    std::vector<TransferCall> transfers;
    // Entry i is the completion of transfers[i], as both are appended in the same call.
    std::vector<std::function<void(const WebTransferResult&)>> pending;
    bool transferStarts = true;
    std::vector<Query> queries;
    std::vector<std::map<std::string, std::string>> pushes;
};

// Encodes everything except letters, digits and - . _ ~, so quotes, braces and semicolons in JSON
// can't be taken for URL syntax.
std::string percent(const std::string& text) {
    return QUrl::toPercentEncoding(QString::fromStdString(text)).toStdString();
}

std::string webCall(const std::string& command, const std::string& args, const std::string& form = "f1") {
    return "qor-frame:WebCall;;" + form + ";;" + command + ";;" + percent(args) + ";;onAns";
}

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class WebCallDispatcherTest : public ::testing::Test {
protected:
    WebCallDispatcherTest() {
        fs::create_directories(caches.path() / "home/webApp/app");
        // The temporary streams close at the end of their statements, so both files are complete
        // before a test reads them.
        std::ofstream(caches.path() / "home/note.txt") << "你好";
        std::ofstream(caches.path() / "secret.txt") << "outside";
    }
    fs::path home() const { return caches.path() / "home"; }
    // Needs at least one recorded answer; back() on an empty vector is undefined.
    const std::string& lastPayload() const { return host.answers.back().payload; }

    // The order of these members matters: dispatcher is built from host and caches and so has to
    // come after them. It is also built before the constructor body creates the home folder.
    platform::test::TempDir caches{"webbridge"};
    RecordingHost host;
    WebCallDispatcher dispatcher{host, WebHomeFolder(caches.path() / "home")};
};

TEST_F(WebCallDispatcherTest, CacheDataRoundTrips) {
    const struct {
        const char* value;  // JSON of the stored value
        const char* read;
    } cases[] = {
        {"5", "5"}, {"5.7", "5"}, {R"("文本'\"")", "文本'\""}, {"[1,2]", "[    1,    2]"}, {"null", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // False means the view must not load the address, since the dispatcher has dealt with it.
        EXPECT_FALSE(dispatcher.urlCall(
            webCall("qorWebSetCacheData", std::string(R"({"WebCacheKey":"k","WebCacheValue":)") + c.value + "}")));
        EXPECT_FALSE(dispatcher.urlCall(webCall("qorWebGetCacheData", R"({"WebCacheKey":"k"})")));
        ASSERT_FALSE(host.answers.empty());
        EXPECT_EQ(lastPayload(), c.read);
        EXPECT_EQ(host.answers.back().callback, "onAns");
    }
    // Nothing under the key, an empty key or unparseable arguments: an empty answer.
    host.answers.clear();
    dispatcher.urlCall(webCall("qorWebGetCacheData", R"({"WebCacheKey":"none"})"));
    dispatcher.urlCall(webCall("qorWebSetCacheData", R"({"WebCacheKey":"","WebCacheValue":1})"));
    dispatcher.urlCall(webCall("qorWebGetCacheData", R"({"WebCacheKey":""})"));
    dispatcher.urlCall(webCall("qorWebGetCacheData", "not json"));
    // Four calls but three answers: the reads answer, while storing a value is silent.
    ASSERT_EQ(host.answers.size(), 3u);
    for (const auto& answer : host.answers) EXPECT_EQ(answer.payload, "");
    EXPECT_FALSE(host.store.contains(""));
}

TEST_F(WebCallDispatcherTest, FilesStayInsideHome) {
    dispatcher.urlCall(webCall("qorGetFile", R"({"LocalFile":"note.txt"})"));
    // The last list holds the file's bytes in Base64, here the six UTF-8 bytes of the two
    // characters in note.txt.
    EXPECT_EQ(lastPayload(), R"([[0,"",1,"",0,""],["RESULT"],[],["5L2g5aW9"]])");

    // The link points from home to its parent, so link/secret.txt leaves home without any "..". A
    // check of the path's text alone would miss it.
    fs::create_directory_symlink(caches.path(), home() / "link");
    const char* hostile[] = {"../secret.txt", "webApp/../../secret.txt", "/etc/passwd", "link/secret.txt", "..",
                             "a/../../x"};
    for (const char* path : hostile) {
        SCOPED_TRACE(path);
        host.answers.clear();
        dispatcher.urlCall(webCall("qorGetFile", std::string(R"({"LocalFile":")") + path + "\"}"));
        // The content is valid on purpose: without content the command gives no answer, and the
        // refusal of the path would not be seen.
        dispatcher.urlCall(webCall("qorSaveFile", std::string(R"({"LocalFile":")") + path + R"(","Content":"eA=="})"));
        dispatcher.urlCall(
            webCall("qorDownloadFile", std::string(R"({"RemoteFile":"r","LocalFile":")") + path + "\"}"));
        ASSERT_EQ(host.answers.size(), 3u);
        for (const auto& answer : host.answers) EXPECT_TRUE(answer.payload.starts_with("[[-1,")) << answer.payload;
    }
    // A refusal in the answer is not enough; the file outside must also be unchanged and no
    // transfer may have reached the host.
    EXPECT_EQ(readAll(caches.path() / "secret.txt"), "outside");
    EXPECT_TRUE(host.transfers.empty());
}

TEST_F(WebCallDispatcherTest, SaveFileWritesAndReportsFailure) {
    // The "!!" inside the Base64 text is skipped, so the content decodes as if it were not there.
    dispatcher.urlCall(webCall("qorSaveFile", R"({"LocalFile":"saved.html","Content":"5L2g!!5aW9"})"));
    EXPECT_EQ(lastPayload(), R"([[0,"",1,"",0,""],[""],[],[""]])");
    EXPECT_EQ(readAll(home() / "saved.html"), "你好");

    // A folder that does not exist: the page hears of the failure.
    dispatcher.urlCall(webCall("qorSaveFile", R"({"LocalFile":"missing/saved.html","Content":"eA=="})"));
    EXPECT_TRUE(lastPayload().starts_with("[[-1,")) << lastPayload();
    // Missing content does nothing.
    const std::size_t before = host.answers.size();
    dispatcher.urlCall(webCall("qorSaveFile", R"({"LocalFile":"saved.html"})"));
    EXPECT_EQ(host.answers.size(), before);
}

TEST_F(WebCallDispatcherTest, TransfersAnswerWhenDoneAndWhenNotStarted) {
    dispatcher.urlCall(webCall("qorDownloadFile", R"({"RemoteFile":"r1","LocalFile":"d.pdf"})", "fa"));
    dispatcher.urlCall(webCall("qorUploadFile", R"({"RemoteFile":"WOFASDXFILE","LocalFile":"u.html"})", "fb"));
    ASSERT_EQ(host.transfers.size(), 2u);
    EXPECT_EQ(host.transfers[0].kind, WebBridgeHost::Transfer::Download);
    EXPECT_EQ(host.transfers[0].local, (home() / "d.pdf").string());
    // The remote name WOFASDXFILE is replaced: "WOFA|SDX|", then the account 880001, an
    // underscore, the timestamp and ".html". The download's r1 is an ordinary name.
    EXPECT_EQ(host.transfers[1].remote, "WOFA|SDX|880001_20261212093000.html");
    EXPECT_TRUE(host.answers.empty());

    // Completions in the other order, each to its own call.
    host.pending[1]({{"ERR_CODE", "0"}, {"KEY_DATA", "srv/u.html"}});
    host.pending[0]({{"ERR_CODE", "-7"}, {"ERR_INFO", "无此文件"}});
    ASSERT_EQ(host.answers.size(), 2u);
    EXPECT_EQ(host.answers[0].formId, "fb");
    EXPECT_EQ(host.answers[0].payload,
              R"([[0,"",1,"",0,""],["LOCALFILE","REMOTEFILE"],[],[")" + (home() / "u.html").string() +
                  R"(","srv/u.html"]])");
    EXPECT_EQ(host.answers[1].formId, "fa");
    // A failure passes on the transfer's own code as a number with its text, and the answer has no
    // further lists.
    EXPECT_EQ(host.answers[1].payload, R"([[-7,"无此文件",1,"",0,""]])");

    // When the host refuses to start, no completion follows, so the dispatcher has to answer with
    // -1 itself or the page would wait forever.
    host.transferStarts = false;
    dispatcher.urlCall(webCall("qorDownloadFile", R"({"RemoteFile":"r1","LocalFile":"d.pdf"})"));
    ASSERT_EQ(host.answers.size(), 3u);
    EXPECT_TRUE(lastPayload().starts_with("[[-1,"));
    // Without both names nothing starts.
    dispatcher.urlCall(webCall("qorDownloadFile", R"({"LocalFile":"d.pdf"})"));
    // Three, not two, because the refused start was recorded as well; the call without RemoteFile
    // adds none.
    EXPECT_EQ(host.transfers.size(), 3u);
}

TEST_F(WebCallDispatcherTest, CloseDialogAndUnknownCommands) {
    // Commands without an action are still not followed by the view, and they push nothing.
    for (const char* command : {"qorOpenUrl", "qorSomethingElse"})
        EXPECT_FALSE(dispatcher.urlCall(webCall(command, "{}")));
    EXPECT_TRUE(host.pushes.empty());
    dispatcher.urlCall(webCall("qorCloseMacDialog", "{}"));
    ASSERT_EQ(host.pushes.size(), 1u);
    EXPECT_EQ(host.pushes[0].at("MSGTYPE"), "qorSDXCheckOK");
    // Closing the dialog is reported to the host by a push, and the page gets no answer.
    EXPECT_TRUE(host.answers.empty());
}

TEST(WebTradeRequestTest, OneDictionaryMakesTheFieldsOfAListOfIt) {
    // The field number is the key with or without its leading F. Values become text: 2 gives "2"
    // and null gives an empty string.
    const QJsonObject fields = QJsonDocument::fromJson(R"({"F140":"600000","130":2,"F1299":null,"Fx":"y"})").object();
    const WebTradeRequest request = WebCallDispatcher::Create5XForWebReq2(fields);
    EXPECT_EQ(request, WebCallDispatcher::Create5XForWebReq(QJsonArray{fields}));
    // A map makes the comparison independent of the order in which the object yields its keys.
    const std::map<std::int32_t, std::string> byField(request.begin(), request.end());
    // A key that is no number names field 0.
    EXPECT_EQ(byField, (std::map<std::int32_t, std::string>{{130, "2"}, {140, "600000"}, {1299, ""}, {0, "y"}}));
    EXPECT_TRUE(WebCallDispatcher::Create5XForWebReq2(QJsonObject()).empty());
}

TEST_F(WebCallDispatcherTest, TradeQueriesAndTheirAnswers) {
    const std::string args =
        R"({"SessionType":"JYSession","SessionID":"x","JYParam":[{"F120":"a","121":7,"F110":"1"},{"F122":[1],"F123":true}]})";
    EXPECT_FALSE(dispatcher.urlCall("qor-frame:CallTQL;;form_UrlEncode;;136;;" + percent(args) + ";;onTql"));
    ASSERT_EQ(host.queries.size(), 1u);
    EXPECT_EQ(host.queries[0].reqIndex, 201);
    EXPECT_EQ(host.queries[0].funcId, 136);
    const std::map<std::int32_t, std::string> fields(host.queries[0].request.begin(), host.queries[0].request.end());
    // Both dictionaries of JYParam end up in one request. The page's "1" for field 110 gives way
    // to "7", true becomes "1", and the list becomes indented JSON without line feeds. Fields
    // 1227, 1217, 362 and 1299 are not from the page but added for function 136.
    const std::map<std::int32_t, std::string> expected{{120, "a"},           {121, "7"},           {110, "7"},
                                                       {122, "[    1]"},     {123, "1"},           {1227, "TYZH"},
                                                       {1217, "SDX.ORDER,"}, {362, "CP_TZFXCPEX"}, {1299, ""}};
    EXPECT_EQ(fields, expected);

    dispatcher.urlCall("qor-frame:CallTQL;;f;;138;;" + percent(R"({"SessionType":"JYSession","JYParam":[]})") +
                       ";;cb2");
    ASSERT_EQ(host.queries.size(), 2u);
    // The extra fields depend on the function: with an empty JYParam, 138 gets 110 and 391 only.
    // This comparison includes their order.
    EXPECT_EQ((WebTradeRequest{{110, "7"}, {391, "TYZH"}}), host.queries[1].request);
    // Another session type or unparseable arguments send nothing.
    dispatcher.urlCall("qor-frame:CallTQL;;f;;138;;" + percent(R"({"SessionType":"HQ"})") + ";;cb3");
    dispatcher.urlCall("qor-frame:CallTQL;;f;;138;;{;;cb4");
    EXPECT_EQ(host.queries.size(), 2u);
    // The HQ query sent nothing but still became the latest, while the unparseable one left
    // webParam alone. A later answer therefore goes to cb3.
    EXPECT_EQ(dispatcher.webParam().callBackFun, "cb3");  // the latest query that parsed

    // Answers go to the latest query; other request indexes are not for the page.
    ParseRecv answer;
    answer.psErrorNum = "0";
    // An answer with a foreign request index also returns true, so the return value doesn't tell
    // whether the page was answered.
    EXPECT_TRUE(dispatcher.OnReceiveData(7, answer));
    EXPECT_TRUE(host.answers.empty());
    EXPECT_TRUE(dispatcher.OnReceiveData(201, answer));
    ASSERT_EQ(host.answers.size(), 1u);
    EXPECT_EQ(host.answers[0].callback, "cb3");

    dispatcher.urlCall("qor-frame:CallTQL;;x_UrlEncode;;136;;" + percent(R"({"SessionType":"HQ"})") + ";;cb5");
    dispatcher.OnReceiveData(201, answer);
    // A form name ending in _UrlEncode asks for a percent-encoded payload, so no bracket, quote or
    // blank may remain. Decoding it must give the plain rendering again.
    EXPECT_EQ(lastPayload().find_first_of("[\" "), std::string::npos) << lastPayload();
    EXPECT_EQ(QUrl::fromPercentEncoding(QByteArray::fromStdString(lastPayload())).toStdString(),
              WebAnswer::GetWebAnsAsString(answer, 136));
}

}  // namespace
}  // namespace etrade
