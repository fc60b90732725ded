#include <QAbstractItemModel>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include "agentfixture.h"
#include "core/ui/celltips.h"
#include "core/ui/shapes/actionbar.h"
#include "core/ui/files/filelist.h"
#include "core/ui/shapes/cardform.h"
#include "core/ui/shapes/listform.h"
#include "core/ui/shapes/cardpages.h"
#include "counterparties/ui/agentcard.h"
#include "screenroom.h"
#include "testregistry.h"

using namespace kv::counterparties;
using kvtest::AgentFixture;
using kv::ui::ScriptedDialogs;

namespace {

QLineEdit* line(const AgentCard& c, const char* column) {
  return qobject_cast<QLineEdit*>(c.editor(QLatin1String(column)));
}

// A new counterparty as the list makes one: a row with whatever the caller put in it.
qint64 insertNew(AgentFixture& f) {
  return f.db.insert(QStringLiteral("ContrAgent"), {{QStringLiteral("Tip"), QStringLiteral("ИП")}});
}

kv::counterparties::lookup::CompanySuggestion company(const QString& name, const QString& address) {
  kv::counterparties::lookup::CompanySuggestion r;
  r.fullName = name;
  r.address = address;
  return r;
}

bool infoShown(const ScriptedDialogs& d, const QString& start) {
  for (const auto& c : d.calls())
    if (c.kind == ScriptedDialogs::Kind::Info && c.text.startsWith(start)) return true;
  return false;
}

}  // namespace

class AgentCardTest : public QObject {
  Q_OBJECT
 private slots:
  void newCardSavesAsLegalEntity();
  void existingCardSaveWritesRowAndJournal();
  void duplicateStopsEverySave();
  void discardedNewCardLeavesNothing();
  void failedLoadRefusesEveryWrite();
  void panelActsOnItsOwnRow_data();
  void panelActsOnItsOwnRow();
  void readOnlyCardWritesNothing();
  void lookupResultFillsTheCard();
  void untouchedCardClosesWithoutQuestion();
  void taxSystemTakesTheCodeOrTheValue();
  void filesPageListsTheCounterpartysFiles();
  void dockedCardReportsItsClosing();
  void addressTakesTheGridsWidth();
  void fitsASmallScreen_data();
  void fitsASmallScreen();
};

void AgentCardTest::newCardSavesAsLegalEntity() {
  AgentFixture f;
  const qint64 id = insertNew(f);
  {
    AgentCard card(f.session);
    QVERIFY(card.open(id, true));
    QCOMPARE(card.typeBox()->currentText(), kTypeLegal);
    QCOMPARE(card.nameLabel()->text(), QStringLiteral("Наименование"));
    card.typeBox()->setCurrentText(kTypeSelfEmployed);
    QCOMPARE(card.nameLabel()->text(), QStringLiteral("ФИО"));
    QCOMPARE(card.shortNameLabel()->text(), QStringLiteral("Фамилия и инициалы"));
    line(card, "name_agent")->setText(QStringLiteral("Орлова Мария"));
    card.saveAndClose();
    QVERIFY(card.saved());
  }
  // Saved, so the card's end removes nothing; every requisite empty gives eleven commas.
  QCOMPARE(f.value(QStringLiteral("SELECT Tip || '|' || dop1 || '|' || IFNULL(dop3, '') || IFNULL(dop6, '') FROM ContrAgent WHERE \"Код\" = ?"),
                   {id}).toString(),
           kTypeSelfEmployed + QStringLiteral("|,,,,,,,,,,,|"));
  QCOMPARE(f.journal(),
           (QStringList{"Изменение контрагента:  В справочнике изменено наименование контрагента с '' на 'Орлова Мария'",
                        "Изменение контрагента:  В справочнике изменен тип контрагента 'Орлова Мария' с 'ИП' на '" +
                            kTypeSelfEmployed + "'"}));
}

