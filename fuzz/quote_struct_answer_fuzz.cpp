// Answers of the five translated quote requests as a quote server may send them. The first
// byte picks the function; the rest is the answer body. A body too short for what it
// announces is refused and leaves the object empty; one taken yields no more list records
// than the body can hold.
#include "marketdata/CProtocolTrans.h"

#include "docs/CJsonVariant.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr WORD kFunctions[] = {4611, 4612, 4630, 4631, 4632, 4650};

// The records a body of that length can hold after the head.
size_t Room(WORD func, size_t length) {
    if (func == 4611) return length >= 2 ? (length - 2) / 100 : 0;
    if (func == 4630) return length >= 10 ? (length - 10) / 372 : 0;
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const WORD func = kFunctions[data[0] % 6];
    const int length = static_cast<int>(size - 1);
    CJsonVariant* object = CJsonVariant::NewChild(nullptr, nullptr, JT_OBJECT);
    const int result = CProtocolTrans().StructToJson(func, data + 1, length, object);
    const int members = CJsonVariant::GetCount(object);
    if (result != 0 && members != 0) std::abort();
    if (result == 0) {
        CJsonVariant* list = CJsonVariant::GetItem(object, "list");
        const size_t records = static_cast<size_t>(CJsonVariant::GetCount(list));
        CJsonVariant::Release(list);
        if (records > Room(func, static_cast<size_t>(length))) std::abort();
        TClibStr text;
        CJsonVariant::Render(object, TRUE, text);
    }
    CJsonVariant::Release(object);
    return 0;
}
