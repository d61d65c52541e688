/*
 * Writes objects under string keys with KeyedArchiver and reads them back with KeyedUnarchiver, in
 * binary and XML property lists. The main path runs from fullRecord through archive to bytes, then
 * through unarchive to a new Record that expectSame compares with the first. Local types that
 * borrow Record's class tag feed its decode missing or wrongly typed keys. The remaining tests
 * give damaged, endlessly nested or self-referring input, where the expected answer is null or a
 * refusal and not a crash.
 */
#include "foundation/KeyedArchiver.h"

#include "foundation/FileIO.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

using namespace platform;

namespace {

struct Leg : Archivable {
    std::string classTag() const override { return "Leg"; }
    void encode(KeyedArchiver& a) const override {
        a.encodeText("Legname", name);
        a.encodeInt32("Legqty", qty);
    }
    void decode(const KeyedUnarchiver& u) override {
        name = u.decodeText("Legname");
        qty = u.decodeInt32("Legqty");
    }
    std::string name;
    int32_t qty = 0;
};

// Has a class tag of its own and stores no keys, so asking for a Record where one of these lies
// can fail on the tag alone.
struct Other : Archivable {
    std::string classTag() const override { return "Other"; }
    void encode(KeyedArchiver&) const override {}
    void decode(const KeyedUnarchiver&) override {}
};

struct Record : Archivable {
    std::string classTag() const override { return "Record"; }
    void encode(KeyedArchiver& a) const override {
        a.encodeInt32("i32", i32);
        a.encodeInt64("i64", i64);
        a.encodeBool("flag", flag);
        a.encodeFloat("f", f);
        a.encodeDouble("d", d);
        a.encodeText("text", text);
        a.encodeBytes("bytes", bytes);
        // An absent date writes no key at all, and a missing key decodes as an empty optional, so
        // absence survives the round trip.
        if (date) a.encodeDate("date", *date);
        a.encodeTexts("texts", texts);
        a.encodeObject("leg", leg.get());
        a.encodeObjects("legs", legs);
    }
    // Assigns every field whether or not its key was stored, so no initial value is left over from
    // construction: an i32 of 7 becomes 0 when the key is missing.
    void decode(const KeyedUnarchiver& u) override {
        i32 = u.decodeInt32("i32");
        i64 = u.decodeInt64("i64");
        flag = u.decodeBool("flag");
        f = u.decodeFloat("f");
        d = u.decodeDouble("d");
        text = u.decodeText("text");
        bytes = u.decodeBytes("bytes");
        date = u.decodeDate("date");
        texts = u.decodeTexts("texts");
        leg = u.decodeObject<Leg>("leg");
        legs = u.decodeObjects<Leg>("legs");
    }
    int32_t i32 = 7;
    int64_t i64 = 7;
    bool flag = true;  // initialisers differ from "missing" on purpose
    float f = 7;
    double d = 7;
    std::string text = "init";
    Bytes bytes{7};
    std::optional<double> date = 7;
    std::vector<std::string> texts{"init"};
    std::shared_ptr<Leg> leg = std::make_shared<Leg>();
    std::vector<std::shared_ptr<Leg>> legs{std::make_shared<Leg>()};
};

std::shared_ptr<Leg> makeLeg(std::string name, int32_t qty) {
    auto l = std::make_shared<Leg>();
    l->name = std::move(name);
    l->qty = qty;
    return l;
}

// Picks values that a careless conversion would change. The i64 has more digits than a double can
// hold, -0.1 has no exact binary form, the text mixes multi-byte UTF-8 with characters XML must
// escape, the bytes begin and end with zero, and the last of the texts is empty.
Record fullRecord() {
    Record r;
    r.i32 = std::numeric_limits<int32_t>::min();
    r.i64 = -1234567890123456789LL;
    r.flag = true;
    r.f = 3.25f;
    r.d = -0.1;
    r.text = "\xe4\xb8\xad\xe6\x96\x87 & <tag>";
    r.bytes = {0, 1, 0xff, 0x80, 0};
    r.date = 756864000.0;  // 2025-01-01 UTC; whole seconds survive both forms
    r.texts = {"0#000001", "1#600000", ""};
    r.leg = makeLeg("first", 100);
    r.legs = {makeLeg("a", 1), makeLeg("b", -2)};
    return r;
}

// Compares floating-point fields exactly, so the XML form must write enough digits to restore the
// same value.
void expectSame(const Record& a, const Record& b) {
    EXPECT_EQ(a.i32, b.i32);
    EXPECT_EQ(a.i64, b.i64);
    EXPECT_EQ(a.flag, b.flag);
    EXPECT_EQ(a.f, b.f);
    EXPECT_EQ(a.d, b.d);
    EXPECT_EQ(a.text, b.text);
    EXPECT_EQ(a.bytes, b.bytes);
    EXPECT_EQ(a.date, b.date);
    EXPECT_EQ(a.texts, b.texts);
    // Stops before the null dereferences below. A failed ASSERT returns from this helper only; the
    // calling test goes on.
    ASSERT_TRUE(a.leg && b.leg);
    EXPECT_EQ(a.leg->name, b.leg->name);
    EXPECT_EQ(a.leg->qty, b.leg->qty);
    // The loop indexes both vectors by the size of the first, so the sizes must agree before it
    // starts.
    ASSERT_EQ(a.legs.size(), b.legs.size());
    for (size_t i = 0; i < a.legs.size(); ++i) {
        EXPECT_EQ(a.legs[i]->name, b.legs[i]->name);
        EXPECT_EQ(a.legs[i]->qty, b.legs[i]->qty);
    }
}

}  // namespace

