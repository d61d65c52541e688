#pragma once
// Quote rights control "HQRightCtrl": before a quote redirect leaves a session it finds the
// rule of the request's market (or, for request 4652, its domain) and target, weighs it
// against the target's configured right and the user's country (from "CacheUserInfo"), and
// completes a refused request at once with ErrType 101, ErrCode 200001 and the rule's tip,
// telling the user once per target. The rules come from the object "HQRightCtrl" of the
// system configuration.
//
// Bodies are read only as far as they reach: a checked request too short to name its market
// is refused without a notice. The rules are fixed at construction; the rights of targets 3
// and 4 ("SetHQRight") and the notice flags sit under a lock.

#include "appcore/CDataServiceBase.h"

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class CHQRightCtrl : public CDataServiceBase {
 public:
  static constexpr int kTargets = 5;
  static constexpr int kMarkets = 100;
  static constexpr int kRefusedCode = 200001;

  struct RightRecord {
    char szRight[3] = {};
    int nTarget = 0;
    char szSetCodes[24] = {};
    char szRange[4] = {};
    char szTipInfo[64] = {};
    char szDoMains[256] = {};
    char szUnCodes[1024] = {};
  };

  CHQRightCtrl(qor::mobile::IMBClient* pIOwner, qor::mobile::IAppCore* pICore);
  ~CHQRightCtrl() override;

  static qor::mobile::IDataService* CreateInstance(qor::mobile::IMBClient* pIOwner, qor::mobile::IAppCore* pICore);
  static const qor::mobile::DataServiceClassInfo kInfo;
  const qor::mobile::DataServiceClassInfo* GetServiceClassInfo() override { return &kInfo; }

  // "SetHQRight" (number): the right of targets 3 (then configured) and 4.
  int SetOptV(LPCSTR lpszKey, va_list args) override;
  int OnRecvAfter(qor::mobile::ISession* pISession, qor::mobile::SESSIONEVENT* pEvent) override;
  int OnSessionLoginSuccess(qor::mobile::ISession* pISession) override;
  int OnSendBefore(qor::mobile::ISession* pISession, qor::mobile::SESSIONEVENT* pEvent) override;

  // 1 when the job was refused and completed with its error, 0 when it may leave.
  int CheckRight(qor::mobile::ISession* pISession, qor::mobile::SESSIONEVENT* pEvent);
  bool HasRules() const { return !m_mapRightRecord.empty(); }

 private:
  struct TargetRecord {
    char szRight[8] = {};
    int nRelation = 0;
    bool bConfigured = false;
    bool bNotified = false;
  };
  // What a request asks for: its key text, code and the rule that governs it.
  struct Request {
    std::string key;
    std::string code;
    const RightRecord* pRecord = nullptr;
  };
  enum class Reading { Unchecked, Short, Read };

  void LoadRules(CJsonVariant* pRoot);
  void AddRecord(const RightRecord& record);
  Reading ReadRequest(int nReqNo, int nTarget, const std::string& body, Request& request);
  // True when the request is refused, with the message; sends the target's one notice.
  bool Judge(int nReqNo, int nTarget, const std::string& body, std::string& message);
  std::string Country();
  void Refuse(qor::mobile::ISession* pISession, qor::zediv::IJob* pIJob, const std::string& message);

  std::map<std::string, const RightRecord*> m_mapDomainRight;
  std::map<std::string, std::unique_ptr<RightRecord>> m_mapRightRecord;
  std::array<TargetRecord, kTargets> m_TargetRight{};
  std::array<std::array<const RightRecord*, kMarkets>, kTargets> m_pSetCodeRight{};
  qor::mobile::IDataService* m_pCacheUserInfo = nullptr;
  std::mutex m_csTargets;
};
