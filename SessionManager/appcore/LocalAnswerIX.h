#pragma once
// The IX rendering of a service's local answer: a request table named by the answer's name
// with the single empty item "Req", and an answer table with the fields "Content" and
// "ContentType", one row, its return set to (code, error text). The IX library renders it;
// until that library is part of the build, its writer is installed here once at start-up
// (and by tests). Without a writer the IX body is empty and the answer carries its error
// in the job's options only.

#include "clib/ClibTypes.h"

#include <string>

struct LocalAnswerIXFields {
  std::string name;  // "Local:<service>"
  std::string content;
  std::string contentType;
  int nCode = 0;
  std::string errorText;
};

using LocalAnswerIXWriter = bool (*)(const LocalAnswerIXFields& fields, std::string& body);

// Installs the writer (null removes it); meant for start-up, before services run.
void SetLocalAnswerIXWriter(LocalAnswerIXWriter pfnWriter);
// The IX text of the answer, terminated by its NUL; false without a writer or on failure.
bool WriteLocalAnswerIX(const LocalAnswerIXFields& fields, std::string& body);
