#pragma once
// The second name of the tagged value container: same format and operations as CPolymer
// (see TaggedValueArea).

#include "ix/TaggedValueArea.h"

class CVariantData : public TaggedValueArea {
 public:
  CVariantData() = default;
  ~CVariantData() override = default;
};