void AgentCardTest::existingCardSaveWritesRowAndJournal() {
  AgentFixture f;
  f.exec("INSERT INTO PARAM_AGENT (ID, NAMEPARAM, TYPEPARAM, POS) VALUES (1, 'Лимит', 'FLOAT', 1), "
         "(2, 'Проверен', 'DATE', 2), (3, 'Регион', 'TEXT', 3)");
  f.exec("INSERT INTO PARAM_AGENT_VAL (IDPARAM, IDAGENT, PARAMVALUE) VALUES (3, 7, 'Юг'), (3, 8, 'Север')");
  f.exec("INSERT INTO PAPKI_AGENT (ID, NAMEPAPKA, PARENT) SELECT 40, 'Поставщики', ID FROM PAPKI_AGENT "
         "WHERE NAMEPAPKA = 'Все'");
  AgentCard card(f.session);
  QVERIFY(card.open(7, false));
  QCOMPARE(line(card, "KPP")->text(), QStringLiteral("610001001"));
  card.folderBox()->setCurrentIndex(card.folderBox()->findData(qint64(40)));
  line(card, "INN")->setText(QStringLiteral("6100000008"));
  line(card, "FOMS6")->setText(QStringLiteral("ф;6"));
  auto* limit = qobject_cast<QLineEdit*>(card.paramEditor(1));
  QVERIFY(limit);
  limit->setText(QStringLiteral("1 234,5"));
  emit limit->textEdited(limit->text());
  auto* region = qobject_cast<QLineEdit*>(card.paramEditor(3));
  QCOMPARE(region->text(), QStringLiteral("Юг"));
  region->clear();
  emit region->textEdited(QString());
  card.saveAndClose();
  QVERIFY(card.saved());
  QCOMPARE(f.value(QStringLiteral("SELECT INN || '|' || KPP || '|' || dop1 || '|' || dop3 || '|' || dop6 || '|' || PAPKA "
                                  "FROM ContrAgent WHERE \"Код\" = 7")).toString(),
           QStringLiteral("6100000008|610001001|6100000008,610001001,,,,,,,,,ф;6,|6100000008|ф;6|40"));
  // The value cleared loses its row, the number is stored in its plain form, the untouched
  // date gets none; the neighbour's value stays.
  QCOMPARE(f.value(QStringLiteral("SELECT group_concat(IDPARAM || '=' || PARAMVALUE) FROM PARAM_AGENT_VAL WHERE IDAGENT = 7"))
               .toString(),
           QStringLiteral("1=1234,50"));
  QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM PARAM_AGENT_VAL WHERE IDAGENT = 8")), 1);
  // Neither the name nor the type changed: no journal entry.
  QVERIFY(f.journal().isEmpty());
}

void AgentCardTest::duplicateStopsEverySave() {
  AgentFixture f;
  AgentCard card(f.session);
  QVERIFY(card.open(7, false));
  // An existing counterparty renamed to another one's name and taxpayer number.
  line(card, "name_agent")->setText(QStringLiteral("ооо «ромашка»"));
  line(card, "INN")->setText(QStringLiteral("7701000001"));
  card.saveAndClose();
  QVERIFY(!card.saved());
  QVERIFY(!card.duplicatePanel()->isHidden());
  QCOMPARE(card.duplicateText()->text(), kDuplicateNameInn);
  QCOMPARE(card.duplicateId(), qint64(1));
  QCOMPARE(line(card, "name_agent")->text(), QStringLiteral("ооо «ромашка»"));  // the input stays
  QCOMPARE(f.value(QStringLiteral("SELECT name_agent FROM ContrAgent WHERE \"Код\" = 7")).toString(),
           QStringLiteral("ООО «Вектор; Юг»"));
  // "Да" on the closing question runs into the same duplicate and keeps the card.
  f.dialogs.answer(kv::ui::kYncYes);
  card.reject();
  QVERIFY(!card.saved());
  QVERIFY(!card.duplicatePanel()->isHidden());
  card.saveAnywayButton()->click();
  QVERIFY(card.saved());
  QCOMPARE(f.value(QStringLiteral("SELECT name_agent FROM ContrAgent WHERE \"Код\" = 7")).toString(),
           QStringLiteral("ооо «ромашка»"));
}

