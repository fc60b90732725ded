// The .xls path: the input as the reader helper's answer, decoded here, and the input as a
// workbook read by the helper (KALVERO_READER_HELPER names it). The library inside the helper
// may crash on it; this process must only ever hear a reason.
#include <QCoreApplication>
#include <cstdlib>

#include "core/office/readerhelper.h"
#include "core/office/sheetreader.h"
#include "fuzzfile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* helper = std::getenv("KALVERO_READER_HELPER")) kv::office::setReaderHelperPath(QString::fromLocal8Bit(helper));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
  QString failure, cut;
  kv::office::decodeSheets(bytes, &failure, &cut);
  kv::office::decodeText(bytes, &failure);
  const kv::office::HelperSheets read = kv::office::readSheetsInHelper(kvfuzz::inputFile(".xls", data, size));
  // Every outcome is sheets or a reason.
  if (!read.sheets && read.error.isEmpty()) std::abort();
  return 0;
}
