/*
 * Creates the three heaps in the constructor of one static object and destroys them in its
 * destructor. The readiness word is stored after the last heap is made and cleared before the
 * first is destroyed, so a caller that asks Ready() first does not pick up a heap outside that
 * span.
 */
#include "docs/XmlSharedHeaps.h"

#include "docs/XmlRecords.h"

#include <atomic>

namespace {

constexpr int kItemsPerBlock = 128;

IHeapList* MakeHeap(LPCSTR lpszName, int nItemSize) {
  return THeapList::Create(lpszName, 0, 1, kItemsPerBlock, nItemSize, 0, TRUE, nullptr);
}

// These start values are constants, set before any constructor runs, so Ready() already answers
// false to a static initializer that runs earlier than this one.
std::atomic<LONG> g_lReady{0};
IHeapList* g_pNodes = nullptr;
IHeapList* g_pAttribs = nullptr;
IHeapList* g_pSmallStrs = nullptr;

// Runs with the other static initializers of the program; its destructor runs at exit,
// after every static tree constructed later has gone.
struct SharedHeapsLifetime {
  SharedHeapsLifetime() {
    g_pNodes = XmlSharedHeaps::CreateNodeHeap();
    g_pAttribs = XmlSharedHeaps::CreateAttribHeap();
    g_pSmallStrs = XmlSharedHeaps::CreateSmallStrHeap();
    g_lReady.store(XmlSharedHeaps::kReadyWord);
  }
  ~SharedHeapsLifetime() {
    g_lReady.store(0);
    THeapList::Destroy(g_pNodes);
    THeapList::Destroy(g_pAttribs);
    THeapList::Destroy(g_pSmallStrs);
    g_pNodes = g_pAttribs = g_pSmallStrs = nullptr;
  }
} g_sharedHeapsLifetime;

}  // namespace

// The pointers are tested as well, because the word is stored even if a heap could not be created.
bool XmlSharedHeaps::Ready() { return g_lReady.load() == kReadyWord && g_pNodes && g_pAttribs && g_pSmallStrs; }

IHeapList* XmlSharedHeaps::Nodes() { return g_pNodes; }
IHeapList* XmlSharedHeaps::Attribs() { return g_pAttribs; }
IHeapList* XmlSharedHeaps::SmallStrs() { return g_pSmallStrs; }

IHeapList* XmlSharedHeaps::CreateNodeHeap() { return MakeHeap("XMLNODE", sizeof(XMLNODE)); }
IHeapList* XmlSharedHeaps::CreateAttribHeap() { return MakeHeap("XMLATTRIB", sizeof(XMLATTRIB)); }
IHeapList* XmlSharedHeaps::CreateSmallStrHeap() { return MakeHeap("XMLSMALLSTR", XMLSMALLSTR_SIZE); }
