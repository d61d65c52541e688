// Seeds of the TC trade drains' target: IX answers written by the data set's own writer, error
// texts whole and cut inside their last character, and engine configurations with clusters
// and hosts of every kind.
#include <string>

#include "seedgen/SeedRegistry.h"
#include "testdoubles/IXAnswerBuilder.h"

namespace seedgen {

void AddBridgeTCAnswerSeeds(SeedRegistry& registry) {
    registry.Add("bridge_tc_answer_fuzz", [](Seeds& s) {
        const std::string gbk = "\xd6\xd0\xce\xc4";
        qor::mobile::test::IXAnswer answer;
        answer.strName = "TC:Query";
        answer.fields = {"name", "code"};
        answer.rows = {{"a|b", "x\r\ny"}, {gbk, "1"}};
        answer.strMessage = "ok";
        s.Add(std::string(1, '\0') + qor::mobile::test::IXAnswerBuilder::IX(answer) + '\0');
        answer.rows.clear();
        answer.nReturn = -1;
        s.Add(std::string(1, '\0') + qor::mobile::test::IXAnswerBuilder::IX(answer));
        s.Add(std::string(1, '\1') + gbk);
        s.Add(std::string(1, '\1') + gbk + "\xd6");
        s.Add(std::string(1, '\1'));
        s.Add(std::string(1, '\2') +
              R"(<?xml version="1.0" encoding="gb2312"?><DUZodava><ClusterGroup>)"
              R"(<Cluster ID="100"><Host ID="1" Addr="127.0.0.1" Port="7709" Name="a"/>)"
              R"(<Host ID="2" AddrIPV6="::1" UseIPV6="YES" Port="1" Name="b"/></Cluster>)"
              R"(<Cluster ID="x"/></ClusterGroup></DUZodava>)");
    });
}

}  // namespace seedgen