void AgentCardTest::discardedNewCardLeavesNothing() {
  AgentFixture f;
  const qint64 id = insertNew(f);
  const QString key = QStringLiteral("___") + QString::number(id);
  {
    AgentCard card(f.session);
    QVERIFY(card.open(id, true));
    card.bankPage()->nameEdit()->setText(QStringLiteral("Банк"));
    card.bankPage()->runAdd();
    card.addressPage()->addressEdit()->setText(QStringLiteral("Москва"));
    card.addressPage()->runAdd();
    card.contactPage()->contactEdit()->setText(QStringLiteral("x@y.ru"));
    card.contactPage()->runAdd();
    card.employeePage()->nameEdit()->setText(QStringLiteral("Белов Олег"));
    card.employeePage()->runAdd();
    card.relationPage()->runAdd();
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM AGENT_RELATION WHERE AGENT_ID = ?"), {id}), 1);
    f.db.exec(QStringLiteral("INSERT INTO PARAM_AGENT_VAL (IDAGENT, IDPARAM, PARAMVALUE) VALUES (?, 1, 'x')"), {id});
    f.db.exec(QStringLiteral("INSERT INTO AGENTS_REQUESTS (AGENT_ID, ID_REQUEST) VALUES (?, 5)"), {id});
    f.db.exec(QStringLiteral("INSERT INTO tab_dop (pole1, pole3) VALUES (?, 'Письмо')"), {QString::number(id)});
    f.db.exec(QStringLiteral("INSERT INTO FILES_OTHE (IS_FILES, KOD_OBJ, NAME_FILES) VALUES ('9', ?, 'a.pdf')"), {key});
    f.db.exec(QStringLiteral("INSERT INTO TASKS (USE_TASK, ID_DOC_TASK) VALUES ('Контрагент', ?)"), {id});
    f.dialogs.answer(kv::ui::kYncNo);
    card.reject();
    QVERIFY(!card.saved());
  }
  const QList<std::pair<const char*, const char*>> owned = {
      {"ContrAgent", "\"Код\""}, {"BANK", "Contr_nom"},      {"Adress", "Contr_cod"},      {"Contact", "Contr_nom1"},
      {"ispoln", "AGENT_ID"},    {"AGENT_RELATION", "AGENT_ID"}, {"PARAM_AGENT_VAL", "IDAGENT"},
      {"AGENTS_REQUESTS", "AGENT_ID"}, {"TASKS", "ID_DOC_TASK"}};
  for (const auto& [table, column] : owned)
    QVERIFY2(f.count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(QString::fromUtf8(table), QString::fromUtf8(column)),
                     {id}) == 0,
             table);
  QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM tab_dop WHERE pole1 = ?"), {QString::number(id)}), 0);
  QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM FILES_OTHE WHERE KOD_OBJ = ?"), {key}), 0);
  // The person added stays in the people directory, the other counterparties keep theirs.
  QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM ispoln WHERE name_ispoln = 'Белов Олег'")), 1);
  QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM BANK")), 3);
}

void AgentCardTest::failedLoadRefusesEveryWrite() {
  AgentFixture f;
  kvtest::execRaw(f.path, {QStringLiteral("DROP TABLE PARAM_AGENT")});
  const QString before =
      f.value(QStringLiteral("SELECT name_agent || '|' || INN || '|' || IFNULL(dop1, '-') FROM ContrAgent WHERE \"Код\" = 7"))
          .toString();
  AgentCard card(f.session);
  QVERIFY(!card.open(7, false));  // the row was read, its parameters were not
  QVERIFY(infoShown(f.dialogs, QString()));
  f.dialogs.clear();
  line(card, "name_agent")->setText(QStringLiteral("Новое имя"));
  QVERIFY(!card.save());
  card.bankPage()->nameEdit()->setText(QStringLiteral("Банк"));
  card.bankPage()->runAdd();
  QVERIFY(!card.applyCompanyRequisites(company(QStringLiteral("ООО «Лукоморье»"), QStringLiteral("Москва"))));
  QCOMPARE(f.dialogs.calls().size(), 3);
  for (const auto& c : f.dialogs.calls()) QVERIFY(c.text.startsWith(QStringLiteral("Карточка контрагента загружена с ошибкой")));
  QCOMPARE(f.value(QStringLiteral("SELECT name_agent || '|' || INN || '|' || IFNULL(dop1, '-') FROM ContrAgent "
                                  "WHERE \"Код\" = 7")).toString(),
           before);
  QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM BANK WHERE Contr_nom = 7")), 2);
  QCOMPARE(line(card, "name_agent")->text(), QStringLiteral("Новое имя"));
  // Closing asks nothing: there is nothing it could save.
  card.reject();
  QCOMPARE(f.dialogs.calls().size(), 3);
}

