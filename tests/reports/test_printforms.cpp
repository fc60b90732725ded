#include <QTest>

#include "core/db/database.h"
#include "core/db/upgrade.h"
#include "core/refusal.h"
#include "sessionfixture.h"
#include "templates/report/builtinforms.h"
#include "templates/report/printforms.h"
#include "templates/report/templatefile.h"
#include "testregistry.h"

using namespace kv::report;

// The form tree of the print dialog over "data.print" and the user forms, and its actions.
class PrintFormsTest : public QObject {
  Q_OBJECT
 private slots:
  void missingFile();
  void builtinForms();
  void tree_data();
  void tree();
  void actions();
};

namespace {

struct FormsDb : kvtest::SessionDb {
  kv::db::Database forms;
  explicit FormsDb(bool shipped = false) {
    const QString file = QDir(dir.path()).filePath(kPrintFormsFile);
    if (shipped) {
      createPrintFormsFile(file);
    } else {
      kv::db::createDatabaseFile(file, kv::db::printFormsSchema());
    }
    session.dbFolder = dir.path() + '/';
    openPrintForms(forms, session.dbFolder);
  }
  qint64 builtin(int kind, int statickey, int sorts, const QString& name, const QByteArray& tpl = "b") {
    return forms.insert("PRINT_FORMS", {{"TYPEID", kind}, {"STATICKEY", statickey}, {"SORTS", sorts}, {"NAMEFORM", name},
                                        {"USERFORM", 0}, {"DATAFORM", tpl}, {"QUERY1", "SELECT " + QString::number(statickey)},
                                        {"NAMEPARAM1", "Н" + QString::number(statickey)}, {"PARAM1", "a=б"}});
  }
  qint64 user(int kind, int statickey, const QString& name) {
    return db.insert("PRINT_FORMS_USER", {{"TYPEID", kind}, {"STATICKEY", statickey}, {"NAMEFORM", name}, {"USERFORM", 1}, {"DATAFORM", "u"}});
  }
};

QStringList names(const FormTree& t) {
  QStringList out;
  for (const FormNode& n : t.nodes) out << n.name;
  return out;
}

}  // namespace

void PrintFormsTest::missingFile() {
  kvtest::SessionDb f;
  kv::db::Database forms;
  try {
    openPrintForms(forms, f.dir.path() + '/');
    QFAIL("opened a missing file");
  } catch (const kv::Refusal& e) {
    QVERIFY2(e.message().contains("«data.print»") && e.message().contains(QDir::toNativeSeparators(f.dir.path())),
             qPrintable(e.message()));
  }
  QVERIFY(!QFile::exists(f.dir.filePath(kPrintFormsFile)));  // never created
}

void PrintFormsTest::builtinForms() {
  FormsDb f(true);
  const int shipped = f.forms.scalar("SELECT count(*) FROM PRINT_FORMS").toInt();
  QCOMPARE(shipped, int(kv::report::builtinForms().size()));
  // Every kind a window prints has a form, every form's template reads.
  for (int kind : {1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27})
    QVERIFY2(f.forms.hasRows("SELECT 1 FROM PRINT_FORMS WHERE TYPEID = ?", {kind}), qPrintable(QString::number(kind)));
  QSqlQuery q = f.forms.exec("SELECT DATAFORM, NAMEFORM FROM PRINT_FORMS");
  while (q.next()) {
    QString error;
    QVERIFY2(readTemplate(q.value(0).toByteArray(), &error), qPrintable(q.value(1).toString() + error));
  }
  // A newer program adds what is missing by STATICKEY and rewrites no row: an edited form stays.
  f.forms.exec("UPDATE PRINT_FORMS SET DATAFORM = 'edited', NAMEFORM = 'Мой конверт' WHERE STATICKEY = 1101");
  f.forms.exec("DELETE FROM PRINT_FORMS WHERE STATICKEY IN (1501, 2201)");
  QCOMPARE(addMissingBuiltinForms(f.forms), 2);
  QCOMPARE(addMissingBuiltinForms(f.forms), 0);
  QCOMPARE(f.forms.scalar("SELECT count(*) FROM PRINT_FORMS").toInt(), shipped);
  QCOMPARE(f.forms.scalar("SELECT DATAFORM FROM PRINT_FORMS WHERE STATICKEY = 1101").toByteArray(), QByteArray("edited"));
}

void PrintFormsTest::tree_data() {
  QTest::addColumn<int>("kind");
  QTest::addColumn<QStringList>("shown");
  QTest::addColumn<QString>("first");
  QTest::newRow("no forms") << 60 << QStringList{"Основные", "Пользовательские"} << "";
  QTest::newRow("only user forms: the lowest ID runs") << 61 << QStringList{"Основные", "Пользовательские", "Ю1", "Ю2"} << "Ю1";
  QTest::newRow("built-in by SORTS, user by ID") << 62 << QStringList{"Основные", "Б-первая", "Б-вторая", "Пользовательские", "Ю3", "Ю4"}
                                                  << "Б-первая";
}

