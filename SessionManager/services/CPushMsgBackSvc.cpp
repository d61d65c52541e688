/*
 * Sends a receipt for pushed messages that ask for one. The constructor hooks the service into the
 * core, and from then on OnRecvAfter picks the push events out of the session traffic and gives
 * them to OnPush. That method binds the service to the delivering session, lets ReceiptMsgId
 * decide from the JSON body whether a receipt is wanted, and has SendReceipt build and send it.
 * Binding and sending happen under one lock, so a push on another session cannot change the
 * binding in between.
 */
#include "services/CPushMsgBackSvc.h"

#include "appcore/JobClassNames.h"
#include "appcore/JobValues.h"
#include "appcore/XLog.h"

#include "docs/CJson.h"
#include "docs/CJsonRef.h"

using qor::mobile::IAppCore;
using qor::mobile::IMBClient;
using qor::mobile::ISession;
using qor::mobile::SESSIONEVENT;

namespace {

constexpr LPCSTR kReceiptFunc = "CMS.1040";
// 936 is the GBK code page; the parser gets it for both of its code page arguments.
constexpr int kPushCodePage = 936;
constexpr int kReceiptJobType = 5;

// Holds a reference on a session for the length of a hook call.
class PushSessionHold {
 public:
  explicit PushSessionHold(ISession* pISession) : m_pISession(pISession) {
    if (m_pISession) m_pISession->AddRef();
  }
  ~PushSessionHold() {
    if (m_pISession) m_pISession->Release();
  }
  // A copy would release a reference it never took.
  PushSessionHold(const PushSessionHold&) = delete;
  PushSessionHold& operator=(const PushSessionHold&) = delete;

 private:
  ISession* m_pISession;
};

}  // namespace

const qor::mobile::DataServiceClassInfo CPushMsgBackSvc::kInfo = {
    "CPushMsgBackSvc", "PushMsgBackSvc", sizeof(CPushMsgBackSvc), 1, &CPushMsgBackSvc::CreateInstance};

CPushMsgBackSvc::CPushMsgBackSvc(IAppCore* pICore) : CDataServiceBase(nullptr, pICore, "PushMsgBackSvc", 1) {
  if (pICore) pICore->AddEventHook(this);
}

CPushMsgBackSvc::~CPushMsgBackSvc() {
  // Undoes the constructor's hook, so that no session event reaches a destroyed object.
  if (m_pIAppCore) m_pIAppCore->RemoveEventHook(this);
}

qor::mobile::IDataService* CPushMsgBackSvc::CreateInstance(IMBClient*, IAppCore* pICore) {
  return new CPushMsgBackSvc(pICore);
}

// There is nothing to start: the work comes in through the hook.
int CPushMsgBackSvc::Execute(INT64, LPCSTR, int) { return 0; }

int CPushMsgBackSvc::OnSessionLoginSuccess(ISession* pISession) {
  PushSessionHold hold(pISession);
  return 0;
}

void CPushMsgBackSvc::OnJobAns(qor::zediv::IJob*, LPCSTR, LPCSTR, LPCVOID, int, INT64) {}

bool CPushMsgBackSvc::OnJobErr(qor::zediv::IJob*, LPCSTR, LPCSTR, int, LPCSTR, INT64) { return false; }

int CPushMsgBackSvc::OnRecvAfter(ISession* pISession, SESSIONEVENT* pEvent) {
  PushSessionHold hold(pISession);
  // The push is looked at but not consumed; the base handles the event afterwards and its result
  // is returned.
  if (pEvent && pEvent->nEvent == qor::mobile::Event_Push && pEvent->pIJob) OnPush(pISession, pEvent->pIJob);
  return CDataServiceBase::OnRecvAfter(pISession, pEvent);
}

void CPushMsgBackSvc::OnPush(ISession* pISession, qor::zediv::IJob* pIPush) {
  std::lock_guard<std::recursive_mutex> lock(m_csBinding);
  // Rebinding comes before the type check, so the binding follows the latest push even when that
  // push gets no receipt.
  Rebind(pISession);
  const platform::Bytes body = jobvalue::Data(pIPush, "PushBody");
  if (jobvalue::Int(pIPush, "PushType") != kReceiptPushType || !pISession) return;
  std::string msgId;
  if (!ReceiptMsgId(std::string(body.begin(), body.end()), msgId)) return;
  SendReceipt(pISession, msgId);
}

void CPushMsgBackSvc::Rebind(ISession* pISession) {
  if (pISession == m_pISession) return;
  // The new session is referenced before the old one is released; either may be null.
  if (pISession) pISession->AddRef();
  if (m_pISession) m_pISession->Release();
  m_pISession = pISession;
}

// Leaves msgId untouched when it returns false. For example, {"recv_type":1,"content":"A7"} gives
// "A7", while a recv_type of 2 or a body that does not parse gives false.
bool CPushMsgBackSvc::ReceiptMsgId(const std::string& body, std::string& msgId) {
  CJsonRef root(CJson::ParseTextLen(body.data(), static_cast<int>(body.size()), kPushCodePage, kPushCodePage));
  if (!root || CJsonVariant::GetType(root.get()) == JT_NULL) return false;
  CJsonRef recvType(CJsonVariant::GetItem(root.get(), "recv_type"));
  if (!recvType || CJsonVariant::AsDouble(recvType.get()) != 1.0) return false;
  CJsonRef content(CJsonVariant::GetItem(root.get(), "content"));
  msgId = CJsonVariant::AsStr(content.get(), TRUE).GetString();
  return true;
}

std::string CPushMsgBackSvc::ReceiptBody(const std::string& msgId) {
  CJsonRef receipts(CJsonVariant::NewChild(nullptr, nullptr, JT_ARRAY));
  CJsonRef receipt(CJsonVariant::NewChild(receipts.get(), nullptr, JT_OBJECT));
  CJsonRef id(CJsonVariant::NewString(msgId.c_str()));
  CJsonVariant::SetItem(receipt.get(), "msg_id", id.get());
  TClibStr text;
  CJsonVariant::Render(receipts.get(), TRUE, text);
  return text.GetString();
}

void CPushMsgBackSvc::SendReceipt(ISession* pISession, const std::string& msgId) {
  qor::zediv::IJob* pIJob = pISession->CreateJob(jobclass::kInetTQL, m_nNotifyJobData, kReceiptJobType);
  // Without a job the receipt is dropped; it is not tried again.
  if (!pIJob) return;
  const std::string body = ReceiptBody(msgId);
  pIJob->Set("Name", kReceiptFunc);
  pIJob->Set("Body", static_cast<LPCVOID>(body.data()), static_cast<int>(body.size()));
  MLOG_INFO(0, "PushMsgBack %s(%s)", kReceiptFunc, body.c_str());
  SendJob(pIJob, m_nNotifyJobData);
  pIJob->Release();
}