void AgentCardTest::panelActsOnItsOwnRow_data() {
  QTest::addColumn<int>("page");
  QTest::addColumn<bool>("remove");
  const char* names[] = {"banks", "addresses", "contacts", "employees"};
  for (int p = 0; p < 4; ++p) {
    QTest::addRow("%s: replace", names[p]) << p << false;
    QTest::addRow("%s: delete", names[p]) << p << true;
  }
}

void AgentCardTest::panelActsOnItsOwnRow() {
  QFETCH(int, page);
  QFETCH(bool, remove);
  struct PageCase {
    const char* table;
    const char* owner;
    const char* text;
    bool followsKeys;  // the employees' panel follows the cursor; the others only a click
  };
  const PageCase cases[] = {{"BANK", "Contr_nom", "name_ba", false},
                            {"Adress", "Contr_cod", "Adress", false},
                            {"Contact", "Contr_nom1", "name_cont", false},
                            {"ispoln", "AGENT_ID", "name_ispoln", true}};
  const PageCase& pc = cases[page];
  AgentFixture f;
  const QList<qint64> keys = f.keys(QLatin1String(pc.table), QLatin1String(pc.owner), 7);
  QCOMPARE(keys.size(), 2);
  AgentCard card(f.session);
  QVERIFY(card.open(7, false));
  kv::ui::ChildRowsTab* pages[] = {card.bankPage(), card.addressPage(), card.contactPage(), card.employeePage()};
  QLineEdit* edits[] = {card.bankPage()->nameEdit(), card.addressPage()->addressEdit(),
                        card.contactPage()->contactEdit(), card.employeePage()->nameEdit()};
  kv::ui::ChildRowsTab* p = pages[page];
  card.show();
  QVERIFY(QTest::qWaitForWindowExposed(&card));
  card.pages()->setCurrentWidget(p);
  QCOMPARE(p->rowCount(), 2);
  QTableView* grid = p->grid();
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 0)).center());
  QCOMPARE(p->panelKey(), keys[0]);
  QTest::keyClick(grid, Qt::Key_Down);
  QCOMPARE(grid->currentIndex().row(), 1);
  const qint64 acted = pc.followsKeys ? keys[1] : keys[0];
  const qint64 other = pc.followsKeys ? keys[0] : keys[1];
  QCOMPARE(p->panelKey(), acted);
  edits[page]->setText(QStringLiteral("Новое"));
  if (remove) {
    f.dialogs.answer(kv::ui::kYes);
    p->deleteAction()->trigger();
  } else {
    p->replaceAction()->trigger();
  }
  const QString own = QStringLiteral("SELECT COUNT(*) FROM %1 WHERE \"Код\" = ? AND %2 = 7 AND %3 = ?")
                          .arg(QLatin1String(pc.table), QLatin1String(pc.owner), QLatin1String(pc.text));
  const QString original = f.value(QStringLiteral("SELECT %1 FROM %2 WHERE \"Код\" = ?")
                                       .arg(QLatin1String(pc.text), QLatin1String(pc.table)),
                                   {other}).toString();
  QCOMPARE(f.count(own, {other, original}), 1);
  if (remove) QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE \"Код\" = ? AND %2 = 7")
                                   .arg(QLatin1String(pc.table), QLatin1String(pc.owner)),
                               {acted}),
                       0);
  else QCOMPARE(f.count(own, {acted, QStringLiteral("Новое")}), 1);
  QCOMPARE(p->panelKey(), qint64(0));
  QCOMPARE(p->rowCount(), remove ? 1 : 2);
}

