#include <QLabel>
#include <QSet>
#include <QTest>
#include <QTreeWidget>

#include "core/db/schema.h"
#include "core/db/upgrade.h"
#include "sessionfixture.h"
#include "templates/report/documenteditor.h"
#include "templates/report/templatefile.h"
#include "templates/ui/printdoc.h"
#include "templates/ui/prints.h"
#include "templates/ui/reportview.h"
#include "testregistry.h"

using namespace kv::report;

// "Редактор документов": object trees by key, each kind's data sets, the forms of the main
// database and their actions.
class DocumentEditorTest : public QObject {
  Q_OBJECT
 private slots:
  void contractTree();
  void mainDocumentAndCounterpartyTrees();
  void dataSetsOfEachKind();
  void builtinFormsSeeded();
  void dialog();
};

namespace {

// A contract with three parties (two with print roles), an agreement, a main document, acts of
// each kind, an invoice; and its snapshot copy, which keeps the number and has rows of its own.
struct EditorDb : kvtest::SessionDb {
  kv::db::Database reading;
  EditorDb() {
    exec("INSERT INTO Dogovor (\"Код\", Noner_doc, Predmet) VALUES (7, 'Д-7/2026', 'Поставка'), (8, 'Д-7/2026', 'Копия')");
    exec("UPDATE Dogovor SET ORIGIN_ID = 7 WHERE \"Код\" = 8");
    exec("INSERT INTO ContrAgent (\"Код\", name_agent, INN) VALUES (3, 'ООО Ромашка', '7701'), (4, 'АО Лютик', '7702'),"
         " (5, 'ИП Иванов', '7703')");
    exec("INSERT INTO BANK (Contr_nom, osn, name_ba, RAS_ba) VALUES (3, 0, 'Не основной', '1'), (3, 1, 'Основной банк', '4070'),"
         " (3, 1, 'Второй основной', '4080')");
    exec("INSERT INTO Spisok_agent (\"Код\", DOG_ID, AGENT_ID, Name_ag, rol_contr, PRINT_ROLE_ID) VALUES"
         " (1, 7, 3, 'ООО Ромашка', 'Заказчик', 1), (2, 7, 4, 'АО Лютик', 'Исполнитель', 2), (3, 7, 5, 'ИП Иванов', 'Поручитель', NULL),"
         " (4, 8, 4, 'АО Лютик', 'Заказчик', 1)");
    exec("INSERT INTO Postavshik (\"Код\", DOG_ID, Name_Post, Contact_post, edit_summ) VALUES (10000, 7, '1', '2026-04-01', 900),"
         " (11, 8, '9', NULL, NULL)");
    exec("INSERT INTO DOC (KOD, DOG_ID, NOMER_DOC, DATE_DOC, DOC_NAMES) VALUES (20, 7, 'ВД-1', '2026-05-02', 'Записка')");
    exec("INSERT INTO ACT (ID, DOC_ID, NOMER_ACT, TYPE_ACT, CLIENT_ACT_ID, SUMM_ACT) VALUES (30, 7, 'А-1', 0, 4, 100),"
         " (31, 7, 'Б-2', NULL, 4, 200), (32, 7, 'К-3', 1, 3, 300), (33, 8, 'А-9', 0, 3, 1)");
    exec("INSERT INTO ACT_JOB (ACT_ID, NAME_JOB, SUMM_JOB) VALUES (31, 'Работа счёта', 10), (32, 'Работа КС', 20)");
    exec("INSERT INTO SHET (ID, DOC_ID, NOMER_SHET, CLIENT_SHET_ID, SUMM_SHET) VALUES (40, 7, 'СФ-1', 4, 50)");
    reading.open(path, {true, 10000, true});
  }
};

QStringList names(const std::vector<ObjectNode>& nodes) {
  QStringList out;
  for (const ObjectNode& n : nodes) out << (n.key.kind == 0 ? QString() : QStringLiteral("  ")) + n.name;
  return out;
}

const ObjectNode* nodeOf(const std::vector<ObjectNode>& nodes, int kind, qint64 id) {
  for (const ObjectNode& n : nodes)
    if (n.key == ObjectKey{kind, id}) return &n;
  return nullptr;
}

QStringList treeTexts(QTreeWidget* t) {
  QStringList out;
  for (QTreeWidgetItemIterator it(t); *it; ++it) out << (*it)->text(0);
  return out;
}

}  // namespace

