// Seeds of the application core's targets: configuration files as the configuration
// objects write them (plain and enciphered), and hand-written INI and XML files.
#include "appcore/CCfgINI.h"
#include "appcore/CCfgJson.h"
#include "appcore/CCfgXML.h"
#include "seedgen/SeedRegistry.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace seedgen {

namespace {

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The bytes a configuration object of the kind writes for the text.
template <class Cfg>
std::string Written(int type, const std::string& text, bool enciphered) {
    char tmpl[] = "/tmp/etrade-localcfg-seeds-XXXXXX";
    const std::filesystem::path folder = ::mkdtemp(tmpl);
    const std::filesystem::path path = folder / (enciphered ? "cfg.dax" : "cfg.json");
    {
        Cfg cfg(type, path.string().c_str(), enciphered, false);
        cfg.SetCfgText(text.c_str());
    }
    std::string bytes = ReadAll(path);
    std::filesystem::remove_all(folder);
    return bytes;
}

void LocalCfgSeeds(Seeds& s) {
    const std::string json = R"({"Public": {"LogLevel": 3, "MaxLogSize": 100, "UserPath": "user"},)"
                             R"( "BestHost": [[1,2],[null,"x"]], "ZedivSet": {"HostSet": {"300": {"DefHost": "2"}}}})";
    const std::string ini = "[Public]\r\nLogLevel=3\r\nMaxLogSize=1024\r\n[HQ]\r\nUsePageAllHQ=1\r\n";
    const std::string xml = "<DUZodava><Log Path=\"/tmp/zediv.log\" On=\"1\" Level=\"5\"/><ClusterGroup>"
                            "<Cluster ID=\"300\"><Host ID=\"1\"/><Host ID=\"2\"/></Cluster></ClusterGroup></DUZodava>";
    s.Add(0, std::string(1, '\x40') + json);
    s.Add(1, std::string(1, '\x40') + Written<CCfgJson>(qor::mobile::CfgType_Json, json, true));
    s.Add(2, std::string(1, '\x20') + ini);
    s.Add(3, std::string(1, '\x20') + Written<CCfgINI>(qor::mobile::CfgType_INI, ini, true));
    s.Add(4, std::string(1, '\x30') + xml);
    s.Add(5, std::string(1, '\x30') + Written<CCfgXML>(qor::mobile::CfgType_XML, xml, true));
    s.Add(0, std::string(1, '\x08') + "null");
}

void TimeCfgSeeds(Seeds& s) {
    s.Add("QQ,60????,0930,1130,x,y,1300,1500\r\nUS,????,2130,0400\r\n");
    s.Add("NONE,60,0900,0901,a,b,1000,1002,1100,1103,1200,1204,1300,1305,1400,1500\n,,,,,,\nQQ,1\n");
    s.Add("QQ,88,-99999999999,99999999999\nGO,?,1,2\n");
}

void BreedTypeMapSeeds(Seeds& s) {
    s.Add("[TYPE]\nCYB=1\nKZZ=2\nGGT=0\n");
    s.Add("\xEF\xBB\xBF[type]\r\nagg = 1\r\n[Other]\r\nBGG=1\r\n");
    s.Add("[TYPE\nZQOTHER\n=1\n");
}

void HttpRangeHeadSeeds(Seeds& s) {
    s.Add("HTTP/1.1 206 Partial Content\r\nContent-Length: 500\r\nETag: \"v7\"\r\n"
          "Content-Range: bytes 1000-1499/20000\r\nConnection: keep-alive\r\n\r\nbody");
    s.Add("HTTP/1.1 200 OK\r\ncontent-length:7\r\nLast-Modified: Mon\r\nCONNECTION: close\r\n\r\n");
    s.Add("HTTP/1.1 206 X\r\nContent-Range: bytes */99999999999\r\nX-Content-Length: 9\r\n");
}

}  // namespace

void AddAppCoreSeeds(SeedRegistry& registry) {
    registry.Add("local_cfg_fuzz", LocalCfgSeeds);
    registry.Add("timecfg_fuzz", TimeCfgSeeds);
    registry.Add("breedtypemap_fuzz", BreedTypeMapSeeds);
    registry.Add("http_range_head_fuzz", HttpRangeHeadSeeds);
}

}  // namespace seedgen