void AgentCardTest::readOnlyCardWritesNothing() {
  AgentFixture f;
  f.restrict({QStringLiteral("IS_SPR_KONTR")});
  kv::counterparties::setAgentCardServices(
      {{}, {}, [](kv::Session&, const QString&, QWidget*) { return std::optional<kv::counterparties::lookup::CompanySuggestion>(); }, {}, {}});
  const qint64 id = insertNew(f);
  {
    AgentCard card(f.session);
    QVERIFY(card.open(id, true));
    QVERIFY(!card.saveAction()->isEnabled());
    QVERIFY(!card.innLookupButton()->isEnabled());
    QVERIFY(card.bankPage()->panel()->isHidden());
    QVERIFY(card.bankPage()->toolBar()->isHidden());
    QVERIFY(!card.applyCompanyRequisites(company(QStringLiteral("ООО «Лукоморье»"), QStringLiteral("Москва"))));
    QCOMPARE(line(card, "name_agent")->text(), QString());
    QVERIFY(!card.save());
    QVERIFY(infoShown(f.dialogs, kv::kNoRightMessage));
    f.dialogs.clear();
    card.reject();  // never asks, and a new counterparty goes
    QVERIFY(f.dialogs.calls().isEmpty());
  }
  kv::counterparties::setAgentCardServices({});
  QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM ContrAgent WHERE \"Код\" = ?"), {id}), 0);
  QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM Adress")), 3);
  // A page ban alone disables that page's writing buttons and leaves the rest.
  f.restrict({QStringLiteral("IS_SPR_KONTR_BANK")});
  AgentCard card(f.session);
  QVERIFY(card.open(7, false));
  QVERIFY(!card.bankPage()->addAction()->isEnabled());
  QVERIFY(card.addressPage()->addAction()->isEnabled());
  QVERIFY(card.saveAction()->isEnabled());
}

