#pragma once
// Writing whole buffers to files: a loop over short and interrupted writes, and a
// replacement through a temporary file beside the target so that a failed write never
// leaves half a file.

#include <sys/types.h>

#include <cstddef>

// Every byte, resuming after short or interrupted writes; false on the first error.
bool clibWriteAll(int fd, const void* lpData, std::size_t nBytes);

// Writes the bytes to a new file beside lpszPath with the given mode, flushes it to disk,
// renames it over lpszPath and flushes the folder, so a save reported as done survives a
// power cut; on any failure the temporary file is removed and lpszPath is left as it was.
// The runtime library's name for platform::FileIO::writeAtomicallyWithMode.
bool clibReplaceFile(const char* lpszPath, const void* lpData, std::size_t nBytes, mode_t nMode);
