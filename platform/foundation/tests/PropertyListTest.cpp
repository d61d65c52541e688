#include "foundation/PropertyList.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(PropertyList, TreeRoundTripsInBothForms) {
    PlistValue::Dict service;
    service["Name"] = "\xe9\x93\xb6\xe8\xaf\x81\xe8\xbd\xac\xe8\xb4\xa6";
    service["Children"] =
        PlistValue::Array{PlistValue("a"), PlistValue(int64_t(-5)), PlistValue(2.5), PlistValue(false)};
    service["Data"] = Bytes{1, 2, 3};
    service["When"] = PlistValue::Date{100.0};
    PlistValue root(PlistValue::Dict{{"service", PlistValue::Array{PlistValue(service)}}, {"n", PlistValue(42)}});

    for (auto format : {PlistFormat::Xml, PlistFormat::Binary}) {
        auto bytes = PropertyList::serialize(root, format);
        ASSERT_TRUE(bytes);
        auto back = PropertyList::parse(*bytes);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, root);
        const PlistValue* first = back->find("service") ? back->find("service")->at(0) : nullptr;
        ASSERT_TRUE(first);
        EXPECT_EQ(first->find("Name")->toText(), service["Name"].toText());
        EXPECT_EQ(first->find("Children")->at(1)->toInt(), -5);
        EXPECT_EQ(first->find("missing"), nullptr);
        EXPECT_EQ(first->find("Children")->at(99), nullptr);
    }
}

TEST(PropertyList, ReadsHandWrittenXml) {
    const std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
  <key>gp</key><array><dict><key>Name</key><string>&#x59D4;&#x6258;</string><key>Image</key><string>wt</string></dict></array>
  <key>on</key><true/>
  <key>ratio</key><real>0.5</real>
</dict></plist>)";
    auto v = PropertyList::parse(toBytes(xml));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->find("gp")->at(0)->find("Name")->toText(), "\xe5\xa7\x94\xe6\x89\x98");
    EXPECT_TRUE(v->find("on")->toBool());
    EXPECT_EQ(v->find("ratio")->toReal(), 0.5);
}

TEST(PropertyList, RefusesWhatItCannotStoreOrRead) {
    EXPECT_FALSE(PropertyList::serialize(PlistValue(std::string("a\0b", 3)), PlistFormat::Binary));
    EXPECT_FALSE(PropertyList::serialize(PlistValue(PlistValue::Dict{{"\xff", PlistValue(1)}}), PlistFormat::Xml));
    EXPECT_FALSE(PropertyList::parse(toBytes("<plist><dict><key>x</key>")));
    EXPECT_FALSE(PropertyList::parse(toBytes("bplist00")));
    EXPECT_FALSE(PropertyList::parse(Bytes{}));
}
