/*
 * Gives thread code one object that leads to its manager, its thread record and its owner, with
 * hooks around the thread's life and its pieces of work. The base implementation answers the three
 * getters from pointers set at construction, and its hooks do nothing, so a derived context
 * overrides just what it needs. The scoped label class works on top of the interface: it pushes a
 * label in its constructor and pops it in its destructor, but only if the context accepted the
 * push.
 */
#pragma once
// The context a light thread hands to the resource manager's thread operations, and the
// base implementation that every thread of this system uses.

#include "clib/ClibTypes.h"

class ISysRSManager6;
struct THDINFO;

class IThdCtx {
 public:
  virtual int GetVersion() = 0;
  virtual IThdCtx* QueryInterface(int nId, int nVersion) = 0;
  virtual ISysRSManager6* GetManager() = 0;
  virtual THDINFO* GetThreadInfo() = 0;
  virtual void* GetOwner() = 0;
  virtual void OnThreadBegin() = 0;
  virtual void OnBeginWork() = 0;
  virtual void OnEndWork() = 0;
  virtual void OnThreadEnd() = 0;
  virtual BOOL PushMemPoolLabel(INT64 nLabel, INT64 nArg1, INT64 nArg2, INT64 nArg3) = 0;
  virtual INT64 GetMemPoolLabel() = 0;
  virtual INT64 Reserved12() = 0;
  virtual void PopMemPoolLabel(INT64 nSavedLabel) = 0;
  virtual void Reserved14() = 0;

 protected:
  // Protected and not virtual: a context cannot be deleted through an IThdCtx pointer, and the
  // destructor adds no slot to the interface. Whoever created the object destroys it by its
  // concrete type.
  ~IThdCtx() = default;
};

class CThdCtx : public IThdCtx {
 public:
  // The three pointers are stored and never released here, so what they point to must outlive each
  // use of the context.
  CThdCtx(ISysRSManager6* pManager, THDINFO* pInfo, void* pOwner)
      : m_pManager(pManager), m_pInfo(pInfo), m_pOwner(pOwner) {}
  virtual ~CThdCtx() = default;

  int GetVersion() override { return 1; }
  // Only id 0 with version 1 is answered, with this same object and no reference count; (0, 2) or
  // (1, 1) gives null, which callers must test for.
  IThdCtx* QueryInterface(int nId, int nVersion) override { return nId == 0 && nVersion == 1 ? this : nullptr; }
  ISysRSManager6* GetManager() override { return m_pManager; }
  THDINFO* GetThreadInfo() override { return m_pInfo; }
  void* GetOwner() override { return m_pOwner; }
  void OnThreadBegin() override {}
  void OnBeginWork() override {}
  void OnEndWork() override {}
  void OnThreadEnd() override {}
  // The base context keeps no memory-pool labels.
  BOOL PushMemPoolLabel(INT64, INT64, INT64, INT64) override { return FALSE; }
  INT64 GetMemPoolLabel() override { return 0; }
  INT64 Reserved12() override { return 0; }
  void PopMemPoolLabel(INT64) override {}
  void Reserved14() override {}

 private:
  ISysRSManager6* m_pManager;
  THDINFO* m_pInfo;
  void* m_pOwner;
};

// Scoped memory-pool label: takes hold of the context only when the context accepts the
// label, and hands the saved label back on destruction.
class CScopedMemPoolLabel {
 public:
  CScopedMemPoolLabel(IThdCtx* pCtx, INT64 nLabel, INT64 nArg1, INT64 nArg2, INT64 nArg3) {
    // With a null context, or one that refuses the label as CThdCtx does, m_pCtx stays null and
    // the destructor has nothing to undo.
    if (pCtx && pCtx->PushMemPoolLabel(nLabel, nArg1, nArg2, nArg3)) {
      m_pCtx = pCtx;
      m_nSaved = pCtx->GetMemPoolLabel();
    }
  }
  virtual ~CScopedMemPoolLabel() {
    if (m_pCtx) m_pCtx->PopMemPoolLabel(m_nSaved);
    m_pCtx = nullptr;
    m_nSaved = 0;
  }
  // A copy would pop the same label a second time, so copying is ruled out.
  CScopedMemPoolLabel(const CScopedMemPoolLabel&) = delete;
  CScopedMemPoolLabel& operator=(const CScopedMemPoolLabel&) = delete;
  IThdCtx* GetContext() const { return m_pCtx; }

 private:
  IThdCtx* m_pCtx = nullptr;
  INT64 m_nSaved = 0;
};

class CScopedSwapMemBlock {
 public:
  CScopedSwapMemBlock(void* pOwner, int nSize) : m_pOwner(pOwner), m_nSize(nSize) {}
  virtual ~CScopedSwapMemBlock() = default;
  CScopedSwapMemBlock(const CScopedSwapMemBlock&) = delete;
  CScopedSwapMemBlock& operator=(const CScopedSwapMemBlock&) = delete;
  void* GetOwner() const { return m_pOwner; }
  void* GetBlock() const { return m_pBlock; }
  int GetSize() const { return m_nSize; }

 private:
  void* m_pOwner;
  void* m_pBlock = nullptr;
  int m_nSize;
};
