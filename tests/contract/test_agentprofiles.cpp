#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

#include "contract/ui/agentcontractspage.h"
#include "core/db/database.h"
#include "core/shapes/listprofiles.h"
#include "core/ui/shapes/listform.h"
#include "core/ui/shapes/profilepanel.h"
#include "counterparties/agentlogic.h"
#include "counterparties/ui/agentpages.h"
#include "agentpagehost.h"
#include "registerfixture.h"
#include "testregistry.h"

// Everything of this file is in its own namespace: the folder's tests are built together.
namespace agentprofiles_test {

using namespace kv;
using kv::shapes::ProfileKind;

using kvtest::u;

// A counterparty with one contract, and SH_HTML rows of the other kinds the profiles share the
// table with: a counterparty Word template and one of the register's profiles.
struct ProfilesDb : kvtest::RegisterDb {
  qint64 agent = 0, wordTemplate = 0, registerProfile = 0;
  ProfilesDb() {
    db.exec(u("INSERT INTO USERS (\"Код\", NAME_US, PRAVA) VALUES (7, 'Петров', 'Администратор')"));
    agent = db.insert(u("ContrAgent"), {{u("name_agent"), u("ООО Ромашка")}});
    const qint64 c = contract(u("П-1"), a);
    db.insert(u("Spisok_agent"), {{u("DOG_ID"), c}, {u("AGENT_ID"), agent}, {u("Name_ag"), u("ООО Ромашка")}});
    wordTemplate = db.insert(u("SH_HTML"), {{u("NAME_SH"), u("Письмо контрагенту")}, {u("PRINT_SH"), QByteArray("PK\x03\x04")},
                                            {u("IS_PARENT"), 4}});
    registerProfile = db.insert(u("SH_HTML"), {{u("NAME_SH"), u("Реестр: коротко")}, {u("IS_PARENT"), 2}});
  }
  int profiles(int kind) const { return count(u("SELECT COUNT(*) FROM SH_HTML WHERE IS_PARENT = ?"), {kind}); }
  QStringList infos() const {
    QStringList out;
    for (const auto& c : dialogs.calls())
      if (c.kind == ui::ScriptedDialogs::Kind::Info) out << c.text;
    return out;
  }
};

using Host = kvtest::AgentPageHost;

// The page shown, with its grid's columns reached by field.
struct Page {
  contract::AgentContractsPage page;
  explicit Page(Host& host) : page(host) {
    page.resize(1000, 700);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
  }
  ui::ListForm* list() const { return page.list(); }
  ui::ProfilePanel* panel() const { return page.profiles(); }
  QHeaderView* h() const { return list()->grid()->horizontalHeader(); }
  int col(const QString& field) const {
    for (int i = 0; i < h()->count(); ++i)
      if (h()->model()->headerData(i, Qt::Horizontal, Qt::UserRole).toString() == field) return i;
    return -1;
  }
  // The first `n` shown fields in shown order.
  QStringList shown(int n = 6) const {
    QStringList out;
    for (int v = 0; v < h()->count() && out.size() < n; ++v) {
      const int l = h()->logicalIndex(v);
      if (!h()->isSectionHidden(l)) out << h()->model()->headerData(l, Qt::Horizontal, Qt::UserRole).toString();
    }
    return out;
  }
  int width(const QString& field) const { return h()->sectionSize(col(field)); }
  bool hidden(const QString& field) const { return h()->isSectionHidden(col(field)); }
  // "Дата создания" first, "Номер" hidden, "Сумма" at the given width.
  void arrange(int sumWidth) {
    h()->moveSection(h()->visualIndex(col(u("Data_s"))), 0);
    h()->setSectionHidden(col(u("Noner_doc")), true);
    h()->resizeSection(col(u("cursum")), sumWidth);
  }
};

class TestAgentProfiles : public QObject {
  Q_OBJECT
 private slots:
  // Every statement keeps to its kind: the Word template and the register's profile are never
  // listed, read, rewritten or deleted as the card's profiles; a blank name writes nothing.
  void profilesKeepToTheirKind() {
    ProfilesDb f;
    const db::Database& db = f.db;
    const qint64 mine = shapes::addListProfile(db, ProfileKind::CounterpartyContracts, u("  Мой  "), "x");
    QVERIFY(mine > 0);
    QCOMPARE(shapes::listProfiles(db, ProfileKind::CounterpartyContracts).size(), 1);
    QCOMPARE(shapes::listProfiles(db, ProfileKind::CounterpartyContracts).first().name, u("Мой"));
    QCOMPARE(shapes::listProfiles(db, ProfileKind::ContractRegister).first().key, f.registerProfile);
    for (const qint64 other : {f.wordTemplate, f.registerProfile}) {
      QVERIFY(!shapes::profileLayout(db, ProfileKind::CounterpartyContracts, other));
      QVERIFY(!shapes::updateListProfile(db, ProfileKind::CounterpartyContracts, other, u("Чужой"), "y"));
      QVERIFY(!shapes::deleteListProfile(db, ProfileKind::CounterpartyContracts, other));
    }
    QCOMPARE(f.value(u("SELECT NAME_SH FROM SH_HTML WHERE KOD = ?"), {f.wordTemplate}).toString(), u("Письмо контрагенту"));
    QCOMPARE(f.value(u("SELECT PRINT_SH FROM SH_HTML WHERE KOD = ?"), {f.wordTemplate}).toByteArray(), QByteArray("PK\x03\x04"));
    for (const QString& blank : {QString(), u("   ")}) {
      QCOMPARE(shapes::addListProfile(db, ProfileKind::CounterpartyContracts, blank, "z"), 0);
      QVERIFY(!shapes::updateListProfile(db, ProfileKind::CounterpartyContracts, mine, blank, "z"));
    }
    QCOMPARE(f.profiles(3), 1);
    QCOMPARE(*shapes::profileLayout(db, ProfileKind::CounterpartyContracts, mine), QByteArray("x"));
  }

