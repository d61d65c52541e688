#pragma once
// The tagged value container of the TC client's packet extension data and cache files
// (format and rules: TaggedValueArea).

#include "ix/TaggedValueArea.h"

class CPolymer : public TaggedValueArea {
 public:
  CPolymer() = default;
  ~CPolymer() override = default;
};