void DocumentEditorTest::contractTree() {
  EditorDb f;
  DocumentEditor logic(f.session);
  EditorState s;
  s.contractId = 7;
  std::vector<ObjectNode> tree = logic.objectTree(s);
  // Rows found by the contract's key: an act of no type is an act, a bill and a KS-2 alike.
  QCOMPARE(names(tree), (QStringList{"Договоры (1)", "  Д-7/2026", "Контрагенты (3)", "  ООО Ромашка(Заказчик)",
                                     "  АО Лютик(Исполнитель)", "  ИП Иванов(Поручитель)", "Доп. соглашения (1)",
                                     "  №1 от 01.04.2026", "Основные документы (1)", "  №ВД-1 от 02.05.2026", "Акты (2)",
                                     "  №А-1", "  №Б-2", "Счета (1)", "  №Б-2", "КС-2 (2)", "  №Б-2", "  №К-3",
                                     "Счет-фактуры (1)", "  №СФ-1"}));
  // Slots by print role; the party without a role fills none.
  QCOMPARE(s.agents, (std::array<qint64, 4>{3, 4, 0, 0}));
  QCOMPARE(nodeOf(tree, kEditContract, 7)->state.agents, s.agents);
  // Keys never meet: the agreement 10000 is not a group, each act kind keeps its own node.
  QSet<QPair<int, qint64>> keys;
  for (const ObjectNode& n : tree) keys.insert({n.key.kind, n.key.id});
  QCOMPARE(keys.size(), qsizetype(tree.size()));
  QCOMPARE(nodeOf(tree, kEditAgreement, 10000)->state.dopSogId, 10000);
  QCOMPARE(nodeOf(tree, kEditKs2, 31)->state.ks2Id, 31);
  QCOMPARE(nodeOf(tree, kEditKs2, 31)->state.contractId, 7);
  // A counterparty node switches to one counterparty in the first slot.
  const ObjectNode* party = nodeOf(tree, kEditCounterparty, 2);
  QCOMPARE(party->state.mode, int(kEditCounterparty));
  QCOMPARE(party->state.agents, (std::array<qint64, 4>{4, 0, 0, 0}));
  // The snapshot copy has only its own rows; a renumbered contract keeps all of its own.
  EditorState copy;
  copy.contractId = 8;
  QCOMPARE(names(logic.objectTree(copy)),
           (QStringList{"Договоры (1)", "  Д-7/2026", "Контрагенты (1)", "  АО Лютик(Заказчик)", "Доп. соглашения (1)", "  №9",
                        "Основные документы (0)", "Акты (1)", "  №А-9", "Счета (0)", "КС-2 (0)", "Счет-фактуры (0)"}));
  QCOMPARE(copy.agents, (std::array<qint64, 4>{4, 0, 0, 0}));
  f.exec("UPDATE Dogovor SET Noner_doc = 'Д-8' WHERE \"Код\" = 7");
  const std::vector<ObjectNode> renumbered = logic.objectTree(s);
  QCOMPARE(renumbered.size(), tree.size());
  QCOMPARE(nodeOf(renumbered, kEditContract, 7)->name, QString("Д-8"));
}

void DocumentEditorTest::mainDocumentAndCounterpartyTrees() {
  EditorDb f;
  DocumentEditor logic(f.session);
  EditorState doc;
  doc.mode = kEditMainDocument;
  doc.docMainId = 20;
  const std::vector<ObjectNode> tree = logic.objectTree(doc);
  QCOMPARE(names(tree), (QStringList{"Основные документы (1)", "  №ВД-1 от 02.05.2026", "Договоры (1)", "  Д-7/2026",
                                     "Контрагенты (3)", "  ООО Ромашка(Заказчик)", "  АО Лютик(Исполнитель)",
                                     "  ИП Иванов(Поручитель)"}));
  QCOMPARE(doc.contractId, 7);  // by the document's DOG_ID
  QCOMPARE(nodeOf(tree, kEditMainDocument, 20)->state.contractId, 7);
  EditorState agent;
  agent.mode = kEditCounterparty;
  agent.agents[0] = 5;
  QCOMPARE(names(logic.objectTree(agent)), (QStringList{"Контрагенты (1)", "  ИП Иванов"}));
  agent.agents[0] = 99;
  QCOMPARE(names(logic.objectTree(agent)), (QStringList{"Контрагенты (0)"}));
}