  // Add, change, choose, update and delete through the panel: a chosen profile brings back the
  // columns' order, visibility and widths it was saved with and becomes the user's layout;
  // deleting it puts the columns back as declared.
  void roundTripRestoresLayout() {
    ProfilesDb f;
    Host host(f.session, f.agent);
    Page p(host);
    ui::ProfilePanel* panel = p.panel();
    panel->setOpen(true);
    QCOMPARE(panel->profileGrid()->rowCount(), 0);  // the other kinds' rows are not the card's
    const QStringList design = p.shown();
    QVERIFY(!p.hidden(u("Noner_doc")));

    p.arrange(211);
    const QStringList arranged = p.shown();
    QCOMPARE(arranged.first(), u("Data_s"));
    f.dialogs.answerInput(true, u("Короткий"));
    panel->addProfile();
    QCOMPARE(f.profiles(3), 1);
    QCOMPARE(panel->profileGrid()->rowCount(), 1);
    QCOMPARE(panel->profileGrid()->item(0, 0)->text(), u("Короткий"));
    QCOMPARE(f.dialogs.calls().last().caption, u("Добавление профиля"));
    QCOMPARE(f.dialogs.calls().last().text, u("Введите наименование профиля"));

    // Something else, then the profile again.
    p.list()->resetLayout();
    QCOMPARE(p.shown(), design);
    QVERIFY(!p.hidden(u("Noner_doc")));
    panel->chooseCurrent();
    QCOMPARE(p.shown(), arranged);
    QVERIFY(p.hidden(u("Noner_doc")));
    QCOMPARE(p.width(u("cursum")), 211);
    QTRY_VERIFY(!f.value(u("SELECT cxGrid_AGENT_DOG FROM USERS WHERE \"Код\" = 7")).isNull());
    QVERIFY(f.value(u("SELECT cxGridDBTableView1 FROM USERS WHERE \"Код\" = 7")).isNull());

    // "Обновить": the name and the grid's current layout.
    p.h()->setSectionHidden(p.col(u("Noner_doc")), false);
    p.h()->resizeSection(p.col(u("cursum")), 144);
    f.dialogs.answerInput(true, u("Широкий"));
    panel->updateCurrent();
    QCOMPARE(f.dialogs.calls().last().caption, u("Редактирование профиля"));
    QCOMPARE(f.value(u("SELECT NAME_SH FROM SH_HTML WHERE IS_PARENT = 3")).toString(), u("Широкий"));
    p.list()->resetLayout();
    panel->chooseCurrent();
    QVERIFY(!p.hidden(u("Noner_doc")));
    QCOMPARE(p.width(u("cursum")), 144);
    QCOMPARE(p.shown().first(), u("Data_s"));

    // "Удалить" answered "Нет" keeps it; "Да" removes it and the columns are as declared.
    f.dialogs.answer(ui::kNo);
    panel->deleteCurrent();
    QCOMPARE(f.profiles(3), 1);
    QCOMPARE(p.shown().first(), u("Data_s"));
    f.dialogs.answer(ui::kYes);
    panel->deleteCurrent();
    QCOMPARE(f.dialogs.calls().last().text, u("Удалить профиль?"));
    QCOMPARE(f.profiles(3), 0);
    QCOMPARE(p.shown(), design);
    QCOMPARE(panel->profileGrid()->rowCount(), 0);
    QVERIFY(!panel->chooseButton()->isEnabled());
    QCOMPARE(f.profiles(2) + f.profiles(4), 2);
    QVERIFY(f.infos().isEmpty());
  }

