#pragma once
// The push receipt service "PushMsgBackSvc": a process-wide hook on every session that
// answers pushed messages of type 105 whose JSON body asks for it ("recv_type" 1) with the
// receipt "CMS.1040" carrying the message's "content" as "msg_id", sent on the session that
// delivered the push. Nothing reads the receipt's answer; a failed one is announced as the
// base announces failures.
//
// Pushes of several sessions arrive on several engine threads: one lock covers the
// rebinding to the delivering session and the receipt sent through it.

#include "appcore/CDataServiceBase.h"

#include <mutex>
#include <string>

class CPushMsgBackSvc : public CDataServiceBase {
 public:
  static constexpr int kReceiptPushType = 105;

  explicit CPushMsgBackSvc(qor::mobile::IAppCore* pICore);
  ~CPushMsgBackSvc() override;

  // The owner is ignored: the service belongs to the process.
  static qor::mobile::IDataService* CreateInstance(qor::mobile::IMBClient* pIOwner, qor::mobile::IAppCore* pICore);
  static const qor::mobile::DataServiceClassInfo kInfo;
  const qor::mobile::DataServiceClassInfo* GetServiceClassInfo() override { return &kInfo; }

  int Execute(INT64 nJobData, LPCSTR lpszText, int nNumber) override;
  int OnSessionLoginSuccess(qor::mobile::ISession* pISession) override;
  // 1 for the answer of one of the service's own receipts.
  int OnRecvAfter(qor::mobile::ISession* pISession, qor::mobile::SESSIONEVENT* pEvent) override;
  void OnJobAns(qor::zediv::IJob* pIJob, LPCSTR lpszClassName, LPCSTR lpszFuncName, LPCVOID pBody, int nBodyLength,
                INT64 nJobData) override;
  bool OnJobErr(qor::zediv::IJob* pIJob, LPCSTR lpszClassName, LPCSTR lpszFuncName, int nErrType, LPCSTR lpszErrInfo,
                INT64 nJobData) override;

  // The "msg_id" of a receipt the body asks for; false when it asks for none.
  static bool ReceiptMsgId(const std::string& body, std::string& msgId);
  // [{"msg_id": id}]
  static std::string ReceiptBody(const std::string& msgId);

 private:
  void OnPush(qor::mobile::ISession* pISession, qor::zediv::IJob* pIPush);
  void Rebind(qor::mobile::ISession* pISession);
  void SendReceipt(qor::mobile::ISession* pISession, const std::string& msgId);

  std::recursive_mutex m_csBinding;
};
