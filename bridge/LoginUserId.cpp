/*
 * Maps a server's user id to a name fit for a folder, keeping plain ids and hashing the rest.
 */
#include "bridge/LoginUserId.h"

#include "clib/ClibMD5.h"

#include <array>
#include <cstdio>
#include <string>

namespace bridge {

namespace {

bool PlainFolderChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
        c == '.';
}

bool PlainFolderId(const std::string& id) {
    // front() needs a non-empty id, which ForFolder ensures by testing for empty first.
    if (id.size() > LoginUserId::kMaxLength || id.front() == '.') return false;
    for (const char c : id) {
        if (!PlainFolderChar(c)) return false;
    }
    return true;
}

}  // namespace

std::string LoginUserId::ForFolder(const std::string& qorId) {
    if (qorId.empty() || PlainFolderId(qorId)) return qorId;
    CLIB_MD5_CTX context;
    clibMD5Init(&context);
    clibMD5Update(&context, qorId.data(), static_cast<DWORD>(qorId.size()));
    std::array<unsigned char, 16> digest{};
    clibMD5Final(digest.data(), &context);
    std::string hashed = "q";
    for (const unsigned char byte : digest) {
        std::array<char, 3> hex{};
        std::snprintf(hex.data(), hex.size(), "%02x", byte);
        hashed += hex.data();
    }
    // The "q" and the 32 hex digits make 33 characters; cutting to 31 drops the digest's last
    // byte.
    hashed.resize(kMaxLength);
    return hashed;
}

}  // namespace bridge
