#include "crypto/TPKI.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "clib/ClibTextCodec.h"
#include "clib/ClibVerify.h"
#include "crypto/EccScheme.h"
#include "crypto/PkRecords.h"
#include "crypto/RsaKeyType.h"
#include "crypto/RsaSmall.h"
#include "crypto/Sm2Engine.h"
#include "crypto/THashRender.h"
#include "foundation/Secret.h"

namespace {

struct SizeList {
  const int* sizes;
  int count;
  int defaultIndex;
};

const int kType0Sizes[] = {128, 256, 512, 768, 1024};
const int kType1Sizes[] = {128, 256, 512, 768, 1024, 2048, 4096};
const int kEccSizes[] = {192, 224, 256, 384, 521};
const int kSm2Sizes[] = {192, 193, 256, 256, 257};

SizeList ListOf(unsigned type) {
  switch (type) {
  case 1: return {kType1Sizes, 7, 4};
  case 2:
  case 4: return {kEccSizes, 5, 1};
  case 3: return {kSm2Sizes, 5, 2};
  default: return {kType0Sizes, 5, 2};
  }
}

bool IndexValid(const SizeList& l, int index) { return index >= 0 && index < l.count; }

using Engine = int (*)(uint8_t*, int*, const uint8_t*, int, const uint8_t*, int);

// The largest record a key of this record's size index can have; -1 for a bad index.
int RecordLimit(unsigned type, const uint8_t* record, bool isPublic) {
  int index = type == 1 ? record[0] : record[0] & 0x7F;
  if (!IndexValid(ListOf(type), index)) return -1;
  return TPKI::KeyBufferSize(type, index, isPublic ? 1 : 0);
}

int RunEngine(unsigned type, uint8_t* buffer, int length, int capacity, const uint8_t* record, bool isPublic,
              Engine engine) {
  int s = TPKI::CipherBufferSize(type, record, 0, length);
  if (s <= 0) return -1;
  int limit = RecordLimit(type, record, isPublic);
  if (limit < 0) return -1;
  std::vector<uint8_t> scratch(static_cast<size_t>(s), 0);
  int outLen = s;
  int result = -1;
  if (engine(scratch.data(), &outLen, buffer, length, record, limit) == 0 && outLen <= capacity && outLen >= 0) {
    if (outLen > 0) std::memcpy(buffer, scratch.data(), static_cast<size_t>(outLen));
    result = outLen;
  }
  platform::secureWipe(scratch.data(), scratch.size());
  return result;
}

int Type0Modulus(const uint8_t* record) {
  uint32_t bits = RsaRecordBits(record);
  // A bits field past the record's 128-byte modulus is forged.
  if (bits > static_cast<uint32_t>(kRsaSmallMaxBits)) return 0;
  return static_cast<int>((bits + 7) / 8);
}

// Runs the `total` bytes of `buffer` block by block (m bytes each) through the raw key and
// copies the first `keep` bytes of the result back; the buffer is untouched when a block fails.
bool Type0Blocks(uint8_t* buffer, int total, int keep, int m, const uint8_t* record, bool isPrivate) {
  std::vector<uint8_t> scratch(static_cast<size_t>(total), 0);
  bool ok = true;
  for (int o = 0; ok && o < total; o += m) {
    int outLen = 0;
    int rc = isPrivate ? RsaPrivateBlock(scratch.data() + o, &outLen, buffer + o, m,
                                         reinterpret_cast<const RsaPrivateKeyRecord*>(record))
                       : RsaPublicBlock(scratch.data() + o, &outLen, buffer + o, m,
                                        reinterpret_cast<const RsaPublicKeyRecord*>(record));
    ok = rc == 0;
  }
  if (ok) std::memcpy(buffer, scratch.data(), static_cast<size_t>(keep));
  platform::secureWipe(scratch.data(), scratch.size());
  return ok;
}

int Type0Encipher(uint8_t* buffer, int length, int capacity, const uint8_t* record, bool isPrivate) {
  int m = Type0Modulus(record);
  if (m == 0) return -1;
  int blocks = (length + m - 1) / m;
  int total = blocks * m;
  if (capacity < total + 4 || total + 4 < 0) return -1;
  // A block not below the modulus cannot be enciphered; reporting success would hand
  // the peer zeros in place of the data.
  if (!Type0Blocks(buffer, total, total, m, record, isPrivate)) return -1;
  uint32_t n = static_cast<uint32_t>(length);
  for (int i = 0; i < 4; ++i) buffer[total + i] = static_cast<uint8_t>(n >> (8 * i));
  return total + 4;
}

int Type0Decipher(uint8_t* buffer, int length, int capacity, const uint8_t* record, bool isPrivate) {
  int m = Type0Modulus(record);
  if (m == 0 || length < 4) return -1;
  int s = length - 4;
  if (s % m != 0) return -1;
  int32_t n = static_cast<int32_t>(RsaRecordBits(buffer + s));
  if (n < 0 || n > capacity || n > length) return -1;
  if ((n + m - 1) / m * m != s) return -1;
  if (s == 0) return n;
  if (!Type0Blocks(buffer, s, n, m, record, isPrivate)) return -1;
  return n;
}

// One of the four raw key operations: which key half it uses, which way type 0 runs, and
// the engine for each of the other key types.
struct KeyOp {
  bool isPublic;
  bool encipher;
  Engine rsa;
  Engine sm2;
  Engine ecc;
};

int RunKeyOp(const KeyOp& op, unsigned type, uint8_t* buffer, int length, int capacity, const uint8_t* record) {
  if (length <= 0 || type > 4 || !buffer || !record) return -1;
  switch (type) {
  case 0:
    return op.encipher ? Type0Encipher(buffer, length, capacity, record, !op.isPublic)
                       : Type0Decipher(buffer, length, capacity, record, !op.isPublic);
  case 1: return RunEngine(type, buffer, length, capacity, record, op.isPublic, op.rsa);
  case 3: return RunEngine(type, buffer, length, capacity, record, op.isPublic, op.sm2);
  default: return RunEngine(type, buffer, length, capacity, record, op.isPublic, op.ecc);
  }
}

// A missing key record is a caller's fault: reported, never dereferenced.
bool RecordGiven(const uint8_t* record, const char* what) {
  if (!record) clibVerifyFailed("", 0, what);
  return record != nullptr;
}

// The message text the digest signatures encipher.
bool MessageText(const uint8_t* data, int length, int hashId, bool hex, std::vector<uint8_t>* text) {
  auto toHex = [&](const uint8_t* p, int n) {
    text->resize(2 * static_cast<size_t>(n) + 1);
    clibBinToHex(p, n, reinterpret_cast<char*>(text->data()), 2 * n + 1);
    text->pop_back();  // the terminator
  };
  if (length < 0 || (length && !data)) return false;
  if (hashId != -1) {
    THashRender HashRender;
    if (!HashRender.Create(hashId)) return false;
    uint8_t acHashData[512];
    if (!(HashRender.DigestSize() * 2 + 1 < static_cast<int>(sizeof acHashData))) {
      clibVerifyFailed("", 0, "HashRender.DigestSize()*2+1<size_of(acHashData)");
      return false;
    }
    HashRender.Update(data, static_cast<unsigned>(length));
    HashRender.Final(acHashData);
    toHex(acHashData, HashRender.DigestSize());
    return true;
  }
  if (hex && length > 0) {
    toHex(data, length);
    return true;
  }
  text->assign(data, data + length);
  return true;
}

using Cipher = int (*)(unsigned, uint8_t*, int, int, const uint8_t*);

int Produce(const uint8_t* data, int length, uint8_t* out, int capacity, unsigned type, const uint8_t* record,
            int hashId, bool hex, Cipher cipher) {
  std::vector<uint8_t> text;
  if (!MessageText(data, length, hashId, hex, &text)) return 0;
  int n = static_cast<int>(text.size());
  if (!out || capacity == 0) return 0;
  int need = TPKI::CipherBufferSize(type, record, 0, n);
  if (need < 0 || capacity < need) return 0;
  if (n) std::memcpy(out, text.data(), text.size());
  return cipher(type, out, n, capacity, record);
}

bool Check(const uint8_t* data, int length, const uint8_t* sig, int sigLength, unsigned type, const uint8_t* record,
           int hashId, bool hex, Cipher cipher) {
  std::vector<uint8_t> text;
  if (!MessageText(data, length, hashId, hex, &text)) return false;
  if (!sig || sigLength <= 0) return false;
  int size = TPKI::CipherBufferSize(type, record, 0, sigLength);
  if (size < sigLength) return false;
  std::vector<uint8_t> lpFinal(static_cast<size_t>(size), 0);
  std::memcpy(lpFinal.data(), sig, static_cast<size_t>(sigLength));
  int n = cipher(type, lpFinal.data(), sigLength, size, record);
  return n == static_cast<int>(text.size()) && (n == 0 || std::memcmp(lpFinal.data(), text.data(), text.size()) == 0);
}

struct CachedPair {
  int32_t type;
  int32_t sizeIndex;
  uint8_t pub[TPKI::kPublicBufferSize];
  uint8_t priv[TPKI::kPrivateBufferSize];
};

struct PairCache {
  std::mutex lock;
  std::vector<CachedPair> entries;
  static constexpr size_t kMax = 128;
};

// The cached pair of this type and size; the caller holds the cache's lock.
CachedPair* FindPair(PairCache& cache, unsigned type, int sizeIndex) {
  for (CachedPair& e : cache.entries)
    if (e.type == static_cast<int32_t>(type) && e.sizeIndex == sizeIndex) return &e;
  return nullptr;
}

PairCache& Cache() {
  static PairCache* cache = new PairCache;  // lives to the end of the process
  return *cache;
}

}  // namespace

