// Attaching and reading back a 50 MB file in each body store (blob column; Firebird file store
// through the embedded engine), next to copying the same file with cp. The target is a ratio
// within 2 of the copy.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/files/objectfiles.h"
#include "filestorefixture.h"
#include "firebirdtest.h"

namespace {

constexpr int kSize = 50 * 1024 * 1024;
constexpr int kRounds = 5;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

double copyMs(const QString& from, const QString& to) {
  QFile::remove(to);
  QElapsedTimer t;
  t.start();
  QProcess::execute(QStringLiteral("cp"), {from, to});
  return t.nsecsElapsed() / 1e6;
}

void report(const char* store, double attach, double read, double cp) {
  std::printf("%-20s attach %8.1f ms (%.2fx cp)   read back %8.1f ms (%.2fx cp)   cp %8.1f ms\n", store, attach,
              attach / cp, read, read / cp, cp);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  for (kvtest::Store store : {kvtest::Store::Blob, kvtest::Store::Embedded}) {
    kvtest::FilesFixture fx(store);
    const char* name = store == kvtest::Store::Blob ? "blob" : "firebird embedded";
    if (!fx.ready()) {
      std::printf("%-20s skipped: %s\n", name, qPrintable(fx.error));
      continue;
    }
    QByteArray bytes(kSize, Qt::Uninitialized);
    QRandomGenerator gen(7);
    gen.fillRange(reinterpret_cast<quint32*>(bytes.data()), kSize / 4);
    const QString path = fx.writeFile(QStringLiteral("большой.bin"), bytes);
    const QString copy = fx.files.filePath(QStringLiteral("copy.bin"));
    std::vector<double> attach, read, cp;
    const kv::files::ObjectOwner owner{QStringLiteral("9"), QStringLiteral("___1"), {}};
    for (int i = 0; i < kRounds; ++i) {
      cp.push_back(copyMs(path, copy));
      QElapsedTimer t;
      t.start();
      const qint64 key = kv::files::addObjectFile(fx.session, owner, path, {});
      attach.push_back(t.nsecsElapsed() / 1e6);
      t.restart();
      const bool ok = kv::files::extractFileBody(fx.session, kv::files::FileTable::Object, key, copy);
      read.push_back(t.nsecsElapsed() / 1e6);
      if (!ok || QFileInfo(copy).size() != kSize) {
        std::printf("%-20s read back failed\n", name);
        return 1;
      }
    }
    report(name, median(attach), median(read), median(cp));
  }
  return 0;
}
