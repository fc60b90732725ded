#include "testregistry.h"

#include <QApplication>
#include <QTest>
#include <cstdio>
#include <cstring>

#include "core/util/qttranslation.h"

#ifdef KV_TEST_WIDGET_DIALOGS
#include "core/db/database.h"
#include "core/ui/dialogwindows.h"
#include "core/ui/shapes/listform.h"
#endif
#ifdef KV_READER_HELPER
#include "core/office/readerhelper.h"
#endif

namespace kvtest {
std::vector<std::pair<const char*, Factory>>& registry() {
  static std::vector<std::pair<const char*, Factory>> r;
  return r;
}
}  // namespace kvtest

// Runs every registered test class; "-class Name" limits the run, other arguments go to QTest.
int main(int argc, char** argv) {
#ifdef KV_TEST_WIDGET_DIALOGS
  kv::db::watchForDamage();
#endif
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  // As the programs run: calendars and number forms in Russian.
  kv::setRussianLocale();
#ifdef KV_READER_HELPER
  kv::office::setReaderHelperPath(QStringLiteral(KV_READER_HELPER));
#endif
#ifdef KV_TEST_WIDGET_DIALOGS
  kv::ui::installWidgetDialogs();
  // A list's first rows are in the grid when its reload returns, as the tests check them.
  kv::ui::ListForm::setFirstRowsWait(-1);
#endif
  QStringList args = app.arguments();
  QString only;
  int at = args.indexOf("-class");
  if (at >= 0 && at + 1 < args.size()) {
    only = args.at(at + 1);
    args.remove(at, 2);
  }
  int failed = 0, ran = 0;
  for (auto& [name, make] : kvtest::registry()) {
    if (!only.isEmpty() && only != QLatin1String(name)) continue;
    QObject* t = make();
    int rc = QTest::qExec(t, args);
    delete t;
    ++ran;
    if (rc != 0) {
      ++failed;
      std::fprintf(stderr, "FAILED: %s\n", name);
    }
  }
  std::printf("%d test classes run, %d failed\n", ran, failed);
  return failed == 0 ? 0 : 1;
}