int TPKI::KeyBitsFor(unsigned type, int sizeIndex) {
  SizeList l = ListOf(type);
  return IndexValid(l, sizeIndex) ? l.sizes[sizeIndex] : l.sizes[l.defaultIndex];
}

int TPKI::NormalizeKeyBits(unsigned type, int bits, int* sizeIndex) {
  SizeList l = ListOf(type);
  for (int i = 0; i < l.count; ++i)
    if (l.sizes[i] == bits) {
      if (sizeIndex) *sizeIndex = i;
      return bits;
    }
  if (sizeIndex) *sizeIndex = l.defaultIndex;
  return l.sizes[l.defaultIndex];
}

int TPKI::SizeIndexOf(unsigned type, int value) {
  SizeList l = ListOf(type);
  for (int i = 0; i < l.count; ++i)
    if (l.sizes[i] == value) return i;
  return IndexValid(l, value) ? value : -1;
}

int TPKI::KeyBufferSize(unsigned type, int sizeIndex, uint8_t isPublic) {
  int bits = KeyBitsFor(type, sizeIndex);
  int priv = 0, pub = 0;
  switch (type) {
  case 1: RsaKeyBufferSizes(bits, &priv, &pub); break;
  case 2:
  case 4: EccKeyBufferSizes(bits, &priv, &pub); break;
  case 3: Sm2KeyBufferSizes(IndexValid(ListOf(3), sizeIndex) ? sizeIndex : ListOf(3).defaultIndex, &priv, &pub); break;
  default: priv = static_cast<int>(sizeof(RsaPrivateKeyRecord)); pub = static_cast<int>(sizeof(RsaPublicKeyRecord));
  }
  return isPublic ? pub : priv;
}