void DocumentEditorTest::dataSetsOfEachKind() {
  EditorDb f;
  DocumentEditor logic(f.session);
  EditorState s;
  s.contractId = 7;
  logic.objectTree(s);
  s.dopSogId = 10000;
  s.docMainId = 20;
  s.actId = 30;
  s.billId = 31;
  s.ks2Id = 32;
  s.invoiceId = 40;
  struct Case {
    int kind;
    QString set, alias, value;
  };
  const Case cases[] = {
      {kEditContract, "Договор", "НомерДоговора", "Д-7/2026"},
      {kEditContract, "НашаОрганизация", "Наименование", "ООО Ромашка"},
      {kEditContract, "Контрагент2", "ИНН", "7702"},
      // One main bank for all four bank fields.
      {kEditContract, "НашаОрганизация", "БанкНаименование", "Основной банк"},
      {kEditContract, "НашаОрганизация", "БанкРасчетныйСчет", "4070"},
      {kEditCounterparty, "НашаОрганизация", "Наименование", "ООО Ромашка"},
      {kEditAgreement, "ДопСоглашения", "НомерДопСоглашения", "1"},
      {kEditAgreement, "Контрагент2", "Наименование", "АО Лютик"},
      {kEditMainDocument, "ОсновныеДокументы", "Название", "Записка"},
      {kEditAct, "Акт", "НомерАкта", "А-1"},
      {kEditAct, "Акт", "ЗаказчикНаименование", "АО Лютик"},
      {kEditBill, "Счет", "НомерСчета", "Б-2"},
      {kEditBill, "СчетСписокРабот", "Наименование", "Работа счёта"},
      {kEditKs2, "КС2", "НомерКС2", "К-3"},
      // The KS-2's works under the bill's works' name.
      {kEditKs2, "СчетСписокРабот", "Наименование", "Работа КС"},
      {kEditInvoice, "СчетФактура", "НомерСчетФактуры", "СФ-1"},
      {kEditInvoice, "СчетФактура", "ЗаказчикИНН", "7702"},
      {kEditInvoice, "Договор", "ПредметДоговора", "Поставка"},
  };
  for (const Case& c : cases) {
    s.mode = c.kind;
    const std::vector<BoundQuery> queries = logic.dataSets(f.reading, s);
    QStringList got;
    DataSets sets;
    for (const BoundQuery& q : queries) {
      got << q.query.name;
      sets.push_back(runDataSetQuery(f.reading, "Форма", q.query, {q.id, 0}));
    }
    QCOMPARE(got, editorDataSetNames(c.kind));
    const DataSet* set = findDataSet(sets, c.set);
    QVERIFY2(set, qPrintable(c.set));
    const int col = set->columnOf({c.set, c.alias, {}});
    QVERIFY2(col >= 0, qPrintable(c.alias));
    QCOMPARE(set->value(0, col).toString(), c.value);
  }
  // A bill's data set holds no act of another kind.
  s.mode = kEditBill;
  s.billId = 32;
  for (const BoundQuery& q : logic.dataSets(f.reading, s))
    if (q.query.name == "Счет") QVERIFY(runDataSetQuery(f.reading, "Форма", q.query, {q.id, 0}).rows.empty());
}

void DocumentEditorTest::builtinFormsSeeded() {
  EditorDb f;
  // One built-in form a kind, each a template the reader takes.
  for (int kind = 1; kind <= 8; ++kind) {
    QSqlQuery q = f.db.exec("SELECT DATAFORM, USERFORM FROM PRINT_FORMS WHERE TYPEID = ?", {kind});
    QVERIFY(q.next());
    QCOMPARE(q.value(1).toInt(), 0);
    QString error;
    QVERIFY2(readTemplate(q.value(0).toByteArray(), &error), qPrintable(error));
  }
  // The upgrade adds a missing one by STATICKEY and leaves an existing one as it is.
  f.exec("DELETE FROM PRINT_FORMS WHERE STATICKEY = 101");
  f.exec("UPDATE PRINT_FORMS SET NAMEFORM = 'Правленая' WHERE STATICKEY = 201");
  kv::db::upgradeSchema(f.db, kv::db::mainSchema());
  QCOMPARE(f.count("SELECT COUNT(*) FROM PRINT_FORMS WHERE STATICKEY = 101"), 1);
  QCOMPARE(f.value("SELECT NAMEFORM FROM PRINT_FORMS WHERE STATICKEY = 201").toString(), QString("Правленая"));
}

