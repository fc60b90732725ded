#include <poppler-qt6.h>

#include <QTest>

#include "construction/ksdocuments.h"
#include "construction/kskinds.h"
#include "core/db/database.h"
#include "ksfixture.h"
#include "templates/report/builtinforms.h"
#include "templates/report/exports.h"
#include "templates/report/layout.h"
#include "templates/report/templatefile.h"
#include "testregistry.h"

using namespace kv;
using namespace kv::construction;
using kstest::k;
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
  QTest::newRow("КС-2") << 1 << k("АКТ О ПРИЕМКЕ ВЫПОЛНЕННЫХ РАБОТ") << k("Итого 1 234,50");
  QTest::newRow("КС-3") << 10 << k("СПРАВКА О СТОИМОСТИ ВЫПОЛНЕННЫХ РАБОТ И ЗАТРАТ") << k("Всего с учетом НДС: 1 481,40");
  QTest::newRow("КС-6") << 3 << k("ОБЩИЙ ЖУРНАЛ РАБОТ") << QString();
  QTest::newRow("КС-6а") << 4 << k("ЖУРНАЛ УЧЕТА ВЫПОЛНЕННЫХ РАБОТ") << k("1 234,50");
  QTest::newRow("КС-8") << 5 << k("АКТ О СДАЧЕ ЗАКАЗЧИКУ МАТЕРИАЛОВ, ПОДЛЕЖАЩИХ ВОЗВРАТУ") << k("Итого 1 234,50");
  QTest::newRow("КС-9") << 6 << k("АКТ О ПРИЕМКЕ МАТЕРИАЛОВ, ПОДЛЕЖАЩИХ ВОЗВРАТУ") << k("Итого 1 234,50");
  QTest::newRow("КС-10") << 7 << k("АКТ О СНОСЕ (ПЕРЕНОСЕ) ЗДАНИЙ И СООРУЖЕНИЙ") << QString();
  QTest::newRow("КС-17") << 8 << k("АКТ О ПРИОСТАНОВЛЕНИИ СТРОИТЕЛЬСТВА") << k("1 234,50");
  QTest::newRow("КС-18") << 9 << k("АКТ О ПРЕКРАЩЕНИИ СТРОИТЕЛЬСТВА") << k("1 234,50");
}

void KsPrintTest::everyKindPrintsItsForm() {
  QFETCH(int, type);
  QFETCH(QString, title);
  QFETCH(QString, total);
  KsDb f;
  const KsKind& kind = *ksKindOfTypeAct(type);
  const qint64 id = addKsDocument(f.session, kind, k("П-77"), 1);
  f.db.exec(k("UPDATE ACT SET DATE_ACT = '2026-05-04', CLIENT_ACT = 'ООО Заказчик', PODRAYD = 'ООО Подрядчик', "
              "INVESTR = 'ООО Инвестор' WHERE ID = ?"),
            {id});
  // Two lines whose amounts make the total, in every amount column the kinds print.
  for (const double part : {1000.0, 234.5})
    f.db.insert(k("ACT_JOB"), {{k("ACT_ID"), id}, {k("NAME_JOB"), k("Кладка стен")}, {k("COUNTS"), 1.0}, {k("SUMM_UNIT"), part},
                               {k("SUMM_JOB"), part}, {k("SUMM_OTCHET"), part}, {k("NDS"), 20}, {k("CHECK_NDS"), 1},
                               {k("SUMM_NDS"), part * 0.2}, {k("SUMM_ALL"), part * 1.2}, {k("SUMM1"), part},
                               {k("SUMM_STOP"), part}, {k("SUMM_TRAT"), part}, {k("SUMM_PODRAYD"), part}});
  if (type == 4) f.db.exec(k("UPDATE ACT_JOB SET SUMM_ALL = SUMM1 WHERE ACT_ID = ?"), {id});
  if (type == 3) f.db.insert(k("ACT_PERSONALS"), {{k("ACT_ID"), id}, {k("NAME_SOTR"), k("Петров П. П., прораб")}});
  QString error;
  const QString text = printed(f, type, id, f.dir.filePath(k("форма.pdf")), &error);
  QVERIFY2(!text.isEmpty(), qPrintable(error));
  QVERIFY2(text.contains(title), qPrintable(text.left(400)));
  QVERIFY2(text.contains(k("Унифицированная форма № ") + kind.name), qPrintable(text.left(400)));
  QVERIFY(text.contains(k("П-77")));
  QVERIFY(text.contains(k("04.05.2026")));
  QVERIFY(text.contains(k("ООО Заказчик")));
  if (kind.hasContract) QVERIFY(text.contains(k("Д-1")));
  if (type == 3) QVERIFY(text.contains(k("Петров П. П., прораб")));
  else QVERIFY(text.contains(k("Кладка стен")));
  if (!total.isEmpty()) QVERIFY2(text.contains(total), qPrintable(text));
}

KV_TEST(KsPrintTest)
#include "test_ksprint.moc"
