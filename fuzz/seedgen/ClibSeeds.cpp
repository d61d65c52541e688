// Seeds of the runtime-library targets: texts written by the library's own encoders and
// formatters, profile files and identifier files written by its own writers.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "clib/CProfileAccess.h"
#include "clib/ClibAddress.h"
#include "clib/ClibCodePage.h"
#include "clib/ClibDateTime.h"
#include "clib/ClibEscape.h"
#include "clib/ClibIdFile.h"
#include "clib/ClibNumberText.h"
#include "clib/ClibTextCodec.h"
#include "seedgen/SeedRegistry.h"
#include "testsupport/TempDir.h"
#include "support/HarnessParams.h"

namespace seedgen {

namespace {

namespace fs = std::filesystem;

// A temporary folder for the writers, removed afterwards.
std::string ReadFile(const fs::path& path) {
    // Binary mode keeps line ends and zero bytes as they are on disk. A file that can't be opened
    // yields an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const char kUtf8[] = "委托价格=10.25;数量=300";

std::string Gbk(const char* utf8) {
    char out[256];
    // The string is built from the returned length; a result of zero or less gives an empty text
    // instead of a failure.
    const int n = clibUtf8ToGbk(utf8, -1, out, sizeof out);
    return n > 0 ? std::string(out, static_cast<std::size_t>(n)) : std::string();
}

// Texts as the encoders of the library write them.
std::vector<std::string> EncodedTexts() {
    std::vector<std::string> texts = {kUtf8, Gbk(kUtf8)};
    // One buffer serves all the encoders, which works because the vector holds strings and each
    // push copies the text before the next call overwrites it.
    char out[1024];
    if (clibBase64Encode(kUtf8, sizeof kUtf8 - 1, out, sizeof out) > 0) texts.push_back(out);
    if (clibUrlEncode(kUtf8, out, sizeof out) > 0) texts.push_back(out);
    // Twelve bytes are the first four characters at three UTF-8 bytes each, so the cut doesn't
    // split a character.
    texts.push_back(clibBinToHex(kUtf8, 12, out, sizeof out));
    if (clibJsonEscape("{\"a\":\"x\\y\n\"}", out, sizeof out) > 0) texts.push_back(out);
    texts.push_back(clibXmlEscape(out, sizeof out, "<a href=\"x\">&'</a>"));
    if (clibEscapeText(TRUE, "a,b:c|d\\e", -1, out, sizeof out) > 0) texts.push_back(out);
    texts.push_back("{\"name\":\"\\u4EF7\\u683C\",\"n\":1}");
    texts.push_back("&#20215;&#x683C;&lt;&amp;&unknown;");
    return texts;
}

// Server answers and records as the splitters meet them.
std::vector<std::string> RecordTexts() {
    return {"F1=1001&F2=8&F3=12345678&F4=600000",
            "a, b ,[c,[d,e]], f",
            "key=value;k2=v2; k3 = v3 ;",
            "name:\r\nvalue one\r\nother:\r\nvalue two\r\n",
            "1|600000|浦发银行|10.25|300||",
            "  C:\\\\path\\\\to\\\\..\\\\file.txt  ",
            "[::1]:7708",
            "127.0.0.1:17660",
            "line one\r\n#comment\r\nline three\nlast"};
}

void CodecSeeds(Seeds& s) {
    for (const std::string& text : EncodedTexts()) s.Add(200, text);
    for (const std::string& text : RecordTexts()) s.Add(64, text);
}

void TextSeeds(Seeds& s) {
    char out[128];
    // A fixed moment, 2024-03-05 02:00:00 UTC, keeps the seeds independent of the clock. The date
    // number and the written date below name the same day.
    const std::time_t t = 1709604000;
    s.Add(clibTimeToText(t, out, sizeof out));
    s.Add(clibTimeToGmtText(t, out, sizeof out));
    s.Add(clibDateToText(20240305, out, sizeof out));
    s.Add(clibTimeNumberToText(93051, out, sizeof out));
    s.Add(clibTimeMsToText(1709604000123LL, out, sizeof out));
    s.Add(clibInt64ToStr(-1234567890123LL, TRUE, out, sizeof out));
    s.Add(clibFloatToStr(3, 10.255f, TRUE, out, sizeof out));
    s.Add(clibHexDwordToStr(0xDEADBEEF, out, sizeof out));
    const int values[] = {1, -2, 300, 40000};
    s.Add(clibFormatIntArray(values, 4, FALSE, out, sizeof out));
    s.Add(clibColorToText(0x00FF8040, out, sizeof out));
    s.Add(clibRectToText(RECT{1, 2, 3, 4}, out, sizeof out));
    s.Add(clibBoolToText(TRUE, out, sizeof out));
    s.Add("RGB(255,128,0)");
    s.Add("1.5.23");
    s.Add("Mar  5 2024");
    s.Add("09:30:51");
    // The largest signed 64-bit value, for the edge of number parsing.
    s.Add("0X7FFFFFFFFFFFFFFF");
}

// A profile file as the library's writers leave it.
std::string WrittenProfile() {
    const platform::test::TempDir scratch("seedgen");
    const std::string file = (scratch.path() / "seed.ini").string();
    WritePrivateProfileString("Server", "host", "127.0.0.1", file.c_str());
    WritePrivateProfileInt("Server", "port", 17660, file.c_str());
    // The zero byte inside the key is why its size is passed along instead of being found from a
    // terminator.
    const unsigned char key[] = {1, 2, 3, 250, 251, 0, 9};
    WritePrivateProfileStruct("Keys", "packet", key, sizeof key, file.c_str());
    // Entries are separated by zero bytes. The last written zero and the literal's own terminator
    // together form the double zero that closes the list.
    WritePrivateProfileSection("List", "a=1\0b=2\0c=\0", file.c_str());
    WritePrivateProfileString("空", "名字", "值", file.c_str());
    // The order matters: flush first so that the plain file read below sees what was written, and
    // call Forget only after that read.
    CProfileAccess::Instance().FlushAll();
    const std::string text = ReadFile(file);
    CProfileAccess::Instance().Forget(file);
    return text;
}

void FilesSeeds(Seeds& s) {
    s.Add(WrittenProfile());
    s.Add("http://user:pw@127.0.0.1:17660/path/page?q=1&r=%41#top");
    s.Add("https://[::1]:443/");
    s.Add("10.0.0.1-10.0.0.9");
    s.Add("00-11-22-33-44-55");
    char out[256];
    if (clibEscapeText(TRUE, "a,b:c|d\\e\t", -1, out, sizeof out) > 0) s.Add(out);
    if (clibPercentEncode(kUtf8, out, sizeof out) > 0) s.Add(out);
}

void IdFileSeeds(Seeds& s) {
    const platform::test::TempDir scratch("seedgen");
    // Makes one file in each mode. A file that can't be created is skipped without stopping the
    // other.
    for (BOOL builtIn : {FALSE, TRUE}) {
        const fs::path file = scratch.path() / (builtIn ? "builtin.id" : "plain.id");
        char id[64];
        BOOL created = FALSE;
        if (!clibLoadOrCreateIdFile(file.c_str(), builtIn, harness::kIdPrefix, harness::kIdSuffix, harness::kIdKeyText,
                                    id, sizeof id, &created))
            continue;
        // The seed is the mode as 0 or 1, then the byte 0x3F, then the file exactly as it was
        // written.
        s.Add(static_cast<uint8_t>(builtIn), std::string(1, '\x3F') + ReadFile(file));
    }
    // A record written under another key: it must be replaced.
    const fs::path other = scratch.path() / "other.id";
    char id[64];
    // Prefix and suffix are the same as above, so the key text is the only parameter that differs
    // from the plain file.
    if (clibLoadOrCreateIdFile(other.c_str(), FALSE, harness::kIdPrefix, harness::kIdSuffix, "another key", id,
                               sizeof id, nullptr))
        s.Add(0, std::string(1, '\x3F') + ReadFile(other));
}

void ProfileSeeds(Seeds& s) {
    // The profile is written once and used under two different leading values, so both seeds carry
    // identical text.
    const std::string text = WrittenProfile();
    s.Add(79, text);
    s.Add(7, text);
    // Written by hand for shapes the writers above don't leave: an entry before the first section,
    // a section that appears twice, a quoted value with a space after it, and a header without its
    // closing bracket.
    s.Add(79, "; comment\r\nloose=1\r\n[A]\r\nx = \"quoted\" \r\n[A]\r\ny=2\r\n[broken\r\n[B]\r\nk=00FF0F\r\n");
}

void InplaceSeeds(Seeds& s) {
    // Steps by 9 for each record text, so the nine texts get 0, 9, 18 and so on up to 72, each
    // with a different first byte. A longer list would wrap past 255 through the cast.
    uint8_t choice = 0;
    for (const std::string& text : RecordTexts()) {
        // Three head bytes come before the text; the second and third stay fixed while the first
        // varies.
        Seed seed{choice, 8, 40};
        seed.insert(seed.end(), text.begin(), text.end());
        s.Add(seed);
        choice = static_cast<uint8_t>(choice + 9);
    }
    for (const std::string& text : EncodedTexts()) {
        // The encoded texts share one fixed head, so only the text differs between these seeds.
        Seed seed{3, 4, 200};
        seed.insert(seed.end(), text.begin(), text.end());
        s.Add(seed);
    }
}

}  // namespace

void AddClibSeeds(SeedRegistry& registry) {
    registry.Add("clib_codec_fuzz", CodecSeeds);
    registry.Add("clib_text_fuzz", TextSeeds);
    registry.Add("clib_files_fuzz", FilesSeeds);
    registry.Add("clib_idfile_fuzz", IdFileSeeds);
    registry.Add("clib_profile_fuzz", ProfileSeeds);
    registry.Add("clib_inplace_fuzz", InplaceSeeds);
}

}  // namespace seedgen
