#include <QFile>
#include <QTest>

#include "contract/cardlogic.h"
#include "core/db/database.h"
#include "core/rights.h"
#include "core/shapes/foldertree.h"
#include "contractregister/contractlist.h"
#include "registerfixture.h"
#include "testregistry.h"

using namespace kv;
using namespace kv::contract;

class TestCardLogic : public QObject {
  Q_OBJECT
 private slots:
  // The card finds its row by key or by number and refuses, before reading anything, a user the
  // contract is hidden from.
  // The main tab's folder choice: each folder under its parent, the denied one left out, a loop
  // of parents still shown; the linked tender is the newest one, with its date as shown.
  void folderChoiceAndTender() {
    kvtest::RegisterDb f;
    const auto shown = [&] {
      QStringList out;
      const shapes::FolderTree tree = shapes::readFolderTree(f.session, contractreg::contractFolders(), false);
      for (const shapes::FolderChoice& c : shapes::folderChoices(tree)) out << QString(c.depth, u'.') + c.name;
      return out;
    };
    const QStringList admin = shown();
    QVERIFY2(admin.indexOf(QStringLiteral(".B")) == admin.indexOf(QStringLiteral("A")) + 1, qPrintable(admin.join(u',')));
    QVERIFY(admin.contains(QStringLiteral("D")));
    f.restrict();
    QVERIFY(!shown().contains(QStringLiteral("D")));
    const qint64 x = f.folder(QStringLiteral("X"));
    const qint64 y = f.folder(QStringLiteral("Y"), x);
    f.db.exec(QStringLiteral("UPDATE Papki SET IS_PARENT = ? WHERE \"Код\" = ?"), {y, x});
    const QStringList looped = shown();
    QVERIFY2(looped.indexOf(QStringLiteral(".Y")) == looped.indexOf(QStringLiteral("X")) + 1, qPrintable(looped.join(u',')));

    const qint64 c = f.contract(QStringLiteral("Т-1"), f.a);
    QVERIFY(!linkedTender(f.db, c));
    f.db.insert(QStringLiteral("Tenders"), {{QStringLiteral("linkDogKod"), c}, {QStringLiteral("Invitation"), QStringLiteral("Старый")}});
    const qint64 t = f.db.insert(QStringLiteral("Tenders"), {{QStringLiteral("linkDogKod"), c},
                                                             {QStringLiteral("Invitation"), QStringLiteral("Запрос 5")},
                                                             {QStringLiteral("Date_tender"), QStringLiteral("2026-03-09")}});
    const std::optional<LinkedTender> linked = linkedTender(f.db, c);
    QVERIFY(linked);
    QCOMPARE(linked->id, t);
    QCOMPARE(linked->text, QStringLiteral("Запрос 5 09.03.2026"));
  }

  void openingAndAccess_data() {
    QTest::addColumn<bool>("admin");
    QTest::addColumn<QString>("contract");
    QTest::addColumn<bool>("byNumber");
    QTest::addColumn<QString>("outcome");  // "open", "denied", "missing"
    QTest::newRow("administrator, others' access list") << true << "othersOnly" << false << "open";
    QTest::newRow("user, others' access list") << false << "othersOnly" << false << "denied";
    QTest::newRow("user named in the list") << false << "mine" << false << "open";
    QTest::newRow("user, empty list") << false << "inA" << true << "open";
    QTest::newRow("user, denied folder") << false << "inDenied" << false << "denied";
    QTest::newRow("user, other department") << false << "otherDept" << false << "denied";
    QTest::newRow("no such number") << true << "nosuch" << true << "missing";
  }
  void openingAndAccess() {
    QFETCH(bool, admin);
    QFETCH(QString, contract);
    QFETCH(bool, byNumber);
    QFETCH(QString, outcome);
    kvtest::RegisterDb f;
    f.fillVisibility();
    if (!admin) f.restrict();
    f.session.departmentFilter = QStringLiteral("Корпоративное управление");
    const qint64 id = f.value(QStringLiteral("SELECT \"Код\" FROM Dogovor WHERE Noner_doc = ?"), {contract}).toLongLong();
    CardTarget t;
    if (byNumber)
      t.number = contract;
    else
      t.id = id;
    try {
      const auto loaded = openContractTarget(f.session, t);
      QCOMPARE(loaded ? QStringLiteral("open") : QStringLiteral("missing"), outcome);
      if (loaded) {
        QCOMPARE(loaded->id, id);
        QCOMPARE(loaded->number, contract);
      }
    } catch (const RightError& e) {
      QCOMPARE(QStringLiteral("denied"), outcome);
      QCOMPARE(e.message(), kNoContractAccessMessage);
    }
  }

