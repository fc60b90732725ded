#include <poppler-qt6.h>

#include <QTest>

#include "construction/ksdocuments.h"
#include "construction/kskinds.h"
#include "core/db/database.h"
#include "core/literals.h"
#include "ksfixture.h"
#include "templates/report/builtinforms.h"
#include "templates/report/exports.h"
#include "templates/report/layout.h"
#include "templates/report/templatefile.h"
#include "testregistry.h"

using namespace kv;
using namespace kv::construction;
using kstest::KsDb;

namespace {

QString pdfText(const QString& path) {
  std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(path);
  if (!doc) return {};
  QString text;
  for (int i = 0; i < doc->numPages(); ++i) text += doc->page(i)->text(QRectF()) + QLatin1Char('\n');
  return text.simplified();
}

// The shipped form of the kind run over the document, as a PDF's text.
QString printed(KsDb& f, int kind, qint64 id, const QString& pdf, QString* error) {
  const report::BuiltinForm* form = nullptr;
  for (const report::BuiltinForm& b : report::builtinForms())
    if (b.kind == kind) form = &b;
  if (!form) return {};
  const std::optional<report::ReportTemplate> t = report::readTemplate(form->templateBytes, error);
  if (!t) return {};
  db::Database reading;
  reading.open(f.path, {true, 10000, true});
  report::DataSets sets;
  for (const report::DataSetQuery& q : form->sets) sets.push_back(report::runDataSetQuery(reading, form->name, q, {id, 0}));
  const auto prepared = report::prepareReport(*t, sets);
  if (!report::writePdf(*prepared, pdf, error)) return {};
  return pdfText(pdf);
}

}  // namespace

class KsPrintTest : public QObject {
  Q_OBJECT
 private slots:
  void everyKindPrintsItsForm_data();
  void everyKindPrintsItsForm();
};

void KsPrintTest::everyKindPrintsItsForm_data() {
  QTest::addColumn<int>("type");
  QTest::addColumn<QString>("title");
  QTest::addColumn<QString>("total");  // the lines' total as printed; empty: the form has none
  QTest::newRow("КС-2") << 1 << u"АКТ О ПРИЕМКЕ ВЫПОЛНЕННЫХ РАБОТ"_s << u"Итого 1 234,50"_s;
  QTest::newRow("КС-3") << 10 << u"СПРАВКА О СТОИМОСТИ ВЫПОЛНЕННЫХ РАБОТ И ЗАТРАТ"_s << u"Всего с учетом НДС: 1 481,40"_s;
  QTest::newRow("КС-6") << 3 << u"ОБЩИЙ ЖУРНАЛ РАБОТ"_s << QString();
  QTest::newRow("КС-6а") << 4 << u"ЖУРНАЛ УЧЕТА ВЫПОЛНЕННЫХ РАБОТ"_s << "1 234,50";
  QTest::newRow("КС-8") << 5 << u"АКТ О СДАЧЕ ЗАКАЗЧИКУ МАТЕРИАЛОВ, ПОДЛЕЖАЩИХ ВОЗВРАТУ"_s << u"Итого 1 234,50"_s;
  QTest::newRow("КС-9") << 6 << u"АКТ О ПРИЕМКЕ МАТЕРИАЛОВ, ПОДЛЕЖАЩИХ ВОЗВРАТУ"_s << u"Итого 1 234,50"_s;
  QTest::newRow("КС-10") << 7 << u"АКТ О СНОСЕ (ПЕРЕНОСЕ) ЗДАНИЙ И СООРУЖЕНИЙ"_s << QString();
  QTest::newRow("КС-17") << 8 << u"АКТ О ПРИОСТАНОВЛЕНИИ СТРОИТЕЛЬСТВА"_s << "1 234,50";
  QTest::newRow("КС-18") << 9 << u"АКТ О ПРЕКРАЩЕНИИ СТРОИТЕЛЬСТВА"_s << "1 234,50";
}

void KsPrintTest::everyKindPrintsItsForm() {
  QFETCH(int, type);
  QFETCH(QString, title);
  QFETCH(QString, total);
  KsDb f;
  const KsKind& kind = *ksKindOfTypeAct(type);
  const qint64 id = addKsDocument(f.session, kind, u"П-77"_s, 1);
  f.db.exec(
      u"UPDATE ACT SET DATE_ACT = '2026-05-04', CLIENT_ACT = 'ООО Заказчик', PODRAYD = 'ООО Подрядчик', "
      "INVESTR = 'ООО Инвестор' WHERE ID = ?"_s,
      {id});
  // Two lines whose amounts make the total, in every amount column the kinds print.
  for (const double part : {1000.0, 234.5})
    f.db.insert("ACT_JOB", {{"ACT_ID", id},
                            {"NAME_JOB", u"Кладка стен"_s},
                            {"COUNTS", 1.0},
                            {"SUMM_UNIT", part},
                            {"SUMM_JOB", part},
                            {"SUMM_OTCHET", part},
                            {"NDS", 20},
                            {"CHECK_NDS", 1},
                            {"SUMM_NDS", part * 0.2},
                            {"SUMM_ALL", part * 1.2},
                            {"SUMM1", part},
                            {"SUMM_STOP", part},
                            {"SUMM_TRAT", part},
                            {"SUMM_PODRAYD", part}});
  if (type == 4) f.db.exec("UPDATE ACT_JOB SET SUMM_ALL = SUMM1 WHERE ACT_ID = ?", {id});
  if (type == 3) f.db.insert("ACT_PERSONALS", {{"ACT_ID", id}, {"NAME_SOTR", u"Петров П. П., прораб"_s}});
  QString error;
  const QString text = printed(f, type, id, f.dir.filePath(u"форма.pdf"_s), &error);
  QVERIFY2(!text.isEmpty(), qPrintable(error));
  QVERIFY2(text.contains(title), qPrintable(text.left(400)));
  QVERIFY2(text.contains(u"Унифицированная форма № "_s + kind.name), qPrintable(text.left(400)));
  QVERIFY(text.contains(u"П-77"_s));
  QVERIFY(text.contains("04.05.2026"));
  QVERIFY(text.contains(u"ООО Заказчик"_s));
  if (kind.hasContract) QVERIFY(text.contains(u"Д-1"_s));
  if (type == 3)
    QVERIFY(text.contains(u"Петров П. П., прораб"_s));
  else
    QVERIFY(text.contains(u"Кладка стен"_s));
  if (!total.isEmpty()) QVERIFY2(text.contains(total), qPrintable(text));
}

KV_TEST(KsPrintTest)
#include "test_ksprint.moc"
