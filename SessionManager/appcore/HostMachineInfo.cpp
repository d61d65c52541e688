/*
 * Collects the phone number, the broker short name, the build's version and date and the flags
 * into one request, passes it to the builder, and puts the internet address into the text that
 * comes back.
 */
#include "appcore/HostMachineInfo.h"

#include "foundation/PropertyList.h"

#if !defined(ETRADE_BUNDLE_VERSION) || !defined(ETRADE_BUILD_DATE)
#error "ETRADE_BUNDLE_VERSION and ETRADE_BUILD_DATE come from the build configuration"
#endif

namespace {

constexpr const char* kIpPlaceholder = "***wwipreplaceflag****";

std::string BrokerShortName(const std::string& homePath) {
  // The path is joined without a separator, so homePath must end in "/". A file that cannot be
  // read and a missing key both give an empty name.
  const std::optional<platform::PlistValue> settings =
      platform::PropertyList::readFile(homePath + "user/customsetting.plist");
  const platform::PlistValue* pValue = settings ? settings->find("QSJC") : nullptr;
  return pValue ? pValue->toText() : std::string();
}

}  // namespace

std::string BundleShortVersion() { return ETRADE_BUNDLE_VERSION; }

std::string BundleBuildDate() { return ETRADE_BUILD_DATE; }

std::string BuildHostMachineInfo(const std::string& homePath, const std::string& phone, int nFlags,
                                 const std::string& internetIp, const MachineInfoBuilder& builder) {
  // Calling an empty std::function would throw, so no builder means an empty text.
  if (!builder) return std::string();
  MachineInfoRequest request;
  request.phone = phone;
  request.brokerShortName = BrokerShortName(homePath);
  request.version = BundleShortVersion();
  request.buildDate = BundleBuildDate();
  request.nFlags = nFlags;
  std::string text = builder(request);
  const std::string placeholder = kIpPlaceholder;
  // The search goes on behind the inserted address, so inserted text is never scanned again and
  // the loop ends; an empty address just removes the placeholder.
  for (size_t nPos = text.find(placeholder); nPos != std::string::npos;
       nPos = text.find(placeholder, nPos + internetIp.size()))
    text.replace(nPos, placeholder.size(), internetIp);
  return text;
}