void DocumentEditorTest::dialog() {
  EditorDb f;
  TPRINTS dlg(f.session);
  EditorState s;
  s.contractId = 7;
  QVERIFY(dlg.prepare(s));
  dlg.waitForRun();
  QCOMPARE(treeTexts(dlg.formTree()), (QStringList{"Основные", "Договор", "Пользовательские"}));
  QCOMPARE(dlg.captionLine()->text(), QString("Договор: Д-7/2026; Печатная форма: Договор"));
  QVERIFY(dlg.preview()->report() && !dlg.preview()->report()->pages.empty());
  // A counterparty chosen: its kind's forms, its data, a caption made anew.
  dlg.chooseObject({kEditCounterparty, 2});
  dlg.waitForRun();
  QCOMPARE(dlg.state().mode, int(kEditCounterparty));
  QCOMPARE(treeTexts(dlg.formTree()), (QStringList{"Основные", "Карточка контрагента", "Пользовательские"}));
  QCOMPARE(dlg.captionLine()->text(), QString("Контрагент: АО Лютик(Исполнитель); Печатная форма: Карточка контрагента"));
  const DataSet* own = findDataSet(dlg.lastSets(), "НашаОрганизация");
  QVERIFY(own && own->value(0, own->columnOf({"", "Наименование", ""})).toString() == "АО Лютик");
  dlg.chooseObject({0, 1});  // a group: nothing
  QCOMPARE(dlg.state().mode, int(kEditCounterparty));
  // Built-in forms refuse change; copying one is allowed.
  const qint64 builtin = f.value("SELECT ID FROM PRINT_FORMS WHERE STATICKEY = 201").toLongLong();
  const QString refusals[] = {"Основные печатные формы нельзя редактировать!", "Основные печатные формы нельзя переименовать!",
                              "Основные печатные формы нельзя удалить!"};
  void (TPRINTS::*acts[])() = {&TPRINTS::editCurrent, &TPRINTS::renameCurrent, &TPRINTS::deleteCurrent};
  for (int i = 0; i < 3; ++i) {
    dlg.selectForm(builtin);
    (dlg.*acts[i])();
    QCOMPARE(f.dialogs.calls().last().text, refusals[i]);
  }
  QCOMPARE(f.count("SELECT COUNT(*) FROM PRINT_FORMS WHERE TYPEID = 2"), 1);
  dlg.formTree()->setCurrentItem(dlg.formTree()->topLevelItem(0));
  dlg.createFromCurrent();
  QCOMPARE(f.dialogs.calls().last().text, QString("Необходимо выбрать печатную форму из списка!"));
  dlg.selectForm(builtin);
  f.dialogs.answerInput(true, "Моя карточка");
  dlg.createFromCurrent();
  dlg.waitForRun();
  const qint64 copy = f.value("SELECT ID FROM PRINT_FORMS WHERE NAMEFORM = 'Моя карточка'").toLongLong();
  QCOMPARE(f.value("SELECT USERFORM FROM PRINT_FORMS WHERE ID = ?", {copy}).toInt(), 1);
  QCOMPARE(f.value("SELECT DATAFORM FROM PRINT_FORMS WHERE ID = ?", {copy}).toByteArray(),
           f.value("SELECT DATAFORM FROM PRINT_FORMS WHERE ID = ?", {builtin}).toByteArray());
  QCOMPARE(dlg.currentForm()->id, copy);
  QCOMPARE(dlg.captionLine()->text(), QString("Контрагент: АО Лютик(Исполнитель); Печатная форма: Моя карточка"));
  // A new form starts from the blank page; a user form is edited, renamed and deleted.
  f.dialogs.answerInput(true, "Пустая");
  dlg.createNew();
  dlg.waitForRun();
  const qint64 blank = dlg.currentForm()->id;
  QCOMPARE(readTemplate(f.value("SELECT DATAFORM FROM PRINT_FORMS WHERE ID = ?", {blank}).toByteArray())->bands.size(), size_t(1));
  int opened = 0;
  TPRINTDOC::templateEditor() = [&](QWidget*, const QByteArray& t, const DataSets& live) -> std::optional<QByteArray> {
    ++opened;
    if (!findDataSet(live, "НашаОрганизация")) return std::nullopt;
    ReportTemplate tpl = *readTemplate(t);
    tpl.bands.front().objects.front().text = {Segment::literal("Правка "), Segment::of({"НашаОрганизация", "ИНН", "INN"})};
    return writeTemplate(tpl);
  };
  f.dialogs.answer(1);
  dlg.editCurrent();
  dlg.waitForRun();
  TPRINTDOC::templateEditor() = {};
  QCOMPARE(opened, 1);
  QCOMPARE(f.dialogs.calls().last().text, QString("Сохранить измененную печатную форму ?"));
  bool shown = false;
  for (const PreparedPage& p : dlg.preview()->report()->pages)
    for (const DisplayItem& i : p.items) shown |= i.text == "Правка 7702";
  QVERIFY(shown);
  f.dialogs.answerInput(true, "Пустая 2");
  dlg.renameCurrent();
  QCOMPARE(f.value("SELECT NAMEFORM FROM PRINT_FORMS WHERE ID = ?", {blank}).toString(), QString("Пустая 2"));
  dlg.waitForRun();
  f.dialogs.answer(1);
  dlg.deleteCurrent();
  dlg.waitForRun();
  QCOMPARE(f.dialogs.calls().last().text, QString("Удалить документ ?"));
  QCOMPARE(f.count("SELECT COUNT(*) FROM PRINT_FORMS WHERE ID = ?", {blank}), 0);
  QCOMPARE(treeTexts(dlg.formTree()), (QStringList{"Основные", "Карточка контрагента", "Пользовательские", "Моя карточка"}));
}

KV_TEST(DocumentEditorTest)
#include "test_documenteditor.moc"
