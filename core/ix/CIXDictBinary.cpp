// The binary dictionary and the binary mapper (all numbers little-endian; field infos and
// references as their packed records).
#include "foundation/Bytes.h"
#include "ix/CIXDict.h"
#include "ix/ixfunc.h"

#include <algorithm>
#include <cstring>

namespace {

// The upper 12 bits play no part in the layout: 0x0014 selects layout 4.
DWORD FormatVersion(WORD wFormat) { return wFormat & 0x0F; }

// Copies instead of casting, because a record in the byte stream need not be aligned for T. The
// span must hold at least sizeof(T) bytes.
template <class T>
T Record(std::span<const uint8_t> bytes) {
  T value;
  std::memcpy(&value, bytes.data(), sizeof(T));
  return value;
}

}  // namespace

// Writes pieces into the caller's buffer, each tested against its size first; the first
// piece that does not fit stops every later write.
class CIXDict::BinaryWriter {
 public:
  // The buffer is borrowed and must outlive the writer.
  BinaryWriter(BYTE* pBuffer, DWORD dwSize) : m_pBuffer(pBuffer), m_dwSize(dwSize) {}
  bool Put(const void* pData, size_t n) {
    // m_dwPos never passes m_dwSize here, so the subtraction cannot wrap, whereas adding n to the
    // position could. With size 10 and position 8, a 4-byte piece fails, and a 1-byte piece after
    // it is refused too although it would fit.
    if (!m_bOk || n > m_dwSize - m_dwPos) return m_bOk = false;
    if (n > 0) std::memcpy(m_pBuffer + m_dwPos, pData, n);
    m_dwPos += static_cast<DWORD>(n);
    return true;
  }
  bool Word(WORD w) {
    // Bytes are split by hand so the output is little-endian on any host: 0x1234 goes out as 34
    // 12.
    const BYTE bytes[2] = {static_cast<BYTE>(w & 0xFF), static_cast<BYTE>(w >> 8)};
    return Put(bytes, 2);
  }
  bool DWord(DWORD d) {
    const BYTE bytes[4] = {static_cast<BYTE>(d & 0xFF), static_cast<BYTE>((d >> 8) & 0xFF),
                           static_cast<BYTE>((d >> 16) & 0xFF), static_cast<BYTE>(d >> 24)};
    return Put(bytes, 4);
  }
  // Reserves a 2-byte count to be filled in once the records behind it are written.
  bool Reserve(DWORD& dwSlot) {
    // The position is noted before the placeholder moves it on. If the placeholder does not fit,
    // the slot must not be filled.
    dwSlot = m_dwPos;
    return Word(0);
  }
  // Does no bounds check and leaves the position alone, so it may be used just for a slot whose
  // Reserve succeeded.
  void Fill(DWORD dwSlot, WORD w) {
    m_pBuffer[dwSlot] = static_cast<BYTE>(w & 0xFF);
    m_pBuffer[dwSlot + 1] = static_cast<BYTE>(w >> 8);
  }
  bool Ok() const { return m_bOk; }
  DWORD Pos() const { return m_dwPos; }
  // Rest, Room and Advance let a second writer continue in the same buffer, after which this one
  // steps over what was written.
  BYTE* Rest() const { return m_pBuffer + m_dwPos; }
  DWORD Room() const { return m_dwSize - m_dwPos; }
  // Unchecked: n must not exceed Room(), or the subtraction in Put would wrap.
  void Advance(DWORD n) { m_dwPos += n; }

 private:
  BYTE* m_pBuffer;
  DWORD m_dwSize;
  DWORD m_dwPos = 0;
  // Once false it stays false, which lets a caller issue many writes and test Ok() at the end.
  bool m_bOk = true;
};