  // An empty or cancelled name adds nothing and renames nothing.
  void blankNameDoesNothing_data() {
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("answer");
    QTest::newRow("empty") << true << QString();
    QTest::newRow("blanks") << true << u("   ");
    QTest::newRow("cancelled") << false << u("Новый");
  }
  void blankNameDoesNothing() {
    QFETCH(bool, accepted);
    QFETCH(QString, answer);
    ProfilesDb f;
    const qint64 kept = shapes::addListProfile(f.db, ProfileKind::CounterpartyContracts, u("Старый"), "old");
    Host host(f.session, f.agent);
    Page p(host);
    p.panel()->setOpen(true);
    QCOMPARE(p.panel()->currentProfile(), kept);
    f.dialogs.answerInput(accepted, answer);
    p.panel()->addProfile();
    f.dialogs.answerInput(accepted, answer);
    p.panel()->updateCurrent();
    QCOMPARE(f.profiles(3), 1);
    QCOMPARE(f.value(u("SELECT NAME_SH || '|' || PRINT_SH FROM SH_HTML WHERE KOD = ?"), {kept}).toString(), u("Старый|old"));
    QCOMPARE(f.dialogs.pending(), 0);
    QVERIFY(f.infos().isEmpty());
  }

  // A profile whose stored layout cannot be read leaves the grid as it is and says so.
  void damagedProfileLeavesLayout() {
    ProfilesDb f;
    for (const QByteArray& junk : {QByteArray(), QByteArray("garbage"), QByteArray(80, '\xff')})
      f.db.insert(u("SH_HTML"), {{u("NAME_SH"), u("Сломанный")}, {u("PRINT_SH"), junk}, {u("IS_PARENT"), 3}});
    Host host(f.session, f.agent);
    Page p(host);
    p.arrange(190);
    const QStringList before = p.shown();
    p.panel()->setOpen(true);
    QCOMPARE(p.panel()->profileGrid()->rowCount(), 3);
    for (int r = 0; r < 3; ++r) {
      p.panel()->profileGrid()->setCurrentCell(r, 0);
      p.panel()->chooseCurrent();
      QCOMPARE(p.shown(), before);
      QCOMPARE(p.width(u("cursum")), 190);
    }
    const QStringList infos = f.infos();
    QCOMPARE(infos.size(), 3);
    QVERIFY2(infos.first().contains(u("не удалось применить")) && infos.first().contains(u("Сломанный")),
             qPrintable(infos.first()));
  }

  // The label opens and closes the group, as does a double click on the group; it is orange
  // under the mouse. A card that may not write keeps "Выбрать" only.
  void toggleAndWriteGuard() {
    ProfilesDb f;
    shapes::addListProfile(f.db, ProfileKind::CounterpartyContracts, u("Один"), "x");
    Host host(f.session, f.agent);
    Page p(host);
    ui::ProfilePanel* panel = p.panel();
    QLabel* label = panel->toggleLabel();
    QCOMPARE(label->text(), u("Список профилей (выбрать)"));
    QVERIFY(!panel->group()->isVisible());
    QTest::mouseClick(label, Qt::LeftButton);
    QCOMPARE(label->text(), u("Список профилей (скрыть)"));
    QVERIFY(panel->group()->isVisible());
    QTest::mouseDClick(panel->group(), Qt::LeftButton);
    QCOMPARE(label->text(), u("Список профилей (выбрать)"));
    QVERIFY(!panel->group()->isVisible());

    QEvent enter(QEvent::Enter), leave(QEvent::Leave);
    QCoreApplication::sendEvent(label, &enter);
    QCOMPARE(label->palette().color(QPalette::WindowText), QColor(0xF0, 0x9B, 0x14));
    QCoreApplication::sendEvent(label, &leave);
    QCOMPARE(label->palette().color(QPalette::WindowText), QColor(Qt::black));

    host.writable = false;
    panel->setOpen(true);
    QVERIFY(panel->chooseButton()->isEnabled());
    for (QPushButton* b : {panel->addButton(), panel->updateButton(), panel->deleteButton()}) QVERIFY(!b->isEnabled());
    f.dialogs.answerInput(true, u("Второй"));
    panel->addProfile();
    f.dialogs.answer(ui::kYes);
    panel->deleteCurrent();
    QCOMPARE(f.profiles(3), 1);
    QCOMPARE(f.infos().size(), 2);
    QCOMPARE(f.infos().first(), u("Карточка не загружена."));
  }
};

KV_TEST(TestAgentProfiles)

}  // namespace agentprofiles_test

#include "test_agentprofiles.moc"
