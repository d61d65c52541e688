// Seeds of the TC calls' MOBIX conversions: request records of the function (with a secret
// field and escapes) and answers in each status form.
#include <string>

#include "seedgen/SeedRegistry.h"

namespace seedgen {

void AddZediv5xSeeds(SeedRegistry& registry) {
    registry.Add("zediv5x_mobix_fuzz", [](Seeds& s) {
        s.Add(0, "F20=abc&F134=secret");
        s.Add(0, "F20=a%26b&F134=\r\nF20=second");
        s.Add(2, "F20=x&F21=y");
        s.Add(1, "0|2|ok|\r\nF20|A|0|F21|B|1|\r\na|1|\r\nb|2|\r\n");
        s.Add(1, "E|5|refused|");
        s.Add(1, "I|0|nothing|");
    });
}

}  // namespace seedgen