TEST(KeyedArchiver, EveryFieldKindRoundTripsInBothForms) {
    const Record in = fullRecord();
    for (auto format : {PlistFormat::Binary, PlistFormat::Xml}) {
        SCOPED_TRACE(format == PlistFormat::Binary ? "binary" : "xml");
        auto data = KeyedArchiver::archive("root", in, format);
        ASSERT_TRUE(data);
        auto out = KeyedUnarchiver::unarchive<Record>(*data, "root");
        ASSERT_TRUE(out);
        expectSame(in, *out);
    }
}

TEST(KeyedArchiver, BinaryKeepsSubSecondDatesAndExtremeIntegers) {
    Record in = fullRecord();
    // A quarter second is exact in binary, so the comparison needs no tolerance; the negative
    // value lies before the reference date.
    in.date = -12345.25;
    in.i64 = std::numeric_limits<int64_t>::min();
    in.i32 = std::numeric_limits<int32_t>::max();
    auto data = KeyedArchiver::archive("root", in);
    ASSERT_TRUE(data);
    auto out = KeyedUnarchiver::unarchive<Record>(*data, "root");
    ASSERT_TRUE(out);
    EXPECT_EQ(out->date, -12345.25);
    EXPECT_EQ(out->i64, std::numeric_limits<int64_t>::min());
    EXPECT_EQ(out->i32, std::numeric_limits<int32_t>::max());
}

TEST(KeyedArchiver, MissingKeysDecodeAsZeroFalseEmptyAbsent) {
    KeyedArchiver a;
    a.encodeObject("root", Other{});  // wrong class under the root key
    a.encodeObject("empty", Leg{});
    auto data = a.finish();
    ASSERT_TRUE(data);
    auto u = KeyedUnarchiver::open(*data);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->decodeObject<Record>("root"), nullptr) << "class tag must match";

    // A record decoded from an object that has none of its keys.
    struct Bare : Archivable {
        // Takes Record's tag, so unarchive accepts the object as a Record and runs Record::decode
        // on it.
        std::string classTag() const override { return "Record"; }
        void encode(KeyedArchiver&) const override {}
        void decode(const KeyedUnarchiver&) override {}
    };
    auto bare = KeyedArchiver::archive("root", Bare{});
    ASSERT_TRUE(bare);
    auto r = KeyedUnarchiver::unarchive<Record>(*bare, "root");
    ASSERT_TRUE(r);
    // A new Record starts with 7, "init" and the like, so the empty values below show that decode
    // overwrote them.
    EXPECT_EQ(r->i32, 0);
    EXPECT_EQ(r->i64, 0);
    EXPECT_FALSE(r->flag);
    EXPECT_EQ(r->f, 0.f);
    EXPECT_EQ(r->d, 0.0);
    EXPECT_EQ(r->text, "");
    EXPECT_TRUE(r->bytes.empty());
    EXPECT_FALSE(r->date);
    EXPECT_TRUE(r->texts.empty());
    EXPECT_EQ(r->leg, nullptr);
    EXPECT_TRUE(r->legs.empty());

    EXPECT_EQ(KeyedUnarchiver::unarchive<Record>(*data, "nosuchroot"), nullptr);
}