void AgentCardTest::lookupResultFillsTheCard() {
  AgentFixture f;
  // Card 7's legal addresses (two of the fixture's, one more) are marked all three ways; the user
  // typed the head's case forms.
  f.exec("INSERT INTO Adress (Contr_cod, Adress, ur_adr) VALUES (7, 'второй юридический', 1)");
  f.exec("UPDATE Adress SET fact_adr = 1, kor_adr = 1 WHERE Contr_cod = 7 AND Adress = 'г. Ростов; ул. Мира, 1'");
  f.exec("UPDATE ContrAgent SET Tip = 'ИП', MYORG = 1, FIO_DIR = 'Пушкин Александр', "
         "FIO_DIR_ROD = 'Пушкина Александра', FAMILY_INIC = 'Пушкин А.', FAMILY_INIC_ROD = 'Пушкина А.', "
         "DOLJN_DIR = 'Генеральный директор', DOLJN_DIR_ROD = 'Генерального директора' WHERE \"Код\" = 7");
  const auto addresses = [&] {
    return f.value(QStringLiteral("SELECT group_concat(Adress || '/' || COALESCE(IndexStr, '') || '/' || ur_adr || "
                                  "COALESCE(fact_adr, 0) || COALESCE(kor_adr, 0), ';') FROM Adress WHERE Contr_cod = 7"))
        .toString();
  };
  const QString stored = addresses();
  kv::counterparties::lookup::CompanySuggestion r;
  r.fullName = QStringLiteral("ООО «Лукоморье»");
  r.inn = QStringLiteral("7702000002");
  r.ogrn = QStringLiteral("1027700000002");
  r.okved = QStringLiteral("62.01");
  r.opfCode = QStringLiteral("12300");
  r.address = QStringLiteral("г. Москва, ул. Тверская, 1");
  r.postalCode = QStringLiteral("125009");
  r.post = QStringLiteral("ГЕНЕРАЛЬНЫЙ ДИРЕКТОР");
  r.firstName = QStringLiteral("ПУШКИН");
  r.secondName = QStringLiteral("АЛЕКСАНДР");
  QString asked;
  AgentCardServices hooks;
  hooks.lookupCompany = [&](kv::Session&, const QString& inn, QWidget*) {
    asked = inn;
    return std::optional<kv::counterparties::lookup::CompanySuggestion>(r);
  };
  setAgentCardServices(hooks);
  {
    AgentCard card(f.session);
    QVERIFY(card.open(7, false));
    card.innLookupButton()->click();
    QCOMPARE(asked, QStringLiteral("6100000007"));
    QCOMPARE(card.typeBox()->currentText(), kTypeLegal);
    QCOMPARE(line(card, "OSN_ACTION")->text(), QStringLiteral("Устав"));
    QCOMPARE(line(card, "OGRN")->text(), QStringLiteral("1027700000002"));
    QCOMPARE(line(card, "OKVD")->text() + u'|' + line(card, "OKPOF")->text(), QStringLiteral("62.01|12300"));
    // The same head: what the user typed for him stays.
    QCOMPARE(line(card, "FIO_DIR")->text(), QStringLiteral("ПУШКИН АЛЕКСАНДР"));
    for (const auto& [column, kept] : {std::pair{"FIO_DIR_ROD", "Пушкина Александра"}, std::pair{"FAMILY_INIC", "Пушкин А."},
                                       std::pair{"FAMILY_INIC_ROD", "Пушкина А."},
                                       std::pair{"DOLJN_DIR_ROD", "Генерального директора"}})
      QCOMPARE(line(card, column)->text(), QString::fromUtf8(kept));
    // "Наша организация" is the user's own mark: a lookup never takes it away.
    QVERIFY(qobject_cast<QCheckBox*>(card.editor(QStringLiteral("MYORG")))->isChecked());
    // Nothing reaches the database before the save: the page shows the address that will come.
    QCOMPARE(addresses(), stored);
    QCOMPARE(f.journal(), QStringList());
    AddressPage* page = card.addressPage();
    card.pages()->setCurrentWidget(page);
    QVERIFY(!page->pendingNote()->isHidden());
    QCOMPARE(page->grid()->model()->index(0, 0).data().toString(), r.address);
    // "Нет" on closing drops it all.
    f.dialogs.answer(kv::ui::kYncNo);
    card.reject();
    QCOMPARE(f.dialogs.calls().size(), 1);
  }
  QCOMPARE(addresses(), stored);
  QCOMPARE(f.value(QStringLiteral("SELECT INN FROM ContrAgent WHERE \"Код\" = 7")).toString(), QStringLiteral("6100000007"));
  QCOMPARE(f.journal(), QStringList());

  // Saved, the address goes with the requisites, in place of the first legal one, journalled; a
  // new text is legal only.
  AgentCard card(f.session);
  setAgentCardServices({});
  QVERIFY(card.open(7, false));
  QVERIFY(card.applyCompanyRequisites(r));
  card.saveAndClose();
  QVERIFY(card.saved());
  setAgentCardServices({});
  QCOMPARE(f.value(QStringLiteral("SELECT INN || Tip || FAMILY_INIC FROM ContrAgent WHERE \"Код\" = 7")).toString(),
           QStringLiteral("7702000002") + kTypeLegal + QStringLiteral("Пушкин А."));
  QCOMPARE(addresses(), QStringLiteral("г. Москва, ул. Тверская, 1/125009/100;г. Ростов; ул. Мира, 1//111;"
                                       "второй юридический//100"));
  QVERIFY2(f.journal().contains(QStringLiteral("Изменение адреса: Изменен адрес с 'г. Ростов; ул. Мира, 1' на "
                                               "'г. Москва, ул. Тверская, 1' для контрагента 'ООО «Лукоморье»'")),
           qPrintable(f.journal().join(u'\n')));
}

void AgentCardTest::untouchedCardClosesWithoutQuestion() {
  AgentFixture f;
  f.exec("UPDATE ContrAgent SET passDate = NULL, MYORG = 1, NALOG_CODE = 'УСН', NALOG_CODE_ID = 3 WHERE \"Код\" = 7");
  {
    AgentCard card(f.session);
    QVERIFY(card.open(7, false));
    card.show();
    QVERIFY(!card.hasUnsavedChanges());
    card.reject();
    QVERIFY(f.dialogs.calls().isEmpty());
    QVERIFY(!card.isVisible());
    QCOMPARE(card.result(), int(QDialog::Rejected));
  }
  // Any change asks: an editor, the folder.
  f.exec("INSERT INTO PAPKI_AGENT (ID, NAMEPAPKA, PARENT) SELECT 40, 'Поставщики', ID FROM PAPKI_AGENT WHERE NAMEPAPKA = 'Все'");
  for (int change = 0; change < 2; ++change) {
    AgentCard card(f.session);
    QVERIFY(card.open(7, false));
    card.show();
    if (change == 0) line(card, "KPP")->setText(QStringLiteral("610001002"));
    else card.folderBox()->setCurrentIndex(card.folderBox()->findData(qint64(40)));
    f.dialogs.clear();
    f.dialogs.answer(kv::ui::kYncCancel);
    card.reject();
    QCOMPARE(f.dialogs.calls().size(), 1);
    QCOMPARE(f.dialogs.calls().first().text, QStringLiteral("Сохранить изменения? "));
    QVERIFY(card.isVisible());  // the third answer keeps it open
  }
}

