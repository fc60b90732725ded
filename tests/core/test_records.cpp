#include "testregistry.h"

#include <QTest>

#include "core/records/record.h"

Q_DECLARE_METATYPE(kv::rec::Record)

using namespace kv;
using rec::Editor;
using rec::Field;
using rec::Record;

class RecordsTest : public QObject {
  Q_OBJECT
 private slots:
  void typesAndSizesComeFromTheSchema();
  void faults_data();
  void faults();
  void groupsAndColumns();
};

void RecordsTest::typesAndSizesComeFromTheSchema() {
  const Record r = rec::resolve({"ContrAgent", "Код",
                                 {Field("name_agent", "Наименование"), Field("passNumber", "Номер"),
                                  Field("MYORG", "Своя организация"), Field("dateB", "Дата рождения"),
                                  Field("PAPKA", "Папка")}});
  QCOMPARE(r.field("name_agent")->size, 255);
  QCOMPARE(r.field("PASSNUMBER")->size, 10);  // names without regard to case
  QCOMPARE(r.field("MYORG")->resolvedEditor(), Editor::Check);
  QCOMPARE(r.field("dateB")->resolvedEditor(), Editor::Date);
  QCOMPARE(r.field("PAPKA")->valueKind(), rec::ValueKind::Integer);
  QVERIFY(rec::checkRecord(r).isEmpty());
}

void RecordsTest::faults_data() {
  QTest::addColumn<Record>("record");
  QTest::addColumn<QString>("expected");
  QTest::newRow("no table") << Record{"NoSuchTable", "ID", {}} << "таблицы нет";
  QTest::newRow("no key") << Record{"ContrAgent", "ID", {}} << "нет ключа";
  QTest::newRow("no column") << Record{"ContrAgent", "Код", {Field("nope", "Нет")}} << "нет поля «nope»";
  QTest::newRow("twice") << Record{"ContrAgent", "Код", {Field("INN", "ИНН"), Field("inn", "ИНН 2").objectName("x")}}
                         << "описано дважды";
  QTest::newRow("same objectName")
      << Record{"ContrAgent", "Код", {Field("INN", "ИНН").objectName("e"), Field("KPP", "КПП").objectName("e")}}
      << "имя «e»";
  QTest::newRow("no caption") << Record{"ContrAgent", "Код", {Field("INN", "")}} << "нет подписи";
  QTest::newRow("reference without picker")
      << Record{"ContrAgent", "Код", {Field("PAPKA", "Папка").as(Editor::Reference)}} << "не назван выбор";
  QTest::newRow("missing text column")
      << Record{"ContrAgent", "Код", {Field("PAPKA", "Папка").reference("folders", "NO_TEXT")}} << "нет поля текста";
  QTest::newRow("missing shown text")
      << Record{"ispoln", "Код", {Field("AGENT_ID", "Контрагент").reference("counterparty").shownFrom("ContrAgent", "Код", "NO_NAME")}}
      << "нет текста «ContrAgent.NO_NAME»";
  QTest::newRow("blob edited") << Record{"FILES_OTHE", "KOD", {Field("FILE", "Файл").as(Editor::Line)}}
                               << "нельзя править";
}

void RecordsTest::faults() {
  QFETCH(Record, record);
  QFETCH(QString, expected);
  const QStringList errors = rec::checkRecord(rec::resolve(record));
  QVERIFY2(!errors.isEmpty() && errors.join('\n').contains(expected), qPrintable(errors.join('\n')));
}

void RecordsTest::groupsAndColumns() {
  const Record r{"ContrAgent",
                 "Код",
                 {Field("name_agent", "Наименование"), Field("INN", "ИНН").group("Реквизиты"),
                  Field("PAPKA", "Папка").reference("folders", "DEFROL").notListed(), Field("KPP", "КПП").group("Реквизиты"),
                  Field("dop1", "Реквизиты").listOnly()}};
  QCOMPARE(r.groups(), (QStringList{"", "Реквизиты"}));
  QCOMPARE(r.inGroup("Реквизиты").size(), 2);
  QCOMPARE(r.cardColumns(), (QStringList{"name_agent", "INN", "PAPKA", "DEFROL", "KPP"}));
  QCOMPARE(r.listFields().size(), 4);
}

KV_TEST(RecordsTest)
#include "test_records.moc"