// Filters and writes in a single pass; the number of records is known only afterwards, hence the
// reserved count slot.
bool CIXDict::ExportFields(BinaryWriter& out, DWORD v) const {
  DWORD countSlot = 0;
  // The size limit keeps the final count within its WORD.
  if (!out.Reserve(countSlot) || m_aFieldInfo.size() >= 0xFFFF) return false;
  std::vector<WORD> written;
  for (const IXFieldInfo& info : m_aFieldInfo) {
    // Works on a copy because the scope and caption may be changed for the output while the
    // dictionary stays as it is.
    IXFieldInfo record = info;
    const WORD id = info.m_wFieldID;  // packed records: copies, never references
    const WORD scope = info.m_wStructID;
    if (v <= 3) {
      // Layout 3 leaves scoped definitions out altogether.
      if (v == 3 && scope != 0) continue;
      if (v < 3 && scope != 0) {
        // Flattened: a scoped definition stands for its id only when the id has no global
        // definition and nothing was written for it yet; it goes out as global.
        if (GetFieldInfo(0, id)) continue;
        // If id 7 is defined for structs 100 and 102 but not globally, the first one in the table
        // goes out as global 7 and the other is skipped.
        if (std::find(written.begin(), written.end(), id) != written.end()) continue;
        record.m_wStructID = 0;
      }
      ConvertDesc(record, true);
    }
    if (!out.Put(&record, sizeof(record))) return false;
    // One id is noted per record written, so the list serves both as the duplicate check and as
    // the final count.
    written.push_back(id);
  }
  out.Fill(countSlot, static_cast<WORD>(written.size()));
  return true;
}

bool CIXDict::ExportStructs(BinaryWriter& out, DWORD v) const {
  // Nothing is filtered here, so the count can be written up front.
  if (m_aStructs.size() >= 0xFFFF || !out.Word(static_cast<WORD>(m_aStructs.size()))) return false;
  for (const StructSlot& slot : m_aStructs) {
    // The field count comes before the struct id; the import reads them in the same order.
    if (!out.Word(slot.info.m_wFieldNum) || !out.Word(slot.info.m_wStructID)) return false;
    for (WORD i = 0; i < slot.info.m_wFieldNum; ++i) {
      const IXFieldRef& ref = slot.refs[i];
      // Layout 4 and up write whole references with their scope. Layout 0 writes the bare id,
      // which is enough because its fields were flattened to global ones.
      if (!(v >= 4 ? out.Put(&ref, sizeof(ref)) : out.Word(ref.m_wFieldID))) return false;
    }
  }
  return true;
}

// Writes format word, fields, structs, version, build, stamp tail, mapper and stamp block, in that
// order. ImportBody reads the same sequence, so a change to one side needs the matching change on
// the other. After a failure the buffer may hold partial output, but *pdwUsed stays 0.
bool CIXDict::ExportToBuf(BYTE* pBuffer, DWORD dwSize, WORD wFormat, DWORD* pdwUsed) const {
  if (pdwUsed) *pdwUsed = 0;
  if (!pBuffer || dwSize == 0) return IXTraceFailure("CIXDict::ExportToBuf:缓冲区参数无效");
  const DWORD v = FormatVersion(wFormat);
  BinaryWriter out(pBuffer, dwSize);
  const char* overflow = "CIXDict::ExportToBuf:缓冲区不足,数据溢出";
  // Layout 0 carries no format word, so its reader has to be told through bLegacy.
  if (v != 0 && !out.Word(wFormat)) return IXTraceFailure("%s", overflow);
  if (!ExportFields(out, v)) return IXTraceFailure("%s", overflow);
  if ((v == 0 || v >= 4) && !ExportStructs(out, v)) return IXTraceFailure("%s", overflow);
  if (!out.Word(m_wVersion) || !out.Word(m_wBuild) || !out.DWord(m_dwStampTail)) return IXTraceFailure("%s", overflow);
  DWORD mapperUsed = 0;
  // A full buffer must fail here: even an empty mapper takes 4 bytes for its two counts, and 16
  // from layout 3 on with the three 32-bit counts added.
  if (!ExportMapperAndGetUsed(out.Room() ? out.Rest() : nullptr, out.Room(), wFormat, &mapperUsed))
    return IXTraceFailure("CIXDict::ExportToBuf:导出字段映射表错误");
  // The mapper was written by a writer of its own over the same memory, so this one has to catch
  // up.
  out.Advance(mapperUsed);
  if (!out.Put(m_abStampBlock, sizeof(m_abStampBlock))) return IXTraceFailure("%s", overflow);
  if (pdwUsed) *pdwUsed = out.Pos();
  return true;
}

