#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

#include <QAction>

#include "core/ui/shapes/listform.h"
#include "counterparties/ui/agentcard.h"
#include "counterparties/ui/bankpicker.h"
#include "counterparties/ui/bulkwindows.h"
#include "counterparties/ui/scanwindow.h"
#include "sessionfixture.h"
#include "testregistry.h"

using namespace kv::counterparties;

class ScanBulkWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void scanOffersItemsByKindAndTarget();
  void scanTakesEachFileOnce();
  void bulkReportsOnlyWhatWasDone();
  void cardScanLeavesNoBlankDraft();
  void bankPickerListsOneCounterpartysAccounts();
};

void ScanBulkWindowTest::scanOffersItemsByKindAndTarget() {
  kvtest::SessionDb s;
  s.exec("INSERT INTO ContrAgent (\"Код\", name_agent) VALUES (7, 'Ромашка')");
  ScanWindow none(s.session, {});
  none.setRecognisedText(QStringLiteral("ИНН 7701234567 e-mail: a@b.ru"));
  QCOMPARE(none.foundGrid()->rowCount(), int(none.found().size()));
  QCOMPARE(none.found().first().kind, kFoundInn);
  QCOMPARE(none.loadItems(0), QStringList{"Загрузить контрагента по ИНН"});
  int mail = -1;
  for (int i = 0; i < none.found().size(); ++i)
    if (none.found()[i].kind == kFoundEmail) mail = i;
  QVERIFY(mail >= 0);
  QVERIFY(none.loadItems(mail).isEmpty());  // nothing to add it to

  ScanWindow current(s.session, {7, QStringLiteral("Ромашка"), 0, {}});
  current.setRecognisedText(QStringLiteral("ИНН 7701234567 e-mail: a@b.ru"));
  QCOMPARE(current.loadItems(0), (QStringList{"Загрузить контрагента по ИНН", "Обновить текущего контрагента по ИНН"}));
  current.runLoadItem(mail, QStringLiteral("Добавить EMAIL для текущего контрагента"));
  QCOMPARE(s.count("SELECT COUNT(*) FROM Contact WHERE Contr_nom1 = 7 AND tip_cont = 'E-MAIL' AND name_cont = 'a@b.ru'"), 1);
  QVERIFY(current.found()[mail].loaded);
  QCOMPARE(s.dialogs.calls().last().text, QStringLiteral("Данные добавлены!"));
}

void ScanBulkWindowTest::scanTakesEachFileOnce() {
  kvtest::SessionDb s;
  ScanWindow w(s.session, {});
  w.addFiles({QStringLiteral("/tmp/скан.PDF"), QStringLiteral("/tmp/скан.PDF"), QStringLiteral("/tmp/фото.jpg"),
              QStringLiteral("/tmp/договор.docx")});
  QCOMPARE(w.files().size(), 2);
  QCOMPARE(w.fileGrid()->rowCount(), 2);
  QVERIFY(s.dialogs.calls().last().text.contains(QStringLiteral("договор.docx")));
}

