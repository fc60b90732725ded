#pragma once
// Helpers the benchmarks share: medians of repeated runs, a query read to its last value, and the
// sqlite3 program's own timing of a statement on a file.
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QCoreApplication>
#include <algorithm>
#include <functional>
#include <cstdlib>
#include <vector>

#include "core/db/database.h"
#include "core/db/upgrade.h"
#include "core/rights.h"
#include "core/session.h"

namespace kvbench {

// Runs the event loop until `done` or `ms` have passed; false on the time limit.
inline bool spin(const std::function<bool()>& done, int ms = 600000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

template <typename F>
double medianOf(int runs, F&& f) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    QElapsedTimer e;
    e.start();
    f();
    t.push_back(e.nsecsElapsed() / 1e6);
  }
  return median(t);
}

// Runs a prepared statement with these values bound in order; a failure ends the benchmark.
inline void runBound(QSqlQuery& q, const QVariantList& values) {
  for (const QVariant& v : values) q.addBindValue(v);
  if (!q.exec()) std::abort();
}

// Reads every row and value, as the grid's model does when it fetches the whole list.
inline int readAll(const kv::db::Database& db, const QString& sql, const QVariantList& binds = {}) {
  QSqlQuery q(db.connection());
  q.setForwardOnly(true);
  q.prepare(sql);
  for (const QVariant& b : binds) q.addBindValue(b);
  if (!q.exec()) std::abort();
  const int cols = q.record().count();
  int rows = 0;
  qint64 sink = 0;
  while (q.next()) {
    for (int c = 0; c < cols; ++c) sink += q.value(c).isNull() ? 0 : 1;
    ++rows;
  }
  return sink >= 0 ? rows : -1;
}

// One run of the sqlite3 program over `args` with the statement on its input: the program's own
// timer in milliseconds, -1 when it failed.
inline double shellRunMs(const QString& program, const QStringList& args, const QString& input, int timeoutMs) {
  QProcess p;
  p.start(program, args);
  p.write((".timer on\n" + input + ";\n").toUtf8());
  p.closeWriteChannel();
  if (!p.waitForFinished(timeoutMs)) return -1;
  const QString out = QString::fromUtf8(p.readAllStandardOutput());
  const auto m = QRegularExpression("Run Time: real ([0-9.]+)").match(out);
  return m.hasMatch() ? m.captured(1).toDouble() * 1000 : -1;
}

// The shell's own timer around the statement, rows written to /dev/null; -1 when the program is
// missing or failed. It reads beside our open connection (WAL): closing ours would leave the
// windows' statements on a dropped connection.
inline double shellMs(const QString& path, const QString& sql, int timeoutMs = 300000) {
  const QString program = QStandardPaths::findExecutable("sqlite3");
  if (program.isEmpty()) return -1;
  std::vector<double> runs;
  for (int i = 0; i < 5; ++i) {
    const double ms = shellRunMs(program, {"-readonly", path}, ".output /dev/null\n" + sql, timeoutMs);
    if (ms < 0) return -1;
    runs.push_back(ms);
  }
  return median(runs);
}

// The same for a statement that writes: each run on a fresh copy of the closed file `path`.
inline double shellWriteMs(const QString& path, const QString& sql, int timeoutMs = 300000) {
  const QString program = QStandardPaths::findExecutable("sqlite3");
  if (program.isEmpty()) return -1;
  const QString copy = path + QStringLiteral(".shellcopy");
  auto removeCopy = [&] {
    for (const char* end : {"", "-wal", "-shm"}) QFile::remove(copy + QLatin1String(end));
  };
  std::vector<double> runs;
  for (int i = 0; i < 5; ++i) {
    removeCopy();
    if (!QFile::copy(path, copy)) return -1;
    const double ms = shellRunMs(program, {copy}, sql, timeoutMs);
    if (ms < 0) return -1;
    runs.push_back(ms);
  }
  removeCopy();
  return median(runs);
}

// The statement with its values written in and the program's own SQL functions spelled as the
// sqlite3 program knows them, as that program is given it.
inline QString plainForm(QString sql, const QVariantList& binds) {
  sql.replace("CCUR(", "(0.0 + ").replace("CDATE(", "(").replace(" COLLATE RUSSIAN", "");
  int at = 0;
  for (const QVariant& b : binds) {
    at = sql.indexOf('?', at);
    if (at < 0) break;
    const QString lit = b.typeId() == QMetaType::QString ? "'" + b.toString().replace("'", "''") + "'" : b.toString();
    sql.replace(at, 1, lit);
    at += lit.size();
  }
  return sql;
}

// A new database from the schema, in the folder given as the second argument or in `temp`.
inline QString freshDatabase(int argc, char** argv, const QTemporaryDir& temp) {
  const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : temp.path();
  const QString path = QDir(folder).filePath(QStringLiteral("BaseDocKV.BKV"));
  QFile::remove(path);
  kv::db::createDatabaseFile(path);
  return path;
}

// The arguments "[--keep DIR] [work folder]" and a new database from the schema in that folder
// (or in `temp`).
struct KeepAndDatabase {
  QString keep;  // empty without --keep
  QString path;  // the new database file
};
inline KeepAndDatabase keepAndFreshDatabase(int argc, char** argv, const QTemporaryDir& temp) {
  KeepAndDatabase out;
  QStringList rest;
  for (int i = 1; i < argc; ++i) {
    if (qstrcmp(argv[i], "--keep") == 0 && i + 1 < argc)
      out.keep = QString::fromLocal8Bit(argv[++i]);
    else
      rest << QString::fromLocal8Bit(argv[i]);
  }
  out.path = QDir(rest.isEmpty() ? temp.path() : rest.first()).filePath(QStringLiteral("BaseDocKV.BKV"));
  QFile::remove(out.path);
  kv::db::createDatabaseFile(out.path);
  return out;
}

// Notes the paints of the widget it watches.
struct PaintWatch : QObject {
  int paints = 0;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return QObject::eventFilter(o, e);
  }
};

// The longest gap between the ticks of a 5 ms timer on the window's thread while it runs.
struct StallWatch {
  QTimer timer;
  QElapsedTimer since;
  double longest = 0;
  StallWatch() {
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      longest = std::max(longest, since.nsecsElapsed() / 1e6);
      since.restart();
    });
  }
  void start() {
    longest = 0;
    since.start();
    timer.start();
  }
  double stop() {
    timer.stop();
    return std::max(longest, since.nsecsElapsed() / 1e6);
  }
};

// A figure of /proc/self/status in kB ("VmRSS:", "VmHWM:"); -1 when there is none.
inline qint64 procStatus(const char* key) {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith(key)) return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLongLong();
  return -1;
}
// Starts the peak resident size ("VmHWM:") again from now; false where the kernel does not let it.
inline bool restartPeak() {
  QFile f(QStringLiteral("/proc/self/clear_refs"));
  return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

// The administrator's session the benchmarks read as.
inline kv::Session adminSession(kv::db::Database& db) {
  kv::Session session;
  session.db = &db;
  session.userId = 1;
  session.userName = QStringLiteral("Иванов");
  session.rights = kv::UserRights::administrator();
  return session;
}

// A fresh database opened as the program opens it (damage watch, journal mode), with the
// administrator's session on it.
struct OpenBench {
  QTemporaryDir temp;
  QString path;
  kv::db::Database db;
  kv::Session session;
  OpenBench(int argc, char** argv) {
    kv::db::watchForDamage();
    path = freshDatabase(argc, argv, temp);
    db.open(path);
    db.configureJournal();
    session = adminSession(db);
  }
};

}  // namespace kvbench
