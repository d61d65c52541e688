// Feeds arbitrary bytes to the property-list reader and the keyed unarchiver.
#include "foundation/KeyedArchiver.h"
#include "foundation/PropertyList.h"

#include <cstddef>
#include <cstdint>

namespace {

struct Node : platform::Archivable {
    std::string classTag() const override { return "Node"; }
    void encode(platform::KeyedArchiver&) const override {}
    void decode(const platform::KeyedUnarchiver& u) override {
        (void)u.decodeInt32("i");
        (void)u.decodeFloat("f");
        (void)u.decodeText("t");
        (void)u.decodeDate("d");
        (void)u.decodeTexts("l");
        next = u.decodeObject<Node>("n");
        kids = u.decodeObjects<Node>("k");
    }
    std::shared_ptr<Node> next;
    std::vector<std::shared_ptr<Node>> kids;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> in(data, size);
    if (auto v = platform::PropertyList::parse(in)) {
        (void)platform::PropertyList::serialize(*v, platform::PlistFormat::Binary);
        (void)platform::PropertyList::serialize(*v, platform::PlistFormat::Xml);
    }
    (void)platform::KeyedUnarchiver::unarchive<Node>(in, "root");
    return 0;
}
