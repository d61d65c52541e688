#pragma once
// The IX text of a service's local answer, written with the IX library: the answer table of
// the name with the fields "Content" and "ContentType", one row and the return line, laid
// out with the package options a request of that name would carry.

#include "appcore/LocalAnswerIX.h"

#include <string>

// The text with its terminating NUL; false when the data set could not be written.
bool WriteLocalAnswerIXText(const LocalAnswerIXFields& fields, std::string& body);