void ScanBulkWindowTest::bulkReportsOnlyWhatWasDone() {
  kvtest::SessionDb s;
  s.exec("INSERT INTO PAPKI_AGENT (ID, NAMEPAPKA, PARENT) VALUES (20, 'Клиенты', 0)");
  QTemporaryDir root;
  for (const char* rel : {"Ромашка/а.txt", "Лютик.ООО/б.txt"}) {
    const QString path = root.filePath(QString::fromUtf8(rel));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
  }
  BulkCreateWindow w(s.session, 20);
  QCOMPARE(w.folderBox()->currentData().toLongLong(), qint64(20));
  w.create();  // an empty list: no success is reported
  QVERIFY(!s.dialogs.calls().last().text.contains(QStringLiteral("добавлены")));
  w.browse(root.path());
  w.addSubfolders();
  QCOMPARE(w.countLabel()->text(), QStringLiteral("Будет создано контрагентов: 2"));
  w.create();
  QCOMPARE(s.dialogs.calls().last().text, QStringLiteral("Контрагенты добавлены!"));
  QCOMPARE(s.count("SELECT COUNT(*) FROM ContrAgent WHERE PAPKA = 20 AND name_agent IN ('Ромашка', 'Лютик')"), 2);
  QVERIFY(w.rows().isEmpty());

  // The options are the last window's for the rest of the run; the list starts empty.
  w.perFileButton()->setChecked(true);
  w.reuseBox()->setChecked(true);
  w.browse(root.path());
  w.addSubfolders();
  {
    BulkCreateWindow again(s.session, 20);
    QVERIFY(again.perFileButton()->isChecked());
    QVERIFY(again.reuseBox()->isChecked());
    QVERIFY(again.rows().isEmpty());
    again.perFolderButton()->setChecked(true);
    again.reuseBox()->setChecked(false);
  }
  BulkCreateWindow third(s.session, 20);
  QVERIFY(third.perFolderButton()->isChecked());
  QVERIFY(!third.reuseBox()->isChecked());
}

void ScanBulkWindowTest::cardScanLeavesNoBlankDraft() {
  kvtest::SessionDb s;
  s.exec("INSERT INTO ContrAgent (\"Код\", name_agent, Tip) VALUES (7, 'Ромашка', ''), (8, '', '')");
  s.exec("INSERT INTO Contact (Contr_nom1, tip_cont, name_cont) VALUES (8, 'E-MAIL', 'черновик@b.ru')");
  qint64 loaded = 0;
  AgentCardServices hooks;
  hooks.scan = [&](kv::Session&, qint64 agentId, const QString&, qint64, QWidget*) { return loaded ? loaded : agentId; };
  setAgentCardServices(hooks);
  {
    // A new card whose recognition loaded another counterparty: the blank row goes, the card shows the other.
    AgentCard card(s.session);
    QVERIFY(card.open(8, true));
    loaded = 7;
    card.scanAction()->trigger();
    QCOMPARE(card.agentId(), qint64(7));
    QCOMPARE(s.count("SELECT COUNT(*) FROM ContrAgent WHERE \"Код\" = 8"), 0);
    QCOMPARE(s.count("SELECT COUNT(*) FROM Contact WHERE Contr_nom1 = 8"), 0);
  }
  s.exec("INSERT INTO ContrAgent (\"Код\", name_agent, Tip) VALUES (9, '', '')");
  {
    // Nothing loaded: the new card stays new, so closing it unsaved keeps nothing.
    AgentCard card(s.session);
    QVERIFY(card.open(9, true));
    loaded = 0;
    card.scanAction()->trigger();
    QVERIFY(card.isNew());
    s.dialogs.answer(kv::ui::kYncNo);
    card.reject();
  }
  QCOMPARE(s.count("SELECT COUNT(*) FROM ContrAgent WHERE \"Код\" = 9"), 0);
  setAgentCardServices({});
}

void ScanBulkWindowTest::bankPickerListsOneCounterpartysAccounts() {
  kvtest::SessionDb s;
  s.exec("INSERT INTO ContrAgent (\"Код\", name_agent) VALUES (7, 'Ромашка')");
  {
    TSelectBank none(s.session, 7);
    none.pickCurrent();  // "Выбрать" on an empty list does nothing
    QVERIFY(!none.picked());
  }
  s.exec("INSERT INTO BANK (\"Код\", Contr_nom, name_ba) VALUES (3, 7, 'ПАО «Сбербанк»'), (4, 8, 'Чужой')");
  TSelectBank dlg(s.session, 7);
  QCOMPARE(dlg.list()->rowCount(), 1);
  dlg.pickCurrent();
  QVERIFY(dlg.picked());
  QCOMPARE(dlg.picked()->id, qint64(3));
  QCOMPARE(dlg.picked()->name, QStringLiteral("ПАО «Сбербанк»"));
}

KV_TEST(ScanBulkWindowTest)
#include "test_scanbulk.moc"
