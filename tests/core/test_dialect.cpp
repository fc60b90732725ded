#include "testregistry.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

// SQL that only SQLite speaks stays in the database layer, so another backend can be added there
// without touching the windows and the logic.
class DialectTest : public QObject {
  Q_OBJECT
 private slots:
  void sqliteOnlySqlStaysInTheDatabaseLayer();
};

void DialectTest::sqliteOnlySqlStaysInTheDatabaseLayer() {
  const QString src = qEnvironmentVariable("KALVERO_SOURCE_DIR") + QStringLiteral("/src");
  QVERIFY2(QFileInfo(src).isDir(), qPrintable(src));
  // Inside a string literal: the C functions of the same names are not SQL.
  static const QRegularExpression sqliteOnly(
      QStringLiteral(R"re("[^"\n]*\b(printf|strftime|instr|last_insert_rowid|julianday|ifnull)\s*\()re"),
      QRegularExpression::CaseInsensitiveOption);
  QStringList found;
  QDirIterator it(src, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (path.contains(QStringLiteral("/src/core/db/"))) continue;
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    int line = 0;
    for (const QByteArray& text : f.readAll().split('\n')) {
      ++line;
      const auto m = sqliteOnly.match(QString::fromUtf8(text));
      if (m.hasMatch()) found << QStringLiteral("%1:%2: %3").arg(path.mid(src.size() + 1)).arg(line).arg(m.captured(1));
    }
  }
  QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
}

KV_TEST(DialectTest)
#include "test_dialect.moc"
