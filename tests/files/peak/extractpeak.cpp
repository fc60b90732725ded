// Extracts one file's text the way an attach does and prints what it cost: the tests read the
// figures, so memory is measured in a process of its own.
//   extractpeak <file> <reader helper>
#include <QCoreApplication>
#include <cstdio>
#include <sys/resource.h>

#include "core/files/textextract.h"
#include "core/office/readerhelper.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 3) return 2;
  kv::office::setReaderHelperPath(QString::fromLocal8Bit(argv[2]));
  const kv::files::FileText r = kv::files::extractFileText(QString::fromLocal8Bit(argv[1]), {true, true});
  rusage self{}, children{};
  getrusage(RUSAGE_SELF, &self);
  getrusage(RUSAGE_CHILDREN, &children);
  std::printf("text %lld\nhtml %lld\nset %d\nwarnUser %d\npeakKB %ld\nchildPeakKB %ld\nwarning %s\n",
              (long long)r.text.size(), (long long)r.html.size(), int(r.textSet), int(r.warnUser), self.ru_maxrss,
              children.ru_maxrss, r.warning.toUtf8().constData());
  return 0;
}
