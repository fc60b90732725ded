// A print form's template.
#include "templates/report/templatefile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
  if (const auto t = kv::report::readTemplate(bytes)) kv::report::readTemplate(kv::report::writeTemplate(*t));
  return 0;
}
