// A whole .xlsx package.
#include "core/office/sheetreader.h"
#include "fuzzfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QString error, cut;
  const auto sheets = kv::office::readXlsxWorkbook(kvfuzz::inputFile(".xlsx", data, size), &error, &cut);
  if (sheets) kv::office::usedRange(sheets->value(0));
  return 0;
}