// Single writes go unchecked on purpose: the first overflow blocks the later ones, and the Ok()
// test at the end catches it.
bool CIXDict::ExportMapperAndGetUsed(BYTE* pBuffer, DWORD dwSize, WORD wFormat, DWORD* pdwUsed) const {
  if (pdwUsed) *pdwUsed = 0;
  if (!pBuffer || dwSize == 0) return IXTraceFailure("CIXDict::ExportMapperAndGetUsed:缓冲区参数无效");
  BinaryWriter out(pBuffer, dwSize);
  // AddMappedFieldInfo and AddMappedStruct stop at 65535 entries and the binary import reads
  // 16-bit counts, so tables filled by them fit these WORDs.
  out.Word(static_cast<WORD>(m_aMappedFieldInfo.size()));
  for (const IXFieldInfo& info : m_aMappedFieldInfo) {
    IXFieldInfo record = info;
    ConvertDesc(record, true);
    out.Put(&record, sizeof(record));
  }
  out.Word(static_cast<WORD>(m_aMappedStructs.size()));
  for (const MappedSlot& slot : m_aMappedStructs) {
    out.Word(slot.def.info.m_wFieldNum);
    out.Word(slot.def.info.m_wStructID);
    // First all ids, then all positions. Fields 5 and 7 at positions 1 and 0 give the words 2,
    // struct id, 5, 7, 1, 0, which is 12 bytes.
    for (WORD i = 0; i < slot.def.info.m_wFieldNum; ++i) out.Word(slot.def.refs[i].m_wFieldID);
    for (WORD position : slot.positions) out.Word(position);
  }
  // The extensible tables exist from layout 3 on and use 32-bit counts, unlike the sections above.
  if (FormatVersion(wFormat) >= 3) {
    out.DWord(static_cast<DWORD>(m_aExtStructs.size()));
    for (const IXExtStructInfo& ext : m_aExtStructs) out.Put(&ext, sizeof(ext));
    out.DWord(static_cast<DWORD>(m_aExtSequence.size()));
    for (WORD id : m_aExtSequence) out.Word(id);
    out.DWord(static_cast<DWORD>(m_aExtFieldInfo.size()));
    for (const IXFieldInfo& info : m_aExtFieldInfo) out.Put(&info, sizeof(info));
  }
  if (!out.Ok()) return IXTraceFailure("CIXDict::ExportMapperAndGetUsed:缓冲区不足,数据溢出");
  if (pdwUsed) *pdwUsed = out.Pos();
  return true;
}

bool CIXDict::ImportFromBuf(const BYTE* pBuffer, DWORD dwLength, bool bLegacy, DWORD* pdwUsed) {
  m_wFormat = kDefaultFormat;
  m_wVersion = 0;
  m_wBuild = 0;
  m_dwStampTail = 0;
  // Clearing happens before the arguments are checked, so even a call with a null buffer leaves an
  // empty dictionary behind.
  Reset(true);
  std::memset(m_abStampBlock, 0, sizeof(m_abStampBlock));
  if (pdwUsed) *pdwUsed = 0;
  if (!pBuffer || dwLength == 0) return IXTraceFailure("CIXDict::ImportFromBuf:缓冲区参数无效");
  return ImportBody(pBuffer, dwLength, bLegacy, pdwUsed);
}

