// A configuration file of the application core as it may lie on disk, loaded by the kind
// the input chooses (JSON, enciphered JSON, INI, enciphered INI, XML, enciphered XML), then
// read through the getters, rendered whole, changed and flushed. Answers must stay inside
// their buffers and terminated.
//
//   [kind][buffer size][file bytes]
#include "appcore/CCfgINI.h"
#include "appcore/CCfgJson.h"
#include "appcore/CCfgXML.h"
#include "support/FuzzInput.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Folder {
    std::filesystem::path path;
    Folder() {
        char tmpl[] = "/tmp/etrade-localcfg-fuzz-XXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

void CheckTerminated(const std::vector<char>& buffer) {
    if (buffer.empty()) return;
    for (char c : buffer)
        if (c == '\0') return;
    std::abort();
}

std::unique_ptr<CLocalCfgBase> Open(uint8_t kind, const std::string& path) {
    const bool enciphered = kind & 1;
    switch ((kind >> 1) % 3) {
    case 0: return std::make_unique<CCfgJson>(qor::mobile::CfgType_Json, path.c_str(), enciphered, false);
    case 1: return std::make_unique<CCfgINI>(qor::mobile::CfgType_INI, path.c_str(), enciphered, false);
    default: return std::make_unique<CCfgXML>(qor::mobile::CfgType_XML, path.c_str(), enciphered, false);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Folder folder;
    fuzzinput::Input in(data, size);
    const uint8_t kind = in.Byte();
    const size_t bufferSize = in.Byte();
    const std::string bytes = in.RestText();
    const std::string path = (folder.path / ((kind & 1) ? "cfg.dax" : "cfg.json")).string();
    {
        FILE* file = std::fopen(path.c_str(), "wb");
        if (!file) return 0;
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    auto cfg = Open(kind, path);
    std::vector<char> buffer(bufferSize);
    const WORD wordSize = static_cast<WORD>(bufferSize);
    for (const char* section : {"Public", "/", "", "A/B", "BestHost", "Cluster/Host"}) {
        for (int index : {-1, 0, 2}) {
            if (!buffer.empty()) {
                cfg->GetString(section, "LogLevel", buffer.data(), wordSize, index, false);
                CheckTerminated(buffer);
                cfg->GetStringDef(section, "1", "def", buffer.data(), wordSize, index, false);
                CheckTerminated(buffer);
            }
            cfg->GetIntDef(section, "MaxLogSize", 5, index, false);
            cfg->GetFloat(section, "0", index, false);
        }
        cfg->GetDataCount(section, "", false);
    }
    std::vector<char> text(bufferSize + 1);
    const int length = cfg->GetCfgText(text.data(), static_cast<int>(text.size()));
    if (length < 0 || static_cast<size_t>(length) > text.size()) std::abort();
    (void)cfg->GetCfgString();
    cfg->SetString("Public", "Key", "value", 1, false);
    cfg->AddArrayItem("Rows", "", false);
    cfg->FlushCfg(false);
    cfg->ReloadCfg(false);
    return 0;
}
