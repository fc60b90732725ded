// One worksheet's XML in a package that is otherwise sound (shared strings and date styles
// included), so the input reaches the sheet reader itself.
#include "core/office/sheetreader.h"
#include "fuzzfile.h"
#include "officefixtures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kvtest::ZipParts parts = kvtest::xlsxParts({{QStringLiteral("Лист1"), QString()}}, QStringLiteral("<si><t>a</t></si>"),
                                             {}, QStringLiteral("<xf numFmtId=\"0\"/><xf numFmtId=\"14\"/>"));
  for (auto& [name, bytes] : parts)
    if (name.contains(QLatin1String("worksheets"))) bytes = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
  const QString path = kvfuzz::inputFile(".xlsx", nullptr, 0);
  if (!kvtest::writeZip(path, parts)) return 0;
  if (const auto sheets = kv::office::readXlsxWorkbook(path)) {
    for (const kv::office::Sheet& s : *sheets) {
      const kv::office::CellRange range = kv::office::usedRange(s);
      if (!range.isEmpty()) s.cell(range.bottom, range.right);
    }
  }
  return 0;
}