void PrintFormsTest::tree() {
  QFETCH(int, kind);
  QFETCH(QStringList, shown);
  QFETCH(QString, first);
  FormsDb f;
  f.user(61, 0, "Ю1");
  f.user(61, 0, "Ю2");
  f.builtin(62, 620, 5, "Б-вторая");
  f.builtin(62, 621, 1, "Б-первая");
  f.user(62, 620, "Ю3");
  f.user(62, 620, "Ю4");
  const FormTree t = PrintForms(f.session, f.forms).tree(kind);
  QCOMPARE(names(t), shown);
  QCOMPARE(t.first ? t.find(*t.first)->name : QString(), first);
  // Keys of the two tables never meet, whatever the IDs.
  for (const FormNode& a : t.nodes)
    for (const FormNode& b : t.nodes)
      if (&a != &b) QVERIFY(!(a.key == b.key));
}

void PrintFormsTest::actions() {
  FormsDb f;
  PrintForms forms(f.session, f.forms);
  const qint64 b = f.builtin(62, 620, 1, "Основная", "шаблон");
  const NodeKey builtinNode{NodeKind::Builtin, b};
  auto refusal = [](const std::function<void()>& act) {
    try {
      act();
    } catch (const kv::Refusal& e) {
      return e.message();
    }
    return QString();
  };
  QCOMPARE(refusal([&] { forms.createFrom(62, {NodeKind::Group, kBuiltinGroup}, "x"); }),
           QString("Необходимо выбрать печатную форму из списка!"));
  // A copy of a built-in form, then a copy of the copy: both keep the STATICKEY and run with
  // the built-in form's data sets.
  const NodeKey copy = forms.createFrom(62, builtinNode, "Копия");
  const NodeKey copy2 = forms.createFrom(62, copy, "");  // an empty name is stored
  QCOMPARE(f.value("SELECT STATICKEY FROM PRINT_FORMS_USER WHERE ID = ?", {copy2.id}).toInt(), 620);
  QCOMPARE(forms.templateOf(copy2), QByteArray("шаблон"));
  const FormTree t = forms.tree(62);
  QCOMPARE(names(t), (QStringList{"Основные", "Основная", "Пользовательские", "Копия", ""}));
  const std::vector<DataSetQuery> sets = forms.dataSets(*t.find(copy2));
  QCOMPARE(int(sets.size()), 1);
  QCOMPARE(sets[0].name, QString("Н620"));
  QCOMPARE(sets[0].aliases, (AliasList{{"a", "б"}}));
  QCOMPARE(forms.dataSets(*t.find(builtinNode))[0].sql, sets[0].sql);
  // A user form whose built-in form is gone runs with no data sets.
  f.user(62, 999, "Сирота");
  QVERIFY(forms.dataSets(*forms.tree(62).find({NodeKind::User, copy2.id + 1})).empty());

  forms.rename(copy, "Новое имя");
  QCOMPARE(f.value("SELECT NAMEFORM FROM PRINT_FORMS_USER WHERE ID = ?", {copy.id}).toString(), QString("Новое имя"));
  QCOMPARE(forms.templateOf(copy), QByteArray("шаблон"));
  QCOMPARE(refusal([&] { forms.rename(builtinNode, "x"); }), QString("Основные печатные формы нельзя переименовать!"));
  QCOMPARE(refusal([&] { forms.remove(builtinNode); }), QString("Основные печатные формы нельзя удалить!"));
  forms.remove(copy);
  QVERIFY(!f.db.hasRows("SELECT 1 FROM PRINT_FORMS_USER WHERE ID = ?", {copy.id}));

  // Editing: a user form always; a built-in form, which every user of the file prints, only
  // without the template ban.
  forms.storeTemplate(copy2, "мой");
  QCOMPARE(forms.templateOf(copy2), QByteArray("мой"));
  forms.storeTemplate(builtinNode, "общий");
  QCOMPARE(forms.templateOf(builtinNode), QByteArray("общий"));
  f.restrict({"IS_SH"});
  QCOMPARE(refusal([&] { forms.storeTemplate(builtinNode, "нет"); }), QString("Вам запрещено редактирование шаблонов."));
  QCOMPARE(forms.templateOf(builtinNode), QByteArray("общий"));
  forms.storeTemplate(copy2, "можно");
  QCOMPARE(forms.templateOf(copy2), QByteArray("можно"));
}

KV_TEST(PrintFormsTest)
#include "test_printforms.moc"
