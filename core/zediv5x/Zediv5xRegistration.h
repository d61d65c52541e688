#pragma once
// Joins the 5X layer to the engine: the client type "CT_5X" (CTAClient5X), the TC call job
// classes and the engine's TC client model, made with each engine while "TCAPI"/"Enable" is
// on. A program that links this library calls it once at start-up, before it creates an
// engine; calling it again changes nothing.

namespace qor::zediv {

void RegisterZediv5X();

}  // namespace qor::zediv
