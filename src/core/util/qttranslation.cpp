#include "core/util/qttranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace kv {

namespace {

// The button of a message box that shows the technical detail reads as everywhere else in the
// system. Installed after Qt's own, so it is asked first.
class DetailButtonTexts : public QTranslator {
 public:
  using QTranslator::QTranslator;
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* source, const char*, int) const override {
    if (qstrcmp(context, "QMessageBox") != 0 || !source) return {};
    if (qstrcmp(source, "Show Details...") == 0) return QStringLiteral("Подробнее");
    if (qstrcmp(source, "Hide Details...") == 0) return QStringLiteral("Скрыть подробности");
    return {};
  }
};

}  // namespace

QTranslator* installQtTranslation() {
  if (!QCoreApplication::instance()) return nullptr;
  auto* t = new QTranslator(QCoreApplication::instance());
  if (!t->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      !QCoreApplication::installTranslator(t)) {
    delete t;
    t = nullptr;
  }
  QCoreApplication::installTranslator(new DetailButtonTexts(QCoreApplication::instance()));
  return t;
}

void setRussianLocale() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

}  // namespace kv
