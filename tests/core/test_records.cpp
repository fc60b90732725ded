/*
 * Checks declarations of records against the database schema. rec::resolve() takes a declaration
 * and fills in what it leaves out, such as sizes and editors, and rec::checkRecord() returns the
 * faults of the result as texts, an empty list meaning a sound record. The tests look for a
 * fragment of the expected message, so a fault may come in company. Picker names are looked up in
 * a registry outside the record, which the last test fills and empties itself.
 */
#include "testregistry.h"

#include <QTest>

#include "core/pickers.h"
#include "core/records/record.h"

// Lets QTest carry a Record in a data column and QFETCH take it out again; the macro has to stand
// outside any namespace.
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
  void pickersAreFoundByName();
};

void RecordsTest::typesAndSizesComeFromTheSchema() {
  const Record r = rec::resolve({"ContrAgent", "Код",
                                 {Field("name_agent", "Наименование"), Field("passNumber", "Номер"),
                                  Field("MYORG", "Своя организация"), Field("dateB", "Дата рождения"),
                                  Field("PAPKA", "Папка")}});
  // The declaration names no size, so the 255 can only have come through resolve().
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
  // The two names differ in case alone and still count as one column. The second field has an
  // object name of its own, so the repeated column is what the row is about.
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
  QTest::newRow("folder without its tree")
      << Record{"ContrAgent", "Код", {Field("PAPKA", "Папка").as(Editor::Folder)}} << "не названо дерево";
  // The values go in by position: the last one, NO_NAME, is the column for the journal's header,
  // which the table does not have.
  QTest::newRow("journal header of no column")
      << Record{"ContrAgent", "Код", {Field("INN", "ИНН")}, {}, "Изменение", "Для %1", "NO_NAME"} << "заголовка журнала";
  QTest::newRow("blob edited") << Record{"FILES_OTHE", "KOD", {Field("FILE", "Файл").as(Editor::Line)}}
                               << "нельзя править";
}

void RecordsTest::faults() {
  QFETCH(Record, record);
  QFETCH(QString, expected);
  // Rows with an unknown table or column pass through resolve() as well, so it must let them by
  // and leave the complaint to checkRecord().
  const QStringList errors = rec::checkRecord(rec::resolve(record));
  QVERIFY2(!errors.isEmpty() && errors.join('\n').contains(expected), qPrintable(errors.join('\n')));
}

void RecordsTest::groupsAndColumns() {
  const Record r{"ContrAgent",
                 "Код",
                 {Field("name_agent", "Наименование"), Field("INN", "ИНН").group("Реквизиты"),
                  Field("PAPKA", "Папка").reference("folders", "DEFROL").notListed(), Field("KPP", "КПП").group("Реквизиты"),
                  Field("dop1", "Реквизиты").listOnly()}};
  // A field without a group belongs to the group with the empty name, and a group used twice is
  // listed once, in the order of first use.
  QCOMPARE(r.groups(), (QStringList{"", "Реквизиты"}));
  QCOMPARE(r.inGroup("Реквизиты").size(), 2);
  // A reference brings its text column right after its key column, hence DEFROL behind PAPKA. The
  // list-only dop1 is left out of the card.
  QCOMPARE(r.cardColumns(), (QStringList{"name_agent", "INN", "PAPKA", "DEFROL", "KPP"}));
  // Five fields less PAPKA, which is notListed(); dop1 does count here.
  QCOMPARE(r.listFields().size(), 4);
}

// A declaration names its pickers; one nobody registered (a field's, a source's or a text's) is
// a fault, as is a source's contract editor that is not declared. A reference is listed by its
// text column under its own caption.
void RecordsTest::pickersAreFoundByName() {
  // This picker picks nothing: the checks ask whether the name is registered, not what the
  // function returns.
  registerPicker("known", [](Session&, const PickContext&, QWidget*) { return std::optional<Picked>(); });
  const Record sound = rec::resolve({"DOVER", "KOD", {
      Field("DOG_ID", "Договор").reference("known", "NOMER_DOC"),
      Field("VIDAN_ID", "Кому выдана").reference("known", "VIDAN").from("Из договора", "DOG_ID").from("Из справочника"),
      Field("OSNOV", "Основание").picks("known", "Основания")}});
  QVERIFY2(rec::checkRecord(sound).isEmpty(), qPrintable(rec::checkRecord(sound).join('\n')));
  QCOMPARE(sound.field("VIDAN_ID")->listedColumn(), QString("VIDAN"));
  const QList<std::pair<Field, QString>> faults = {
      {Field("VIDAN_ID", "Кому выдана").reference("unknown", "VIDAN"), "выбор «unknown» поля «VIDAN_ID» не зарегистрирован"},
      {Field("VIDAN_ID", "Кому выдана").reference("known", "VIDAN").from("Из договора", {}, "other"), "выбор «other»"},
      {Field("OSNOV", "Основание").picks("memoNobodyHas"), "выбор «memoNobodyHas»"},
      {Field("VIDAN_ID", "Кому выдана").reference("known", "VIDAN").from("Из договора", "NO_FIELD"), "нет поля договора «NO_FIELD»"},
  };
  for (const auto& [field, expected] : faults) {
    // The faulty field is declared alone, so a message found here is not owed to a neighbour.
    const QStringList errors = rec::checkRecord(rec::resolve({"DOVER", "KOD", {field}}));
    QVERIFY2(errors.join('\n').contains(expected), qPrintable(errors.join('\n')));
  }
  // An empty function under the name takes the picker away again. The record resolved earlier is
  // now at fault, so the registry is asked at the time of the check and not remembered by
  // resolve().
  registerPicker("known", {});
  QVERIFY(!rec::checkRecord(sound).isEmpty());
}

KV_TEST(RecordsTest)
#include "test_records.moc"
