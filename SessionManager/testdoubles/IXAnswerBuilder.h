#pragma once
// Answer bodies as servers send them, for scripted engine answers: an IX data set (GBK text,
// field names carried) or its JSONMIX rendering, from UTF-8 field names and rows, with a
// return line (code, message, row count). Fields missing from a row are left empty.

#include <string>
#include <vector>

namespace qor::mobile::test {

struct IXAnswer {
  std::string strName;  // the request's name, e.g. "ZOZ:QueryVer"
  std::vector<std::string> fields;
  std::vector<std::vector<std::string>> rows;
  int nReturn = 0;
  std::string strMessage;
};

class IXAnswerBuilder {
 public:
  // The IX text without its terminating zero; empty when the data set could not be written.
  static std::string IX(const IXAnswer& answer);
  // The JSONMIX text ("[[..."), positional layout.
  static std::string JSONMIX(const IXAnswer& answer);
};

}  // namespace qor::mobile::test
