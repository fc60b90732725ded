// tessaly-reader: reads one file whose reader is outside code and answers on standard output,
// for tessaly, which starts it under a time and a memory limit (core/office/readerhelper.h).
//   tessaly-reader sheets <file.xls>   the workbook's sheets and cells
//   tessaly-reader text <file>         the text of a .doc, .pdf, .png, .jpg or .jpeg file
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <new>
#include <unistd.h>

#include "core/files/outsidetext.h"
#include "core/office/readerhelper.h"
#include "core/office/sheetreader.h"

namespace {

[[noreturn]] void outOfMemory() { _exit(kv::office::kHelperOutOfMemory); }

bool writeAll(const QByteArray& answer) {
  qsizetype at = 0;
  while (at < answer.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, answer.constData() + at, size_t(answer.size() - at));
    if (n <= 0) return false;
    at += n;
  }
  return true;
}

QByteArray answer(const QString& mode, const QString& path) {
  using namespace kv::office;
  if (mode == QLatin1String("sheets")) {
    QString error, cut;
    const auto sheets = readXlsWorkbookInProcess(path, &error, &cut);
    return sheets ? encodeSheets(*sheets, cut) : encodeFailure(error);
  }
  const kv::files::FileText t = kv::files::readOutsideText(path, [] {
    // Said before each page, so a long recognition is not taken for a hang.
    ::write(STDERR_FILENO, ".", 1);
  });
  return encodeText({t.textSet, t.text, t.warning, t.warnUser});
}

}  // namespace

int main(int argc, char** argv) {
  std::set_new_handler(outOfMemory);
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() != 3 || (args[1] != QLatin1String("sheets") && args[1] != QLatin1String("text"))) {
    std::fprintf(stderr, "usage: tessaly-reader sheets|text FILE\n");
    return 2;
  }
  QByteArray out;
  try {
    out = answer(args[1], args[2]);
  } catch (const std::bad_alloc&) {
    outOfMemory();
  }
  return writeAll(out) ? 0 : 1;
}
