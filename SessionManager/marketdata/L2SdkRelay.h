#pragma once
// The bridge's side of the level-2 SDK: hands the converter's requests (its local answers
// "Local:ProtocolSZSDK2QORSrc") to the SDK channel, and the SDK's answers and pushes to the
// converter of the "HQSession" client, found by the converter's registered service name, so
// the bridge reaches the very instance the maintenance service created and never makes a
// second one that holds no requests. Not owned by either side; any thread.

#include "appcore/EngineObject.h"
#include "appcore/IAppCore.h"
#include "marketdata/L2SdkChannel.h"

#include <string>

class L2SdkRelay : public L2SdkReceiver {
 public:
  L2SdkRelay(qor::mobile::IAppCore* pICore, L2SdkChannel* pChannel);
  ~L2SdkRelay() override;
  L2SdkRelay(const L2SdkRelay&) = delete;
  L2SdkRelay& operator=(const L2SdkRelay&) = delete;

  // A job delivered to the bridge: true when it carried a request for the SDK (handed on).
  bool Forward(qor::zediv::IJob* pIJob);
  void OnAnswer(const std::string& json) override;
  void OnPush(const std::string& json, const std::string& code, int nMarket) override;
  // The converter of the "HQSession" client, or null.
  qor::mobile::IDataService* Converter();

 private:
  qor::mobile::IAppCore* m_pICore;
  L2SdkChannel* m_pChannel;
};
