// Arbitrary bytes as an archive of the archive cache: opened once, then every record type
// decoded under the root key of the archive that stores it (records/CacheArchiveNames.h).
#include "records/CacheArchiveNames.h"
#include "records/DataLitj.h"
#include "records/GdInfo.h"
#include "records/GpdmlInfo.h"
#include "records/HqParamInfo.h"
#include "records/HttpProxyInfo.h"
#include "records/JjInfo.h"
#include "records/JyParamInfo.h"
#include "records/LoginInfo.h"
#include "records/RecordArchive.h"
#include "records/ScInfo.h"
#include "records/StyleParams.h"
#include "records/TradeSiteInfo.h"
#include "records/VersionParam.h"
#include "records/YhxxInfo.h"
#include "records/ZxLinkInfo.h"
#include "records/gridCellInfoForCache.h"

#include <cstddef>
#include <cstdint>
#include <span>

// The decoded records are thrown away: a run checks only that decoding arbitrary bytes ends
// without a crash or a sanitizer report.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace etrade;
    using namespace etrade::cachearchive;
    // The span only refers to the fuzzer's buffer, which lives until this function returns. The
    // one opened archive then serves all the decodes below.
    const auto coder = platform::KeyedUnarchiver::open(std::span<const std::uint8_t>(data, size));
    // Bytes that do not open as an archive are an ordinary outcome, and the decodes below need a
    // coder to dereference.
    if (!coder) return 0;
    (void)decodeRecord<LoginInfo>(*coder, kLoginRoot);
    (void)decodeRecord<MultizhLogininfo>(*coder, kMultiloginRoot);
    (void)decodeRecord<ScInfo>(*coder, kScInfoRoot);
    // Three roots store the same record type, so each is decoded on its own.
    for (const char* root : {kJySiteRoot, kXyJySiteRoot, kHqSiteRoot}) (void)decodeRecord<TradeSiteInfo>(*coder, root);
    (void)decodeRecord<HqParamInfo>(*coder, kHqParamRoot);
    (void)decodeRecord<DataLitj>(*coder, kLltjRoot);
    (void)decodeRecord<ZxLinkInfo>(*coder, kZxLinkRoot);
    (void)decodeRecord<GpdmlInfo>(*coder, kGpdmlRoot);
    (void)decodeRecord<VersionParam>(*coder, kVersionRoot);
    (void)decodeRecord<StyleParams>(*coder, kStyleRoot);
    (void)decodeRecord<gridCellInfoForCache>(*coder, kGridCellRoot);
    (void)decodeRecord<HttpProxyInfo>(*coder, kHttpProxyRoot);
    (void)decodeRecord<GdInfo>(*coder, kGddmRoot);
    (void)decodeRecord<YhxxInfo>(*coder, kYhxxRoot);
    // Here too one record type is stored under two roots.
    for (const char* root : {kJjxxRoot, kLcxxRoot}) (void)decodeRecord<JjInfo>(*coder, root);
    (void)decodeRecord<JyParamInfo>(*coder, kJyParamRoot);
    // Zero leaves libFuzzer free to keep the input in its corpus.
    return 0;
}
