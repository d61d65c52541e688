#pragma once
// The append-only file log "DuriZUZE.log" in the temporary folder (a per-user folder, see
// CGlobalDirInitilizer.h). Every call opens, writes once and closes, so messages from
// several threads interleave only at call boundaries. The file is created for its owner
// only (0600) and never opened through a symbolic link. Text from outside belongs in the
// arguments ("%s"), never in the format: a format beginning with "open:" redirects the log.

#include "clib/ClibTypes.h"

// With a format: "open:<path>" (6 characters or more, any case) sets the log path and
// writes nothing; anything else is formatted (cut at 4095 characters) and appended. With
// a null format the first argument is a finished text, written unchanged.
void clibLogToFile(LPCSTR lpszFormat, ...);
// A title line "%s,SIZE=%d\r\n", then one entry per 16-byte row.
void clibLogHexDump(const void* lpData, int nLength, LPCSTR lpszTitleFormat, ...) __attribute__((format(printf, 3, 4)));
// The same dump as one entry.
void clibLogHexDumpStr(const void* lpData, int nLength, LPCSTR lpszTitleFormat, ...)
    __attribute__((format(printf, 3, 4)));
// The path the next message goes to.
void clibGetLogFilePath(LPSTR lpszOut, int nSize);
// Drops an "open:" redirection, so messages go to the default file in the temporary
// folder again (as it is then, not as it was when the redirection was made).
void clibResetLogFilePath();
