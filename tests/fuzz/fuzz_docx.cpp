// A .docx package, or (when the input is no ZIP) its document part alone.
#include "core/office/docxreader.h"
#include "fuzzfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
  if (bytes.startsWith("PK")) kv::office::readDocxParagraphs(kvfuzz::inputFile(".docx", data, size));
  else kv::office::docxParagraphsFromXml(bytes);
  return 0;
}