  // The rights table: each ban locks its own part of the card and nothing else.
  void rightsTable_data() {
    QTest::addColumn<QString>("ban");
    QTest::addColumn<QString>("locked");
    QTest::newRow("IS_DOG") << "IS_DOG" << "save";
    QTest::newRow("IS_DOG_PRET") << "IS_DOG_PRET" << "claims";
    QTest::newRow("IS_DOG_PRAV") << "IS_DOG_PRAV" << "accessList";
    QTest::newRow("IS_DOG_PLAT") << "IS_DOG_PLAT" << "payments";
    QTest::newRow("IS_DOC_KONTR") << "IS_DOC_KONTR" << "parties";
    QTest::newRow("IS_DOG_SOG") << "IS_DOG_SOG" << "approvals";
    QTest::newRow("IS_DOG_FILE") << "IS_DOG_FILE" << "files";
    QTest::newRow("IS_DOG_SH") << "IS_DOG_SH" << "templates";
    QTest::newRow("IS_DOG_PROCHEE") << "IS_DOG_PROCHEE" << "otherValues";
    QTest::newRow("IS_DOG_DOP") << "IS_DOG_DOP" << "agreements";
    QTest::newRow("IS_DOG_SUB") << "IS_DOG_SUB" << "subContractsBar";
    QTest::newRow("IS_DOG_TRAT") << "IS_DOG_TRAT" << "costs";
    QTest::newRow("IS_DOG_DOC") << "IS_DOG_DOC" << "documents";
    QTest::newRow("IS_DOC") << "IS_DOC" << "documents";
    QTest::newRow("IS_DOG_MOVE") << "IS_DOG_MOVE" << "movements";
  }
  void rightsTable() {
    QFETCH(QString, ban);
    QFETCH(QString, locked);
    kvtest::SessionDb f;
    f.restrict({ban});
    const CardRights r = cardRights(f.session);
    const QHash<QString, bool> all{{"save", r.save},           {"claims", r.claims},       {"accessList", r.accessList},
                                   {"payments", r.payments},   {"parties", r.parties},     {"approvals", r.approvals},
                                   {"files", r.files},         {"templates", r.templates}, {"otherValues", r.otherValues},
                                   {"agreements", r.agreements}, {"subContractsBar", r.subContractsBar},
                                   {"costs", r.costs},         {"documents", r.documents}, {"movements", r.movements}};
    for (auto it = all.begin(); it != all.end(); ++it) QCOMPARE(it.value(), it.key() != locked);
    QVERIFY(r.sumsShown);
    f.session.hideContractSums = true;
    QVERIFY(!cardRights(f.session).sumsShown);
    f.asAdmin();
    QVERIFY(cardRights(f.session).save);
  }

  // The installation's file, then the user's own rows and flags.
  void tabVisibility() {
    kvtest::SessionDb f;
    const QString folder = f.dir.path();
    // No file: every tab shown.
    TabVisibility v = computeTabVisibility(f.session, folder);
    for (const CardTabDef& t : cardTabs()) QVERIFY2(v.tabs.value(t.name), qPrintable(t.name));
    QVERIFY(v.documentPagesShown);

    // Saving with every tab shown writes one key per tab with 1; "Затраты" off hides it for all.
    QHash<QString, bool> shown = readInstallationTabs(folder);
    writeInstallationTabs(f.session, folder, shown);
    {
      QFile file(folder + QStringLiteral("/PageDogTab.ini"));
      QVERIFY(file.open(QIODevice::ReadOnly));
      const QString text = QString::fromUtf8(file.readAll());
      QVERIFY(text.contains(QStringLiteral("[tabs]")));
      QVERIFY(text.contains(QStringLiteral("TabSheet24=1")));
      QCOMPARE(text.count(QStringLiteral("=1")), cardTabs().size());
    }
    shown[QStringLiteral("TabSheet24")] = false;
    writeInstallationTabs(f.session, folder, shown);
    f.db.insert(QStringLiteral("SETTINGSTABDOG"), {{QStringLiteral("TABNAME"), QStringLiteral("TabSheet3")}, {QStringLiteral("USER_ID"), 1}});
    f.db.insert(QStringLiteral("SETTINGSTABDOG"), {{QStringLiteral("TABNAME"), QStringLiteral("TabSheet2")}, {QStringLiteral("USER_ID"), 2}});
    v = computeTabVisibility(f.session, folder);
    QVERIFY(!v.tabs.value(QStringLiteral("TabSheet24")));
    QVERIFY(!v.tabs.value(QStringLiteral("TabSheet3")));
    QVERIFY(v.tabs.value(QStringLiteral("TabSheet2")));  // another user's row

    // An ordinary user may not change the installation's choice.
    f.restrict();
    QVERIFY_THROWS_EXCEPTION(RightError, writeInstallationTabs(f.session, folder, shown));
    QVERIFY(!readInstallationTabs(folder).value(QStringLiteral("TabSheet24")));

    // A user who may not see payments does not get the payments tab.
    f.asAdmin();
    f.db.exec(QStringLiteral("DELETE FROM SETTINGSTABDOG"));
    f.session.hidePayments = true;
    QVERIFY(!computeTabVisibility(f.session, folder).tabs.value(QStringLiteral("TabSheet3")));
  }

