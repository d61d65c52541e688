/*
 * Counts directory entries without any filter; a folder that cannot be opened gives 0.
 */
#include "testsupport/OpenDescriptors.h"

#include <dirent.h>

namespace platform::test {

int openDescriptors() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

}  // namespace platform::test
