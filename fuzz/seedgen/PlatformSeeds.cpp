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
    registry.Add("planted_fault_fuzz", [](Seeds& s) {
        // Each fault's word (fuzz/planted_fault_fuzz.cpp) with its last byte wrong.
        for (const char* near : {"OVF?", "HEA?", "LEA?"}) s.Add(near);
    });
}

}  // namespace seedgen
