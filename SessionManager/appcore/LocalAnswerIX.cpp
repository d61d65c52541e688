/*
 * Holds the installed writer in an atomic pointer and forwards each answer to it.
 */
#include "appcore/LocalAnswerIX.h"

#include <atomic>

namespace {

std::atomic<LocalAnswerIXWriter> g_pfnWriter{nullptr};

}  // namespace

void SetLocalAnswerIXWriter(LocalAnswerIXWriter pfnWriter) { g_pfnWriter.store(pfnWriter); }

bool WriteLocalAnswerIX(const LocalAnswerIXFields& fields, std::string& body) {
  // Loaded once, so the null test and the call use the same writer even if another thread replaces
  // it.
  const LocalAnswerIXWriter pfnWriter = g_pfnWriter.load();
  body.clear();
  return pfnWriter && pfnWriter(fields, body);
}
