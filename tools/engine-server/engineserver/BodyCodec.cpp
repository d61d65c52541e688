/*
 * Turns a message body into its wire form and back, working in place. pack and unpack are the two
 * ways in, and both hand the cipher work to run. The clear length is not stored in the body, so
 * whoever calls unpack must supply it. When either returns false the body may already have been
 * changed, so a caller that still needs the bytes must keep a copy.
 */
#include "engineserver/BodyCodec.h"

#include "clib/CDesContext.h"
#include "crypto/CBlowfishContext.h"
#include "net/CSkepCliModel.h"

#include <zlib.h>

namespace engineserver {

namespace {

constexpr std::size_t kBlowfishUnit = 8;
constexpr std::size_t kTripleDesUnit = 48;
// The largest length a 16-bit field can state. unpack allocates clearLength bytes, so this also
// bounds that buffer.
constexpr std::size_t kMaxClear = 0xFFFF;

unsigned char* bytes(std::string* s) { return reinterpret_cast<unsigned char*>(s->data()); }

}  // namespace

BodyCodec::BodyCodec() { setBlowfishText(CSkepCliModel::kDefaultExchangeKeyText); }

void BodyCodec::setBlowfishText(const std::string& text) {
    // Builds new tables instead of rekeying the old ones, because copies of the codec may still be
    // using those.
    blowfish_ = std::make_shared<const CBlowfishContext>(reinterpret_cast<const unsigned char*>(text.data()),
                                                         static_cast<int>(text.size()));
}

bool BodyCodec::pack(std::string* body, bool compress, int cipher) const {
    if (compress) {
        // compressBound gives the worst case, so the output fits even when the data does not
        // shrink; packed then becomes the real size.
        uLongf packed = compressBound(static_cast<uLong>(body->size()));
        std::string out(packed, '\0');
        if (::compress(bytes(&out), &packed, reinterpret_cast<const Bytef*>(body->data()),
                       static_cast<uLong>(body->size())) != Z_OK) {
            return false;
        }
        out.resize(packed);
        *body = std::move(out);
    }
    return encipher(body, cipher);
}

bool BodyCodec::unpack(std::string* body, int compressMode, int cipher, std::size_t clearLength) const {
    if (clearLength > kMaxClear || !decipher(body, cipher)) return false;
    if (compressMode == kNone) {
        // With Blowfish 13 clear bytes arrive as 16 and are cut back to 13; a body shorter than
        // the stated length cannot be right.
        if (body->size() < clearLength) return false;
        body->resize(clearLength);  // cipher filler goes
        return true;
    }
    if (compressMode != kZlib) return false;
    // The buffer has exactly the stated size: a stream that holds more makes uncompress2 fail, and
    // one that holds less is caught by the size comparison.
    std::string clear(clearLength, '\0');
    uLongf clearSize = static_cast<uLongf>(clearLength);
    uLong sourceSize = static_cast<uLong>(body->size());
    // uncompress2 stops at the end of the stream, so cipher filler after it does no harm.
    if (uncompress2(bytes(&clear), &clearSize, reinterpret_cast<const Bytef*>(body->data()), &sourceSize) != Z_OK ||
        clearSize != clearLength) {
        return false;
    }
    *body = std::move(clear);
    return true;
}

bool BodyCodec::encipher(std::string* body, int cipher) const {
    if (cipher == kNone) return true;
    // An unknown cipher takes the triple-DES unit here and is then refused by run.
    const std::size_t unit = cipher == kBlowfish ? kBlowfishUnit : kTripleDesUnit;
    // Rounds up to whole units: 13 bytes become (13 + 7) / 8 * 8 = 16, while 16 stay 16 and an
    // empty body stays empty.
    body->resize((body->size() + unit - 1) / unit * unit, '\0');
    return run(body, cipher, true);
}

bool BodyCodec::decipher(std::string* body, int cipher) const { return cipher == kNone || run(body, cipher, false); }

bool BodyCodec::run(std::string* body, int cipher, bool encrypt) const {
    const int length = static_cast<int>(body->size());
    if (cipher == kBlowfish) {
        return encrypt ? blowfish_->EncryptBuffer(bytes(body), length) : blowfish_->DecryptBuffer(bytes(body), length);
    }
    if (cipher != kTripleDes) return false;
    CDesContext des(tripleDesKey_.c_str(), 3);
    return encrypt ? des.Encrypt(bytes(body), length) : des.Decrypt(bytes(body), length);
}

}  // namespace engineserver
