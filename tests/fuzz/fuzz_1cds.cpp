// An exchange file of the accounting system's payment export, read as bytes.
#include "goods/exchangefile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
  if (const auto records = kv::goods::readExchangeFile(bytes)) {
    QList<kv::goods::ExchangeRecord> sorted = *records;
    kv::goods::sortByContractNumber(sorted);
  }
  return 0;
}
