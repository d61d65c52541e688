/*
 * Defines an abstract table of SSL operations and a stateless implementation that performs none of
 * them. A caller holds an ISSLProviderAPI pointer and learns from the return codes that no
 * operation is available. Trivial answers are given inline, while the methods with out parameters
 * are defined in the source file because they must write to them first. No call order is needed,
 * since no method keeps anything between calls.
 */
#pragma once
// The operation table handed to an SSL provider's hooks. No provider is built in, so every
// position answers SSL_API_NOT_SUPPORTED; out values are cleared so a caller never reads
// stale data, and the two text positions write "ssl not support".

#include "clib/ClibTypes.h"

enum : int { SSL_API_NOT_SUPPORTED = 3 };

// Common C++ ABIs lay out virtual functions in declaration order, so inserting, removing or
// reordering methods shifts the positions seen by separately built code. Such code must be rebuilt
// together with this header after a change.
class ISSLProviderAPI {
 public:
  virtual int Query() = 0;
  virtual int Open(void* p1, void* p2) = 0;
  virtual int Close(void* p1) = 0;
  virtual int Version() = 0;
  virtual int CreateContext(void* p1, void* p2, void* p3) = 0;
  virtual int DestroyContext(void* p1) = 0;
  virtual int Flags() = 0;
  virtual int LoadCertificate(void* p1, void* p2) = 0;
  virtual int LoadPrivateKey(void* p1, void* p2) = 0;
  virtual int LoadRootCertificate(void* p1, void* p2) = 0;
  virtual int SetCipherList(void* p1, void* p2) = 0;
  virtual int Handshake(void* p1, void* p2, void* p3, BYTE* pbDone) = 0;
  virtual int IsHandshakeDone(BYTE* pbDone) = 0;
  virtual int Encrypt(void* p1, void* p2, void* p3, void* p4, void* p5, void* p6, LONG* pnOut) = 0;
  virtual int Decrypt(void* p1, void* p2, void* p3, void* p4, void* p5, void* p6, LONG* pnOut) = 0;
  virtual int Pending(void* p1, void* p2, void* p3, void* p4, void* p5, LONG* pnOut) = 0;
  virtual int Shutdown(void* p1) = 0;
  virtual int Renegotiate(void* p1) = 0;
  virtual int GetPeerCertificate(void* p1, void* p2) = 0;
  virtual int VerifyPeer(void* p1, void* p2) = 0;
  virtual int GetCipherName(void* p1, void* p2) = 0;
  virtual int GetSessionId(void* p1, void* p2) = 0;
  virtual int SetSessionId(void* p1, void* p2) = 0;
  virtual int SetHostName(void* p1, void* p2) = 0;
  virtual int GetErrorText(void* pArg, LPSTR lpszText, int nSize) = 0;
  virtual int GetLastResult(LONG* pnResult, LPSTR lpszText, int nSize) = 0;
  // Declared last, so the destructor's entries come after the operations and leave Query at the
  // front of the table.
  virtual ~ISSLProviderAPI() = default;
};

class CSSLProviderAPI : public ISSLProviderAPI {
 public:
  // Prepare and Reset are not virtual: they take no position in the table and can be called only
  // through the concrete class.
  int Prepare() { return 0; }
  int Reset() { return 0; }

  // Query, Version and Flags return plain 0 rather than the not-supported code, so a 0 from them
  // does not mean that SSL can be used.
  int Query() override { return 0; }
  int Open(void*, void*) override { return SSL_API_NOT_SUPPORTED; }
  int Close(void*) override { return SSL_API_NOT_SUPPORTED; }
  int Version() override { return 0; }
  int CreateContext(void*, void*, void*) override { return SSL_API_NOT_SUPPORTED; }
  int DestroyContext(void*) override { return SSL_API_NOT_SUPPORTED; }
  int Flags() override { return 0; }
  int LoadCertificate(void*, void*) override { return SSL_API_NOT_SUPPORTED; }
  int LoadPrivateKey(void*, void*) override { return SSL_API_NOT_SUPPORTED; }
  int LoadRootCertificate(void*, void*) override { return SSL_API_NOT_SUPPORTED; }
  int SetCipherList(void*, void*) override { return SSL_API_NOT_SUPPORTED; }
  // The done flag is cleared as well as the call refused, so a caller that looks only at the flag
  // does not take the handshake for complete.
  int Handshake(void* p1, void* p2, void* p3, BYTE* pbDone) override;
  int IsHandshakeDone(BYTE* pbDone) override;
  int Encrypt(void* p1, void* p2, void* p3, void* p4, void* p5, void* p6, LONG* pnOut) override;
  int Decrypt(void* p1, void* p2, void* p3, void* p4, void* p5, void* p6, LONG* pnOut) override;
  int Pending(void* p1, void* p2, void* p3, void* p4, void* p5, LONG* pnOut) override;
  int Shutdown(void*) override { return SSL_API_NOT_SUPPORTED; }
  int Renegotiate(void*) override { return SSL_API_NOT_SUPPORTED; }
  int GetPeerCertificate(void*, void*) override { return SSL_API_NOT_SUPPORTED; }
  int VerifyPeer(void*, void*) override { return SSL_API_NOT_SUPPORTED; }
  int GetCipherName(void*, void*) override { return SSL_API_NOT_SUPPORTED; }
  int GetSessionId(void*, void*) override { return SSL_API_NOT_SUPPORTED; }
  int SetSessionId(void*, void*) override { return SSL_API_NOT_SUPPORTED; }
  int SetHostName(void*, void*) override { return SSL_API_NOT_SUPPORTED; }
  // Both text methods return 0 even though SSL is unavailable; callers must look at the text, or
  // at pnResult for GetLastResult.
  int GetErrorText(void* pArg, LPSTR lpszText, int nSize) override;
  int GetLastResult(LONG* pnResult, LPSTR lpszText, int nSize) override;
};

// Writes "ssl not support" cut to nSize - 1 characters; nothing for a null buffer or size 0.
void SSLWriteNotSupported(LPSTR lpszText, int nSize);