int TPKI::RsaModulusBytes(const uint8_t* record) {
  return record ? static_cast<int>((RsaRecordBits(record) + 7) / 8) : 0;
}

int TPKI::CipherBufferSize(unsigned type, const uint8_t* record, int /*direction*/, int length) {
  if (!record || type > 4 || length < 0) return -1;
  int size = 0;
  switch (type) {
  case 0: {
    int m = Type0Modulus(record);
    if (m == 0) return -1;
    return (length + m - 1) / m * m + 4;
  }
  case 1: return RsaOutputSize(record, &size, length) ? -1 : size;
  case 3: return Sm2OutputSize(record, &size, length) ? -1 : size;
  default: return EccCipherSize(record, &size, length) ? -1 : size;
  }
}

int TPKI::GenerateKeyPair(uint8_t* publicRecord, uint8_t* privateRecord, unsigned type, int sizeIndex,
                          int generatorFlag, int exponentFlag) {
  if (!publicRecord || !privateRecord) return 1;
  int bits = KeyBitsFor(type, sizeIndex);
  switch (type) {
  case 1: return RsaGenerateKeyRecords(bits, 0, publicRecord, privateRecord);
  case 2:
  case 4: return EccGenerateKeyPair(bits, 0, publicRecord, privateRecord);
  case 3: return Sm2GenerateKeyRecords(sizeIndex, publicRecord, privateRecord);
  default: {
    auto* pub = reinterpret_cast<RsaPublicKeyRecord*>(publicRecord);
    auto* priv = reinterpret_cast<RsaPrivateKeyRecord*>(privateRecord);
    return generatorFlag ? RsaGenerateStrongKeys(bits, exponentFlag, pub, priv)
                         : RsaGenerateKeys(bits, exponentFlag, pub, priv);
  }
  }
}

