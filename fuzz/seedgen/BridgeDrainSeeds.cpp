// Seeds of the session drain's target: answers of every job class with and without an error
// text, pushes of each kind around the two-byte head, and service notices whose bodies are IX
// answers written by the data set's own writer, with JSON content for each notice kind.
#include <string>

#include "seedgen/SeedRegistry.h"
#include "testdoubles/IXAnswerBuilder.h"

namespace seedgen {

namespace {

// [options][errInfo length][errInfo][bytes]
std::string DrainInput(int options, const std::string& errInfo, const std::string& bytes) {
    return std::string(1, static_cast<char>(options)) + static_cast<char>(errInfo.size()) + errInfo + bytes;
}

std::string NoticeInput(int pick, const std::string& json, int returnNo) {
    qor::mobile::test::IXAnswer answer;
    answer.strName = "Local:Notice";
    answer.fields = {"Content", "ContentType"};
    answer.rows = {{json, "json"}};
    answer.nReturn = returnNo;
    return DrainInput(7 | (pick << 3), "", qor::mobile::test::IXAnswerBuilder::IX(answer) + '\0');
}

}  // namespace

void AddBridgeDrainSeeds(SeedRegistry& registry) {
    registry.Add("bridge_drain_fuzz", [](Seeds& s) {
        const std::string gbk = "\xd6\xd0\xce\xc4";
        s.Add(DrainInput(0, "", gbk + '\0'));
        s.Add(DrainInput(0, gbk, "\xff\xfe"));
        s.Add(std::string("\x00\xff", 2) + "answer");
        s.Add(DrainInput(1, "timeout", std::string("\x00\x01\x02", 3)));
        s.Add(DrainInput(2, "", std::string("\x10\x00\x02\x03", 4)));
        s.Add(DrainInput(3, "", "srv|tmp|" + gbk));
        s.Add(DrainInput(4, "", "ab"));
        s.Add(DrainInput(4, "", "abc"));
        s.Add(DrainInput(5 | 8, "view7", "xyz"));
        s.Add(DrainInput(6, "", gbk + std::string(300, 'p')));
        s.Add(NoticeInput(0, R"({"Ver":"1.0"})", 0));
        s.Add(NoticeInput(2, R"({"Group":"zoz"})", 0));
        s.Add(NoticeInput(3, R"({"OperType":"ViewRefresh","PageID":"3","ViewID":"7","BatchID":9})", 0));
        s.Add(NoticeInput(3, R"({"OperType":"UpdateTime","PageID":3,"UpdateTime":"09:30"})", 0));
        s.Add(NoticeInput(4, R"({"OperType":"TickUpdate","Code":"600000","SetCode":"1"})", 0));
        s.Add(NoticeInput(6, R"({"a":[1,"b",{"c":null}]})", 0));
        s.Add(NoticeInput(4, R"({"OperType":"TickUpdate"})", 5));
    });
}

}  // namespace seedgen