TEST(KeyedArchiver, WrongTypedKeysDecodeAsEmpty) {
    struct Liar : Archivable {
        std::string classTag() const override { return "Record"; }
        // Stores each key as another kind than Record::decode asks for. Nothing is converted: the
        // text "12" under i32 gives 0, not 12.
        void encode(KeyedArchiver& a) const override {
            a.encodeText("i32", "12");
            a.encodeInt32("text", 5);
            a.encodeInt32("bytes", 5);
            a.encodeText("date", "today");
            a.encodeInt32("leg", 1);
            a.encodeText("legs", "x");
            // A double is accepted where a float is wanted, but 1e300 is past the float maximum of
            // about 3.4e38 and comes back as infinity, not as zero.
            a.encodeDouble("f", 1e300);  // beyond float range
        }
        void decode(const KeyedUnarchiver&) override {}
    };
    auto data = KeyedArchiver::archive("root", Liar{});
    ASSERT_TRUE(data);
    auto r = KeyedUnarchiver::unarchive<Record>(*data, "root");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->i32, 0);
    EXPECT_EQ(r->text, "");
    EXPECT_TRUE(r->bytes.empty());
    EXPECT_FALSE(r->date);
    EXPECT_EQ(r->leg, nullptr);
    EXPECT_TRUE(r->legs.empty());
    EXPECT_TRUE(std::isinf(r->f));
}

TEST(KeyedArchiver, CorruptOrTruncatedFilesDecodeAsNothing) {
    auto data = KeyedArchiver::archive("root", fullRecord());
    auto xml = KeyedArchiver::archive("root", fullRecord(), PlistFormat::Xml);
    ASSERT_TRUE(data && xml);
    for (const Bytes* full : {&*data, &*xml}) {
        // Tries prefixes of 0, 7, 14 and so on bytes, each shorter than the whole file.
        for (size_t cut = 0; cut < full->size(); cut += 7) {
            Bytes part(full->begin(), full->begin() + cut);
            auto r = KeyedUnarchiver::unarchive<Record>(part, "root");
            // A binary file loses its trailer when cut; an XML file cut only in its closing
            // tags may still parse, so for XML the point is only that nothing crashes.
            if (full == &*data) {
                EXPECT_EQ(r, nullptr) << "cut at " << cut;
            }
        }
        // Flip bytes across the body.
        for (size_t i = 0; i < full->size(); i += 3) {
            Bytes bad = *full;
            // Flips four bits of one byte. The result is ignored, since a change inside a stored
            // string or number can still leave a readable record; the call only has to return.
            bad[i] ^= 0x5a;
            (void)KeyedUnarchiver::unarchive<Record>(bad, "root");
        }
    }
    const std::string garbage = "not a property list at all";
    EXPECT_EQ(KeyedUnarchiver::unarchive<Record>(toBytes(garbage), "root"), nullptr);
    EXPECT_EQ(KeyedUnarchiver::unarchive<Record>(Bytes{}, "root"), nullptr);
}

TEST(KeyedArchiver, TextsThatCannotBeStoredFailTheWrite) {
    Record r = fullRecord();
    // The explicit length keeps the embedded NUL; without it the string would end after "a" and
    // could be stored.
    r.text = std::string("a\0b", 3);
    EXPECT_FALSE(KeyedArchiver::archive("root", r));
    // The bytes 0xff and 0xfe never occur in valid UTF-8.
    r.text = "\xff\xfe";
    EXPECT_FALSE(KeyedArchiver::archive("root", r));
}

TEST(KeyedArchiver, FileRoundTripAndMissingFile) {
    platform::test::TempDir dir;
    auto path = dir / "record.archive";
    std::error_code ec;
    ASSERT_TRUE(KeyedArchiver::archiveToFile(path, "root", fullRecord(), ec)) << ec.message();
    auto r = KeyedUnarchiver::unarchiveFile<Record>(path, "root");
    ASSERT_TRUE(r);
    expectSame(fullRecord(), *r);
    EXPECT_EQ(KeyedUnarchiver::unarchiveFile<Record>(dir / "missing", "root"), nullptr);
}

