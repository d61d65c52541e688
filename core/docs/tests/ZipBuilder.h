/*
 * Build turns the entries into local headers with their data and a central directory, held in two
 * strings, then joins prefix, local part, directory and end record. Header writes both kinds of
 * record from the same ZipEntrySpec, so they agree except where a knob makes them differ. Put16
 * and Put32 write little-endian numbers, as the zip format demands. The public fields are set
 * first; Build changes none of them and can be called again.
 */
#pragma once
// Builds small zip archives in memory for the reader's tests, with knobs to damage them.

#include <zlib.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct ZipEntrySpec {
  ZipEntrySpec(std::string n, std::string d, int m) : name(std::move(n)), data(std::move(d)), method(m) {}

  std::string name;
  std::string data;
  int method;  // 0 stored, 8 deflated, anything else written as is
  uint16_t flags = 0;
  bool badCentralCrc = false;  // the CRC in both headers is wrong
  bool localCrcDiffers = false;
  std::string localExtra;
  std::string comment;
  // Must not be larger than the compressed data, since it is subtracted from that size.
  int truncateCompressed = 0;  // bytes cut from the end of the compressed data
  bool corruptStream = false;  // the deflate stream's bytes replaced by garbage
};

class ZipBuilder {
 public:
  std::vector<ZipEntrySpec> entries;
  std::string comment;
  std::string prefix;  // bytes in front of the archive (offsets not adjusted)
  uint16_t diskNumber = 0;
  // The end record's total count becomes one more than its count for this disk.
  bool totalDiffers = false;

  std::string Build() const {
    std::string local, central;
    for (const ZipEntrySpec& e : entries) {
      std::string payload = e.method == 8 ? Deflate(e.data) : e.data;
      // Zip checksums cover the uncompressed data, so this is taken from e.data and not from the
      // payload.
      uint32_t crc = static_cast<uint32_t>(
          crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
      // Changed before either header is written, so both headers agree with each other but not
      // with the data. localCrcDiffers instead leaves the central value right.
      if (e.badCentralCrc) crc ^= 0x5A5A5A5Au;
      // Taken before this entry is appended, so it is where the entry's local header will start.
      uint32_t offset = static_cast<uint32_t>(local.size());
      // The bytes run 0xFF, 0xFE and so on downwards; the length stays the same.
      if (e.corruptStream)
        for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(0xFF - i);
      if (e.truncateCompressed) payload.resize(payload.size() - static_cast<size_t>(e.truncateCompressed));
      // Measured after the cut, so the headers match the shortened payload, while the uncompressed
      // size still tells the full length.
      uint32_t csize = static_cast<uint32_t>(payload.size());
      Header(local, 0x04034B50, false, e, e.localCrcDiffers ? crc + 1 : crc, csize, 0);
      local += e.name + e.localExtra + payload;
      Header(central, 0x02014B50, true, e, crc, csize, offset);
      central += e.name + e.comment;
    }
    // Offsets count from the start of the local part: with a 10-byte prefix the first entry still
    // says 0 but lies at byte 10.
    std::string out = prefix + local + central;
    uint16_t count = static_cast<uint16_t>(entries.size());
    Put32(out, 0x06054B50);
    Put16(out, diskNumber);
    Put16(out, 0);
    Put16(out, count);
    Put16(out, totalDiffers ? count + 1 : count);
    Put32(out, static_cast<uint32_t>(central.size()));
    Put32(out, static_cast<uint32_t>(local.size()));
    Put16(out, static_cast<uint16_t>(comment.size()));
    return out + comment;
  }

  static std::string Deflate(const std::string& data) {
    z_stream zs{};
    // Negative window bits give a raw deflate stream without zlib header and trailer, which is
    // what zip entries hold.
    deflateInit2(&zs, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound leaves room for the whole result, so a single call with Z_FINISH completes the
    // stream.
    std::string out(deflateBound(&zs, static_cast<uLong>(data.size())) + 16, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
  }

 private:
  static void Put16(std::string& s, uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
  }
  static void Put32(std::string& s, uint32_t v) {
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
  }
  static void Header(std::string& s, uint32_t sig, bool central, const ZipEntrySpec& e, uint32_t crc, uint32_t csize,
                     uint32_t offset) {
    Put32(s, sig);
    // The central record has one more version field in front, so 20 is written twice there.
    if (central) Put16(s, 20);
    Put16(s, 20);
    Put16(s, e.flags);
    Put16(s, static_cast<uint32_t>(e.method));
    Put32(s, 0x58A16000u);  // 2024-05-01 12:00:00
    Put32(s, crc);
    Put32(s, csize);
    Put32(s, static_cast<uint32_t>(e.data.size()));
    Put16(s, static_cast<uint32_t>(e.name.size()));
    // The extra field is added to the local header only, so the central record must give length 0.
    Put16(s, static_cast<uint32_t>(central ? 0 : e.localExtra.size()));
    if (!central) return;
    Put16(s, static_cast<uint32_t>(e.comment.size()));
    Put16(s, 0);
    Put16(s, 0);
    Put32(s, 0);
    Put32(s, offset);
  }
};