void AgentCardTest::taxSystemTakesTheCodeOrTheValue() {
  AgentFixture f;
  QList<kv::counterparties::DirectoryValue> picks = {{5, QStringLiteral("Упрощённая"), QStringLiteral("УСН"), {}, 0},
                                                     {6, QStringLiteral("Общая система"), QString(), {}, 0}};
  QStringList kinds;
  AgentCardServices hooks;
  hooks.pickDirectoryValue = [&](kv::Session&, const QString& kind, QWidget*) {
    kinds << kind;
    return std::optional<kv::counterparties::DirectoryValue>(picks.takeFirst());
  };
  setAgentCardServices(hooks);
  AgentCard card(f.session);
  setAgentCardServices({});
  QVERIFY(card.open(7, false));
  card.taxSystemButton()->click();
  QCOMPARE(line(card, "NALOG_CODE")->text(), QStringLiteral("УСН"));
  card.taxSystemButton()->click();
  QCOMPARE(line(card, "NALOG_CODE")->text(), QStringLiteral("Общая система"));  // no code: its value
  picks = {{8, QStringLiteral("Устав"), QStringLiteral("01"), {}, 0}};
  card.osnActionButton()->click();
  QCOMPARE(line(card, "OSN_ACTION")->text(), QStringLiteral("Устав"));
  QCOMPARE(kinds, (QStringList{"Систем налогообложения", "Систем налогообложения", "Основание действия"}));
  card.saveAndClose();
  QCOMPARE(f.value(QStringLiteral("SELECT NALOG_CODE || '|' || NALOG_CODE_ID FROM ContrAgent WHERE \"Код\" = 7")).toString(),
           QStringLiteral("Общая система|6"));
}

void AgentCardTest::filesPageListsTheCounterpartysFiles() {
  AgentFixture f;
  f.exec("INSERT INTO FILES_OTHE (IS_FILES, KOD_OBJ, NAME_FILES) VALUES ('9', '___7', 'устав.pdf'), "
         "('9', '___7', 'выписка.pdf'), ('9', '___71', 'чужой.pdf'), ('1', '7', 'дело.pdf')");
  AgentCard card(f.session);
  QVERIFY(card.open(7, false));
  QTabWidget* pages = card.pages();
  QWidget* files = pages->findChild<QWidget*>(QStringLiteral("TabSheet1"));
  QVERIFY(files);
  QCOMPARE(pages->tabText(pages->indexOf(files)), QStringLiteral("Файлы (2)"));
  kv::files::TLIST_FILE* list = card.fileList();
  QVERIFY(list);
  QCOMPARE(list->objectKind, QStringLiteral("9"));
  QCOMPARE(list->objectKey, QStringLiteral("___7"));
  QCOMPARE(list->journalSuffix, QStringLiteral(" для контрагента 'ООО «Вектор; Юг»'"));
  QVERIFY(!list->readOnly);
  pages->setCurrentWidget(files);
  QTRY_COMPARE(list->list()->rowCount(), 2);
  // A file added in the list shows in the page's count at once.
  QTemporaryDir tmp;
  QFile body(tmp.filePath(QStringLiteral("счёт.txt")));
  QVERIFY(body.open(QIODevice::WriteOnly));
  body.write("счёт");
  body.close();
  kv::files::setFilePickers({[&](QWidget*, const QString&) { return body.fileName(); }, {}});
  f.dialogs.answerInput(true, QStringLiteral("счёт"));
  list->addFile();
  kv::files::setFilePickers({});
  QCOMPARE(list->list()->rowCount(), 3);
  QCOMPARE(pages->tabText(pages->indexOf(files)), QStringLiteral("Файлы (3)"));

  // Without the right to the counterparty's files the list is read-only.
  f.session.rights = kv::UserRights::restricted({QStringLiteral("IS_SPR_KONTR_FILE")});
  AgentCard limited(f.session);
  QVERIFY(limited.open(7, false));
  QVERIFY(limited.fileList()->readOnly);
}