// Reads the sections in the order ExportToBuf writes them and tests the reader before using the
// bytes it returned. Expects the state cleared by ImportFromBuf.
bool CIXDict::ImportBody(const BYTE* pBuffer, DWORD dwLength, bool bLegacy, DWORD* pdwUsed) {
  const char* shortText = "CIXDict::ImportFromBuf:缓冲区不足";
  platform::ByteReader in(std::span<const uint8_t>(pBuffer, dwLength));
  m_wFormat = 0;
  if (!bLegacy) {
    // One byte cannot hold a format word; it is accepted as an empty dictionary with *pdwUsed
    // still 0.
    if (dwLength == 1) return true;
    m_wFormat = in.u16le();
  }
  // A legacy buffer leaves the format word at 0 and is therefore read as layout 0.
  const DWORD v = FormatVersion(m_wFormat);

  const WORD fieldCount = in.u16le();
  const auto fieldBytes = in.take(static_cast<size_t>(fieldCount) * sizeof(IXFieldInfo));
  if (!in.ok()) return IXTraceFailure("%s", shortText);
  // The records are copied out because their captions are rewritten in place and the input is
  // const.
  std::vector<IXFieldInfo> fields(fieldCount);
  if (fieldCount > 0) std::memcpy(fields.data(), fieldBytes.data(), fieldBytes.size());
  // Conversion comes before registration so that the table holds captions in the local code page.
  for (IXFieldInfo& info : fields) ConvertDesc(info, false);
  // An empty field section is an empty dictionary, not a failure: an empty dictionary
  // must come back from its own export.
  if (fieldCount > 0 && !RegisterFieldInfos(fields.data(), fieldCount, bLegacy))
    return IXTraceFailure("CIXDict::ImportFromBuf:导入字段表失败");

  // Must be the same condition as in ExportToBuf, otherwise the stamp would be read from the wrong
  // place.
  if (v == 0 || v >= 4) {
    const WORD structCount = in.u16le();
    if (!in.ok()) return IXTraceFailure("%s", shortText);
    m_aStructs.reserve(structCount);
    const size_t refSize = v >= 4 ? sizeof(IXFieldRef) : sizeof(WORD);
    for (WORD s = 0; s < structCount; ++s) {
      const WORD count = in.u16le();
      const WORD id = in.u16le();
      // A struct's bytes are checked before its slot is created, so a struct cut short adds no
      // slot.
      const auto refBytes = in.take(static_cast<size_t>(count) * refSize);
      if (!in.ok()) return IXTraceFailure("%s", shortText);
      StructSlot& slot = m_aStructs.emplace_back();
      if (!slot.Assign(id, count)) return IXTraceFailure("CIXDict::ImportFromBuf:内存申请失败");
      for (WORD i = 0; i < count; ++i) {
        const auto one = refBytes.subspan(i * refSize, refSize);
        // Bare ids become references of scope 0, matching the flattened fields of layout 0.
        slot.refs[i] = v >= 4 ? Record<IXFieldRef>(one) : IXFieldRef{0, Record<WORD>(one), 0};
      }
    }
  }

  // The stamp may be cut short by older writers; what is there is taken.
  auto used = [&](size_t n) {
    // Returns true so that a shortened stamp ends the import as a success, with the bytes consumed
    // so far.
    if (pdwUsed) *pdwUsed = static_cast<DWORD>(n);
    return true;
  };
  // Ending early leaves the remaining stamp parts at 0 and skips the mapper, so the mapping switch
  // keeps its value.
  if (in.remaining() < 2) return used(in.position());
  m_wVersion = in.u16le();
  if (in.remaining() < 2) return used(in.position());
  m_wBuild = in.u16le();
  if (in.remaining() < 4) return used(in.position());
  m_dwStampTail = in.u32le();

  DWORD mapperUsed = 0;
  const DWORD pos = static_cast<DWORD>(in.position());
  // A complete stamp makes the mapper section mandatory: with no bytes left, null is passed and
  // the import fails.
  if (!ImportMapperAndGetUsed(pos < dwLength ? pBuffer + pos : nullptr, dwLength - pos, m_wFormat, &mapperUsed))
    return IXTraceFailure("CIXDict::ImportFromBuf:数据映射表导入失败");
  // The mapper import used its own reader, so this one still stands at the start of that section.
  in.skip(mapperUsed);
  // The block is taken whole or not at all; otherwise it keeps the zeros set by ImportFromBuf.
  if (v >= 3 && in.remaining() >= sizeof(m_abStampBlock)) {
    std::memcpy(m_abStampBlock, in.take(sizeof(m_abStampBlock)).data(), sizeof(m_abStampBlock));
  }
  return used(in.position());
}

