#pragma once
// The server side of the engine's body packing: zlib compression and the Blowfish and
// triple-DES ciphers of the project's own crypto library, in the order the engine uses
// (compress, then encipher; decipher, then inflate). Enciphered bodies are padded with zero
// bytes to the cipher's unit: 8 bytes for Blowfish, 48 for triple DES (the unit the engine
// deciphers in). The Blowfish text is a setting whose default is the engine's own; the
// triple-DES key text is a setting with no default key. The Blowfish tables are keyed once per
// text and shared, read-only, by copies of the codec, so a body does not pay the key schedule.

#include <memory>
#include <string>

class CBlowfishContext;

namespace engineserver {

class BodyCodec {
public:
    static constexpr int kNone = 0;
    static constexpr int kZlib = 3;
    static constexpr int kBlowfish = 2;
    static constexpr int kTripleDes = 3;

    BodyCodec();

    void setBlowfishText(const std::string& text);
    void setTripleDesKey(const std::string& key) { tripleDesKey_ = key; }

    // Packs a clear body in place; false for an unknown cipher or a failed step.
    bool pack(std::string* body, bool compress, int cipher) const;
    // Unpacks a body sent with the compression mode and cipher; the clear body is
    // clearLength bytes long. False when the body does not unpack to that length.
    bool unpack(std::string* body, int compressMode, int cipher, std::size_t clearLength) const;

private:
    bool encipher(std::string* body, int cipher) const;
    bool decipher(std::string* body, int cipher) const;
    bool run(std::string* body, int cipher, bool encrypt) const;

    std::shared_ptr<const CBlowfishContext> blowfish_;
    std::string tripleDesKey_;
};

}  // namespace engineserver