  // docuserN and docN hide the sub-tabs; one user's flags leave another's alone.
  void documentTabFlags() {
    kvtest::SessionDb f;
    f.db.exec(QStringLiteral("INSERT INTO USERS (\"Код\", NAME_US) VALUES (1, 'Иванов'), (2, 'Петров')"));
    QList<bool> hidden(12, false);
    hidden[2] = true;  // docuser3: acts
    writeDocumentTabFlags(f.session, hidden);
    f.db.exec(QStringLiteral("UPDATE USERS SET doc8 = 1 WHERE \"Код\" = 1"));  // goods schedules by the user editor
    TabVisibility v = computeTabVisibility(f.session, f.dir.path());
    QVERIFY(!v.docTabs.value(QStringLiteral("tabACT")));
    QVERIFY(!v.docTabs.value(QStringLiteral("tabSPECF")));
    QVERIFY(v.docTabs.value(QStringLiteral("tabSHET")));
    QCOMPARE(readDocumentTabFlags(f.db, 1), hidden);
    QCOMPARE(readDocumentTabFlags(f.db, 2), QList<bool>(12, false));

    // Every sub-tab hidden: the documents tab keeps only its heading.
    writeDocumentTabFlags(f.session, QList<bool>(12, true));
    QVERIFY(!computeTabVisibility(f.session, f.dir.path()).documentPagesShown);
  }

  // The captions' counts in one statement: stages by DOG_ID, TORG-12 and waybills not counted
  // among the documents, tasks of the contract, of its letters and of its documents.
  void tabCounts() {
    kvtest::RegisterDb f;
    const qint64 c = f.contract(QStringLiteral("K-1"), f.a);
    const qint64 other = f.contract(QStringLiteral("K-2"), f.a);
    f.db.insert(QStringLiteral("Plateg"), {{QStringLiteral("DOG_ID"), c}});
    f.db.insert(QStringLiteral("Plateg"), {{QStringLiteral("DOC_ID"), c}, {QStringLiteral("DOG_ID"), other}});
    for (int type : {0, 1, 2, 11, 12, 13}) f.db.insert(QStringLiteral("ACT"), {{QStringLiteral("DOC_ID"), c}, {QStringLiteral("TYPE_ACT"), type}});
    f.db.insert(QStringLiteral("DOC"), {{QStringLiteral("DOG_ID"), c}, {QStringLiteral("KOD"), 40}});
    f.db.insert(QStringLiteral("Letters"), {{QStringLiteral("DOG_ID"), c}, {QStringLiteral("NOMER"), QStringLiteral("П-5")}});
    f.db.insert(QStringLiteral("TASKS"), {{QStringLiteral("USE_TASK"), QStringLiteral("Договор")}, {QStringLiteral("ID_DOC_TASK"), c}});
    f.db.insert(QStringLiteral("TASKS"), {{QStringLiteral("USE_TASK"), QStringLiteral("Письмо")}, {QStringLiteral("NOMERDOC_TASK"), QStringLiteral("П-5")}});
    f.db.insert(QStringLiteral("TASKS"), {{QStringLiteral("USE_TASK"), QStringLiteral("Документ")}, {QStringLiteral("ID_DOC_TASK"), 40},
                                          {QStringLiteral("USER_TASK"), QStringLiteral("Сидоров")}});
    f.db.insert(QStringLiteral("TASKS"), {{QStringLiteral("USE_TASK"), QStringLiteral("Договор")}, {QStringLiteral("ID_DOC_TASK"), other}});
    f.db.insert(QStringLiteral("pretenz"), {{QStringLiteral("DOG_ID"), c}});
    const QHash<QString, int> n = kv::contract::tabCounts(f.session, c);
    QCOMPARE(n.value(QStringLiteral("TabSheet33")), 1);
    QCOMPARE(n.value(QStringLiteral("TabSheet25")), 5);  // four acts of counted kinds + one internal document
    QCOMPARE(n.value(QStringLiteral("TabSheet22")), 3);
    QCOMPARE(n.value(QStringLiteral("TabSheet34")), 1);
    QCOMPARE(n.value(QStringLiteral("TabSheet17")), 1);
    QCOMPARE(n.value(QStringLiteral("TabSheet6")), 0);
    f.session.ownTasksOnly = true;
    f.session.userName = QStringLiteral("Сидоров");
    QCOMPARE(kv::contract::tabCounts(f.session, c).value(QStringLiteral("TabSheet22")), 1);
    QCOMPARE(countedCaption(QStringLiteral("Документы/Спецификации "), 5), QStringLiteral("Документы/Спецификации (5)"));
  }
};

KV_TEST(TestCardLogic)
#include "test_cardlogic.moc"
