// Seeds of the platform targets and of the planted-fault target.
#include <chrono>
#include <cstring>
#include <string>

#include "foundation/LocalDate.h"
#include "seedgen/SeedRegistry.h"

namespace seedgen {

void AddPlatformSeeds(SeedRegistry& registry) {
    registry.Add("local_date_fuzz", [](Seeds& s) {
        using platform::LocalDate;
        const auto t = std::chrono::system_clock::from_time_t(1709604000);
        s.Add(LocalDate::formatDate(t));
        s.Add("22611231");
        s.Add("16780101");
        const double seconds = LocalDate::toReference(t);
        Seed bytes(sizeof seconds);
        std::memcpy(bytes.data(), &seconds, sizeof seconds);
        s.Add(bytes);
    });
    registry.Add("user_dirs_fuzz", [](Seeds& s) {
        // As the XDG tools write the file.
        s.Add("# This file is written by xdg-user-dirs-update\n"
              "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
              "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n"
              "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n");
        s.Add("XDG_DOCUMENTS_DIR=\"/srv/documents\"\n");
        s.Add("XDG_DOCUMENTS_DIR=\"$HOME\"\n");
    });
    registry.Add("machine_texts_fuzz", [](Seeds& s) {
        // Head 0: an os-release file; 1: the engine's machine-information text; 2: double-byte text.
        s.Add(0, "NAME=\"Distro\"\nVERSION_ID=\"22.04\"\nVERSION='a\\\\b'\n");
        std::string engine = "192.168.1.20;;;;;;;10.0.0.5,127.0.0.1,,10.0.0.5;0A1B2C3D4E5F,000000000000";
        for (int i = 9; i < 29; ++i) engine += i == 22 ? ";10.0.0.1,54321-1" : i == 25 ? ";8443" : ";";
        s.Add(1, engine);
        s.Add(2, "A\xB0\xA1\xC4\x81\x30Mar  4 2021");
    });
    registry.Add("web_page_answer_fuzz", [](Seeds& s) {
        // The first byte is the size of the pieces the answer arrives in.
        for (const char* answer :
             {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello",
              "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;x=1\r\nabc\r\n0\r\nX: y\r\n\r\n",
              "HTTP/1.0 200 OK\r\nServer: s\r\n\r\n<iframe src=\"http://h/ip\">", "HTTP/1.1 204 No Content\r\n\r\n",
              "HTTP/1.1 302 Found\r\nLocation: /x\r\n\r\n"})
            s.Add(std::string(1, '\x05') + answer);
    });
    registry.Add("planted_fault_fuzz", [](Seeds& s) {
        // Each fault's word (fuzz/planted_fault_fuzz.cpp) with its last byte wrong.
        for (const char* near : {"OVF?", "HEA?", "LEA?"}) s.Add(near);
    });
}

}  // namespace seedgen
