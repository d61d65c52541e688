// Seeds of the level-2 answer target: the "Data" texts of the SDK's answers and pushes, one
// head byte picking the record as the target reads it.
#include "seedgen/SeedRegistry.h"

namespace seedgen {

namespace {

void L2AnswerSeeds(Seeds& s) {
    s.Add(0x10,
          R"([{"transactionTime":9301500,"transactionPrice":10.5,"singleVolume":300,"transactionStatus":"B"},)"
          R"({"transactionTime":9301600,"transactionPrice":10.6,"singleVolume":100,"transactionStatus":"S"}])");
    s.Add(0x20,
          R"([{"datetime":"202612110931","closePrice":10250,"averagePrice":10100,"tradeVolume":5,)"
          R"("reference_price":9900},{"datetime":"1431","closePrice":10300,"averagePrice":10200}])");
    s.Add(0x01,
          R"({"buy1Num":3,"sell1Num":2,"buyList":[{"QUANTITY_":[100,200,300]}],)"
          R"("sellList":[{"QUANTITY_":[9]},{"QUANTITY_":[500,700]}]})");
    s.Add(0x02, R"({"buyPrice":9.97,"sellPrice":9.98,"buyList":[{"QUANTITY_":[100]}],"sellList":[{"QUANTITY_":[1]}]})");
    s.Add(0x97,
          R"({"datetime":"20261211093015","preClosePrice":9.9,"lastPrice":9.97,"volume":1234.5,)"
          R"("amount":1.5e6,"buyPrices":[9.95,9.96,9.97],"buyVolumes":[100,200,1200.6],)"
          R"("sellPrices":[9.98,9.99],"sellVolumes":[300,400],"averageBuyPrice":9.5})");
    s.Add(0x2B, R"({"lastPrice":10,"buyPrices":[1,2,3,4,5,6,7,8,9,10,11],"sellPrices":[1]})");
}

}  // namespace

void AddL2Seeds(SeedRegistry& registry) { registry.Add("l2_answer_fuzz", L2AnswerSeeds); }

}  // namespace seedgen
