// Seeds of the user-data targets: group indexes and group files as the watch-list store
// writes them, and sync answers as servers send them (IX text and JSONMIX, packed data).
#include "seedgen/SeedRegistry.h"
#include "testdoubles/IXAnswerBuilder.h"
#include "userdata/BlockIndex.h"
#include "userdata/ZozAnswer.h"
#include "userdata/ZozLines.h"

#include <string>
#include <string_view>
#include <vector>

namespace seedgen {

namespace {

using qor::mobile::test::IXAnswer;
using qor::mobile::test::IXAnswerBuilder;

// The seeds hold one record, three records with the first repeated at the end, a record with a
// seven-byte tail, and 119 bytes of plain filler.
void ZozIndexSeeds(Seeds& s) {
    const std::string one = userdata::MakeBlockRecord("\xbf\xc6\xbc\xbc", "KJ");
    s.Add(one);
    s.Add(one + userdata::MakeBlockRecord("Other", "QT") + one);
    s.Add(one + "partial");
    s.Add(std::string(119, 'x'));
}

void ZozLinesSeeds(Seeds& s) {
    // The code 00700 stands in the list twice, with 31 and with 12, so a reader meets one code
    // under two numbers.
    const std::string list =
        userdata::BuildZozLine(1, "600000") + userdata::BuildZozLine(31, "00700") + userdata::BuildZozLine(12, "00700");
    // The NUL is a one-character string because the literal "\0" would convert to an empty one and
    // the two parts would run together.
    s.Add(list + std::string(1, '\0') + userdata::BuildZozLine(2, "00700"));
    s.Add(list + std::string(1, '\0') + "31#00700\r\n1600001\r\n");
    // The explicit length carries the text past its embedded NUL, where a bare literal would end.
    s.Add(std::string_view("1600000\r\r\n2#1\0\r\n", 15));
}

// The number given to Add goes with the kind of answer: 0 query, 1 down, 2 personal, 3 up. Both
// text forms of an answer share its number.
void ZozAnswerSeeds(Seeds& s) {
    std::string packed;
    userdata::PackZozData(userdata::BuildZozLine(1, "600000"), packed);
    const IXAnswer query{"ZOZ:QueryVer",
                         {"GroupName", "Version", "UpdateTime", "Remark"},
                         {{"zoz", "v1", "2026-01-02 03:04:05", "{\"LastChangeTime\":\"2026-02-03 04:05:06\"}"}},
                         0,
                         ""};
    // IFZip is "1" beside the packed bytes; the personal answer below carries the same bytes
    // without such a field.
    const IXAnswer down{
        "ZOZ:DownSelfStock", {"Version", "SelfStock", "GroupName", "IFZip"}, {{"v2", packed, "zoz", "1"}}, 0, ""};
    const IXAnswer personal{"ZOZ:DownPersonalized",
                            {"Version", "Personalized", "Remark"},
                            {{"v3", packed, "{\"FileName\":\"PriGS.dat\"}"}},
                            0,
                            ""};
    // This one has a negative code and a message and still carries a row, so a reader meets both
    // at once.
    const IXAnswer up{"ZOZ:UpSelfStock", {"Version", "GroupName"}, {{"v4", "zoz"}}, -5, "busy"};
    s.Add(0, IXAnswerBuilder::IX(query));
    s.Add(0, IXAnswerBuilder::JSONMIX(query));
    s.Add(1, IXAnswerBuilder::IX(down));
    s.Add(1, IXAnswerBuilder::JSONMIX(down));
    s.Add(2, IXAnswerBuilder::IX(personal));
    s.Add(3, IXAnswerBuilder::IX(up));
}

void CloudDetailAnswerSeeds(Seeds& s) {
    // The rows below list their values in this order, so a name added here needs a value at the
    // same place in each row.
    const std::vector<std::string> fields = {"DataType", "Content", "DataID",      "Version",
                                             "Title",    "Explain", "StorageType", "CloudDate"};
    // The second row leaves Explain and CloudDate empty, and its Data comes without a FileName.
    const IXAnswer down{"SHARE:queryclouddetail",
                        fields,
                        {{"3", "{\"Data\":\"600000\\r\\n\",\"FileName\":\"grp.blk\"}", "55", "v1", "grp", "G", "1",
                          "2026-01-02 03:04:05"},
                         {"0", "{\"Data\":\"eJyrVnJUslIyNDJQqgUAD2ACrA==\"}", "56", "v2", "MA_2", "", "4", ""}},
                        0,
                        ""};
    const IXAnswer version{"SHARE:querycloudver", {"Version", "CloudDate"}, {{"v3", "2026-01-02 03:04:05"}}, 0, ""};
    s.Add(0, IXAnswerBuilder::IX(down));
    s.Add(0, IXAnswerBuilder::JSONMIX(down));
    s.Add(0, IXAnswerBuilder::IX(IXAnswer{"SHARE:queryclouddetail", fields, {}, -5, "busy"}));
    s.Add(1, IXAnswerBuilder::IX(version));
}

void CloudUploadAnswerSeeds(Seeds& s) {
    // Verson and Version are separate fields with different values, s1 and s2, so a result shows
    // which one was read.
    const IXAnswer upload{"SHARE:clouddata", {"DataID", "Verson", "Version"}, {{"88", "s1", "s2"}}, 0, ""};
    const IXAnswer incremental{"PData.SynchCloud",
                               {"DataID", "Version", "StorageType", "Content"},
                               {{"66", "v9", "1", "{\"Data\":\"600009\\r\\n\",\"FileName\":\"grp.blk\"}"}},
                               0,
                               ""};
    s.Add(0, IXAnswerBuilder::IX(upload));
    s.Add(0, IXAnswerBuilder::JSONMIX(upload));
    s.Add(1, IXAnswerBuilder::JSONMIX(incremental));
    // A failure without rows: the column is declared, but there is no value to read from it.
    s.Add(1, IXAnswerBuilder::JSONMIX(IXAnswer{"PData.SynchCloud", {"DataID"}, {}, -2, "full"}));
}

}  // namespace

void AddUserDataSeeds(SeedRegistry& registry) {
    registry.Add("zoz_index_fuzz", ZozIndexSeeds);
    registry.Add("zoz_lines_fuzz", ZozLinesSeeds);
    registry.Add("zoz_answer_fuzz", ZozAnswerSeeds);
    registry.Add("cloud_detail_answer_fuzz", CloudDetailAnswerSeeds);
    registry.Add("cloud_upload_answer_fuzz", CloudUploadAnswerSeeds);
}

}  // namespace seedgen