namespace {

// Each object holds the next, so encoding and decoding go one call deeper for every link.
struct Chain : Archivable {
    std::string classTag() const override { return "Chain"; }
    void encode(KeyedArchiver& a) const override { a.encodeObject("next", next.get()); }
    void decode(const KeyedUnarchiver& u) override { next = u.decodeObject<Chain>("next"); }
    std::shared_ptr<Chain> next;
};

// Each opening piece leaves a dict open at its "next" key, the empty dict fills the innermost one,
// and the second loop closes them all. A depth of 2 gives a Chain holding a Chain whose next is a
// dict without a class tag.
std::string deepXml(int depth) {
    std::string s = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>root</key>";
    for (int i = 0; i < depth; ++i) s += "<dict><key>$class</key><string>Chain</string><key>next</key>";
    s += "<dict/>";
    for (int i = 0; i < depth; ++i) s += "</dict>";
    s += "</dict></plist>";
    return s;
}

}  // namespace

TEST(KeyedArchiver, HostileNestingIsRefusedNotOverflowed) {
    // Ten levels must decode, which shows that the generated XML is well formed and that the
    // refusal below comes from depth.
    auto shallow = KeyedUnarchiver::unarchive<Chain>(toBytes(deepXml(10)), "root");
    ASSERT_TRUE(shallow);
    EXPECT_EQ(KeyedUnarchiver::unarchive<Chain>(toBytes(deepXml(200000)), "root"), nullptr);

    // The same depth in binary form: build it through PropertyList, which refuses to write
    // past the limit, so hand-build a binary list whose arrays nest deeply.
    const int depth = 100000;
    Bytes bin = toBytes("bplist00");
    std::vector<uint64_t> offsets;
    for (int i = 0; i < depth; ++i) {
        // Object i is an array whose only element is object i + 1. It takes five bytes, a marker
        // and a four-byte big-endian reference, so object 0 starts at offset 8, right after the
        // header, and object 1 at 13.
        offsets.push_back(bin.size());
        bin.push_back(0xA1);  // array of one
        uint32_t next = static_cast<uint32_t>(i + 1);
        for (int b = 3; b >= 0; --b) bin.push_back(static_cast<uint8_t>(next >> (8 * b)));
    }
    // The string is object 100000 and ends the chain, so the last array also refers to a real
    // object.
    offsets.push_back(bin.size());
    bin.push_back(0x50);  // empty ASCII string
    // The offset table follows the objects, with one four-byte big-endian entry for each; offsets
    // here reach 500008, too large for two bytes.
    uint64_t tableAt = bin.size();
    for (auto off : offsets)
        for (int b = 3; b >= 0; --b) bin.push_back(static_cast<uint8_t>(off >> (8 * b)));
    // In the 32-byte trailer, byte 6 is the size of an offset and byte 7 the size of a reference.
    // The object count fills bytes 8 to 15 and the table's position bytes 24 to 31, both
    // big-endian. Bytes 16 to 23 stay zero, which makes object 0 the top object.
    uint8_t trailer[32] = {};
    trailer[6] = 4;
    trailer[7] = 4;
    uint64_t count = offsets.size();
    for (int b = 0; b < 8; ++b) {
        trailer[8 + b] = static_cast<uint8_t>(count >> (8 * (7 - b)));
        trailer[24 + b] = static_cast<uint8_t>(tableAt >> (8 * (7 - b)));
    }
    bin.insert(bin.end(), trailer, trailer + 32);
    EXPECT_FALSE(PropertyList::parse(bin));
    EXPECT_FALSE(KeyedUnarchiver::open(bin));

    // A cycle (array containing itself) is refused as well.
    Bytes cyc = toBytes("bplist00");
    cyc.push_back(0xA1);
    // The one-byte reference 0 points back at this same array, the only object in the list.
    cyc.push_back(0x00);
    uint64_t at = cyc.size();
    // The table sits at offset 10 and has a single entry, 8, where the array begins.
    cyc.push_back(8);
    uint8_t t2[32] = {};
    t2[6] = 1;
    t2[7] = 1;
    t2[15] = 1;
    t2[31] = static_cast<uint8_t>(at);
    cyc.insert(cyc.end(), t2, t2 + 32);
    EXPECT_FALSE(PropertyList::parse(cyc));
}