int TPKI::GenerateKeyPairForBits(uint8_t* publicRecord, uint8_t* privateRecord, unsigned type, int bits,
                                 int exponentFlag) {
  int index = 0;
  NormalizeKeyBits(type, bits, &index);
  return GenerateKeyPair(publicRecord, privateRecord, type, index, 0, exponentFlag);
}

int TPKI::GenerateStrongKeyPairForBits(uint8_t* publicRecord, uint8_t* privateRecord, unsigned type, int bits,
                                       int exponentFlag) {
  int index = 0;
  NormalizeKeyBits(type, bits, &index);
  return GenerateKeyPair(publicRecord, privateRecord, type, index, 1, exponentFlag);
}

int TPKI::PublicEncrypt(unsigned type, uint8_t* buffer, int length, int capacity, const uint8_t* publicRecord) {
  static constexpr KeyOp kOp{true, true, RsaEncryptBlocks, Sm2EncryptRecord, EccPublicEncrypt};
  return RunKeyOp(kOp, type, buffer, length, capacity, publicRecord);
}

int TPKI::PrivateDecrypt(unsigned type, uint8_t* buffer, int length, int capacity, const uint8_t* privateRecord) {
  static constexpr KeyOp kOp{false, false, RsaDecryptBlocks, Sm2DecryptRecord, EccPrivateDecrypt};
  return RunKeyOp(kOp, type, buffer, length, capacity, privateRecord);
}

int TPKI::PrivateEncrypt(unsigned type, uint8_t* buffer, int length, int capacity, const uint8_t* privateRecord) {
  static constexpr KeyOp kOp{false, true, RsaSignBlocks, Sm2SignBlocks, EccSign};
  return RunKeyOp(kOp, type, buffer, length, capacity, privateRecord);
}

int TPKI::PublicDecrypt(unsigned type, uint8_t* buffer, int length, int capacity, const uint8_t* publicRecord) {
  static constexpr KeyOp kOp{true, false, RsaRecoverBlocks, Sm2VerifyBlocks, EccVerify};
  return RunKeyOp(kOp, type, buffer, length, capacity, publicRecord);
}