bool CIXDict::ImportMapperAndGetUsed(const BYTE* pBuffer, DWORD dwLength, WORD wFormat, DWORD* pdwUsed) {
  if (pdwUsed) *pdwUsed = 0;
  if (!pBuffer || dwLength == 0) return IXTraceFailure("CIXDict::ImportMapperAndGetUsed:缓冲区参数无效");
  // Comes after the argument check, so a call without data keeps the present mapper. A failure
  // further down leaves the mapped tables partly filled.
  ResetMapper();
  const char* shortText = "CIXDict::ImportMapperAndGetUsed:缓冲区不足";
  platform::ByteReader in(std::span<const uint8_t>(pBuffer, dwLength));

  const WORD mappedCount = in.u16le();
  const auto mappedBytes = in.take(static_cast<size_t>(mappedCount) * sizeof(IXFieldInfo));
  if (!in.ok()) return IXTraceFailure("%s", shortText);
  for (WORD i = 0; i < mappedCount; ++i) {
    IXFieldInfo info = Record<IXFieldInfo>(mappedBytes.subspan(i * sizeof(IXFieldInfo), sizeof(IXFieldInfo)));
    ConvertDesc(info, false);
    m_aMappedFieldInfo.push_back(info);
  }

  const WORD structCount = in.u16le();
  if (!in.ok()) return IXTraceFailure("%s", shortText);
  for (WORD s = 0; s < structCount; ++s) {
    const WORD count = in.u16le();
    const WORD id = in.u16le();
    const auto ids = in.take(static_cast<size_t>(count) * 2);
    // Ids and positions are parallel arrays of count words each, so entry i of one belongs to
    // entry i of the other.
    const auto positions = in.take(static_cast<size_t>(count) * 2);
    if (!in.ok()) return IXTraceFailure("%s", shortText);
    MappedSlot& slot = m_aMappedStructs.emplace_back();
    if (!slot.def.Assign(id, count)) return IXTraceFailure("CIXDict::ImportMapperAndGetUsed:内存申请失败");
    slot.positions.resize(count);
    for (WORD i = 0; i < count; ++i) {
      // Low byte first: the bytes 34 12 give id 0x1234. The scope is 0 because the mapper stores
      // bare ids.
      slot.def.refs[i] = IXFieldRef{0, static_cast<WORD>(ids[2 * i] | (ids[2 * i + 1] << 8)), 0};
      slot.positions[i] = static_cast<WORD>(positions[2 * i] | (positions[2 * i + 1] << 8));
    }
  }

  if (FormatVersion(wFormat) >= 3) {
    // Counts are 32-bit here: each block is checked against the bytes left before anything
    // is allocated for it.
    const DWORD extCount = in.u32le();
    const auto extBytes = in.take(static_cast<size_t>(extCount) * sizeof(IXExtStructInfo));
    // After a failed read the count is forced to 0, so the following take asks for nothing.
    const DWORD seqCount = in.ok() ? in.u32le() : 0;
    const auto seqBytes = in.take(static_cast<size_t>(seqCount) * 2);
    const DWORD extFieldCount = in.ok() ? in.u32le() : 0;
    const auto extFieldBytes = in.take(static_cast<size_t>(extFieldCount) * sizeof(IXFieldInfo));
    // One test covers all three blocks and comes before the first resize, so short input leaves
    // the earlier extensible tables as they were.
    if (!in.ok()) return IXTraceFailure("%s", shortText);
    // These tables are replaced here and not by ResetMapper, so a mapper in a layout below 3 keeps
    // the ones already loaded.
    m_aExtStructs.resize(extCount);
    if (extCount > 0) std::memcpy(m_aExtStructs.data(), extBytes.data(), extBytes.size());
    m_aExtSequence.resize(seqCount);
    for (DWORD i = 0; i < seqCount; ++i) {
      m_aExtSequence[i] = static_cast<WORD>(seqBytes[2 * i] | (seqBytes[2 * i + 1] << 8));
    }
    m_aExtFieldInfo.resize(extFieldCount);
    if (extFieldCount > 0) std::memcpy(m_aExtFieldInfo.data(), extFieldBytes.data(), extFieldBytes.size());
    for (IXFieldInfo& info : m_aExtFieldInfo) ConvertDesc(info, false);
  }
  if (pdwUsed) *pdwUsed = static_cast<DWORD>(in.position());
  // Switched on last, so a failed import does not turn mapping on; a successful one does, even for
  // an empty mapper.
  m_bMapping = 1;
  return true;
}
