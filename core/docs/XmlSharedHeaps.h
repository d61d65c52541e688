#pragma once
// The three fixed-item heaps that every XML tree of the process shares: nodes, attributes
// and small strings. Many small documents then hold no blocks of their own. They are made
// by a start-up initializer, which then sets the readiness word, and destroyed at exit.

#include "clib/THeapList.h"

class XmlSharedHeaps {
 public:
  static constexpr LONG kReadyWord = 123;

  // True once the initializer ran and all three heaps exist.
  static bool Ready();
  static IHeapList* Nodes();
  static IHeapList* Attribs();
  static IHeapList* SmallStrs();

  // A heap with the parameters of a shared one, for a tree that cannot use them.
  static IHeapList* CreateNodeHeap();
  static IHeapList* CreateAttribHeap();
  static IHeapList* CreateSmallStrHeap();
};