bool TPKI::CheckKeyPair(unsigned type, const uint8_t* publicRecord, const uint8_t* privateRecord) {
  if (!publicRecord || !privateRecord) return false;
  static const char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  uint8_t sample[128];
  RsaRandomBytes(sample, sizeof sample, false);
  for (uint8_t& c : sample) c = static_cast<uint8_t>(kAlphabet[c % 62]);
  std::vector<uint8_t> work(1024, 0);
  std::memcpy(work.data(), sample, sizeof sample);
  int n = PublicEncrypt(type, work.data(), 128, 1024, publicRecord);
  if (n <= 0) return false;
  n = PrivateDecrypt(type, work.data(), n, 1024, privateRecord);
  if (n != 128 || std::memcmp(work.data(), sample, 128) != 0) return false;
  n = PrivateEncrypt(type, work.data(), 128, 1024, privateRecord);
  if (n <= 0) return false;
  n = PublicDecrypt(type, work.data(), n, 1024, publicRecord);
  return n == 128 && std::memcmp(work.data(), sample, 128) == 0;
}

int TPKI::PrivateSign(const uint8_t* data, int length, uint8_t* out, int capacity, unsigned type,
                      const uint8_t* privateRecord, int hashId, bool hex) {
  if (!RecordGiven(privateRecord, "pPriKey!=NULL")) return 0;
  return Produce(data, length, out, capacity, type, privateRecord, hashId, hex, PrivateEncrypt);
}

bool TPKI::PublicVerify(const uint8_t* data, int length, const uint8_t* signature, int signatureLength, unsigned type,
                        const uint8_t* publicRecord, int hashId, bool hex) {
  if (!RecordGiven(publicRecord, "pPubKey!=NULL")) return false;
  return Check(data, length, signature, signatureLength, type, publicRecord, hashId, hex, PublicDecrypt);
}

int TPKI::PublicSeal(const uint8_t* data, int length, uint8_t* out, int capacity, unsigned type,
                     const uint8_t* publicRecord, int hashId, bool hex) {
  if (!RecordGiven(publicRecord, "pPubKey!=NULL")) return 0;
  return Produce(data, length, out, capacity, type, publicRecord, hashId, hex, PublicEncrypt);
}

bool TPKI::PrivateVerify(const uint8_t* data, int length, const uint8_t* sealed, int sealedLength, unsigned type,
                         const uint8_t* privateRecord, int hashId, bool hex) {
  if (!RecordGiven(privateRecord, "pPriKey!=NULL")) return false;
  return Check(data, length, sealed, sealedLength, type, privateRecord, hashId, hex, PrivateDecrypt);
}

bool TPKI::SealOwnPublicKey(unsigned type, int sizeIndex, const uint8_t* peerPublicRecord, uint8_t* out, int capacity,
                            int hashId, uint8_t* ownPublic, uint8_t* ownPrivate, int* outLength) {
  if (!peerPublicRecord || !out || !ownPublic || !ownPrivate) return false;
  PairCache& cache = Cache();
  bool hit = false;
  {
    std::lock_guard<std::mutex> guard(cache.lock);
    if (const CachedPair* e = FindPair(cache, type, sizeIndex)) {
      std::memcpy(ownPublic, e->pub, sizeof e->pub);
      std::memcpy(ownPrivate, e->priv, sizeof e->priv);
      hit = true;
    }
  }
  if (!hit) {
    if (GenerateKeyPair(ownPublic, ownPrivate, type, sizeIndex, 0, 0) != 0) return false;
    std::lock_guard<std::mutex> guard(cache.lock);
    CachedPair* slot = FindPair(cache, type, sizeIndex);
    if (!slot && cache.entries.size() < PairCache::kMax) {
      cache.entries.emplace_back();
      slot = &cache.entries.back();
      slot->type = static_cast<int32_t>(type);
      slot->sizeIndex = sizeIndex;
    }
    if (slot) {
      std::memcpy(slot->pub, ownPublic, sizeof slot->pub);
      std::memcpy(slot->priv, ownPrivate, sizeof slot->priv);
    }
  }
  int len =
      PublicSeal(ownPublic, KeyBufferSize(type, sizeIndex, 1), out, capacity, type, peerPublicRecord, hashId, true);
  if (outLength) *outLength = len;
  return true;
}