void AgentCardTest::dockedCardReportsItsClosing() {
  AgentFixture f;
  f.exec("INSERT INTO SETTINGSTABAGENT (TABNAME, TABCAPTION, USER_ID) VALUES ('TabSheet9', 'Банки', 1)");
  kv::ui::CardPages pages;
  pages.setListPage(new QWidget, QStringLiteral("Все контрагенты"));
  QPointer<AgentCard> card = AgentCard::openOnPage(f.session, 7, &pages, QStringLiteral("Вектор"));
  QVERIFY(card);
  QCOMPARE(pages.count(), 2);
  QCOMPARE(pages.currentIndex(), 1);
  QCOMPARE(pages.tabText(1), QStringLiteral("Вектор"));
  QCOMPARE(kv::ui::CardPages::cardOn(pages.widget(1)), card.data());
  QVERIFY(!card->pages()->isTabVisible(1));  // hidden from this user
  QVERIFY(card->pages()->isTabVisible(2));
  QCOMPARE(card->pages()->tabText(card->pages()->indexOf(card->employeePage())), QStringLiteral("Сотрудники (2)"));
  card->saveAndClose();
  // Saved, its page goes at once and the card with it.
  QCOMPARE(pages.count(), 1);
  QTRY_VERIFY(card.isNull());
  // A counterparty that cannot be loaded opens no page.
  QVERIFY(!AgentCard::openOnPage(f.session, 999, &pages, QStringLiteral("Нет")));
  QCOMPARE(pages.count(), 1);
}

void AgentCardTest::addressTakesTheGridsWidth() {
  AgentFixture f;
  const QString longAddress = QStringLiteral("344000, Ростовская обл, г Ростов-на-Дону, Ворошиловский пр-кт, д 12, "
                                             "стр 3, помещ 17, ком 4, вход со двора, третий этаж, налево от лестницы, "
                                             "дверь с табличкой «Бухгалтерия»");
  f.db.exec(QStringLiteral("INSERT INTO Adress (Contr_cod, Adress, IndexStr, ur_adr) VALUES (7, ?, '344000', 0)"),
            {longAddress});
  AgentCard card(f.session);
  QVERIFY(card.open(7, false));
  card.resize(900, 640);
  card.show();
  QVERIFY(QTest::qWaitForWindowExposed(&card));
  AddressPage* page = card.addressPage();
  card.pages()->setCurrentWidget(page);
  QTableView* grid = page->grid();
  QTRY_VERIFY(grid->model()->rowCount() >= 1);
  const QHeaderView* h = grid->horizontalHeader();
  QTRY_COMPARE(h->sectionSize(0) + h->sectionSize(1), grid->viewport()->width());
  QVERIFY(h->sectionSize(0) > 3 * h->sectionSize(1));
  int row = 0;
  while (grid->model()->index(row, 0).data().toString() != longAddress) ++row;
  // Longer than the column: shown whole on hover.
  QCOMPARE(kv::ui::hoverTextAt(grid, grid->visualRect(grid->model()->index(row, 0)).center()), longAddress);
}

void AgentCardTest::fitsASmallScreen_data() {
  kvtest::addSkinRows();
}

// The card with its title bar fits a 1024x768 screen: its main page scrolls where it is taller.
void AgentCardTest::fitsASmallScreen() {
  QFETCH(QString, skin);
  QFETCH(int, fontSize);
  AgentFixture f;
  f.session.skinName = skin;
  f.session.fontSize = fontSize;
  AgentCard card(f.session);
  QVERIFY(card.open(7, false));
  const QStringList tooLarge = kvtest::tooLargeFor(&card, QSize(1024, 768 - 40));
  QVERIFY2(tooLarge.isEmpty(), qPrintable(tooLarge.join(QStringLiteral("; "))));
}

KV_TEST(AgentCardTest)
#include "test_agentcard.moc"
