#include <QAction>
#include <QDir>
#include <QSqlQuery>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolBar>

#include <QDropEvent>
#include <QMimeData>

#include "core/ui/shapes/actionbar.h"
#include "core/ui/files/filedrop.h"
#include "core/files/fileopening.h"
#include "core/ui/files/filelist.h"
#include "core/files/tempcopies.h"
#include "core/ui/shapes/listform.h"
#include "core/dialogs.h"
#include "core/rights.h"
#include "filestorefixture.h"
#include "testregistry.h"

using namespace kv;
using namespace kv::files;
using kvtest::FilesFixture;
using kvtest::Store;

class FileListTest : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void cleanup();
  void emptyOwnerShowsTextAndCommandsDoNothing();
  void addFileAskedAndJournalled();
  void cancelledDescriptionAddsNothing();
  void linksThroughTheDialog();
  void readOnlyOffersNoCommandButViews();
  void replaceAndSaveTextUseTheWorkingRow();
  void deleteSelectedRowsAfterTheQuestion();
  void slowDownLabelFollowsTheSettings();
  void cardDropAttachesAndRequeries();
  void contractScopeListsAndAddsItsOwn();

 private:
  std::unique_ptr<FilesFixture> fx_;
  std::unique_ptr<QTemporaryDir> copies_;
  ui::ScriptedDialogs dialogs_;
  QStringList pickedFiles_;
  QList<QUrl> opened_;
  TLIST_FILE* make(bool readOnly = false);
  std::unique_ptr<QWidget> card_;
};

void FileListTest::init() {
  fx_ = std::make_unique<FilesFixture>(Store::Blob);
  copies_ = std::make_unique<QTemporaryDir>();
  setTempCopyRoot(copies_->path());
  dialogs_.clear();
  ui::setDialogs(&dialogs_);
  ui::setFileTextSettings(false, false);
  pickedFiles_.clear();
  opened_.clear();
  setFilePickers({[this](QWidget*, const QString&) { return pickedFiles_.isEmpty() ? QString() : pickedFiles_.takeFirst(); },
                  [this](QWidget*, const QString&) { return pickedFiles_.isEmpty() ? QString() : pickedFiles_.takeFirst(); }});
  setDesktopOpener([this](const QUrl& u) {
    opened_ << u;
    return true;
  });
  card_ = std::make_unique<QWidget>();
}

void FileListTest::cleanup() {
  card_.reset();
  TInputLink::setRunner({});
  setFilePickers({});
  setDesktopOpener({});
  ui::setDialogs(nullptr);
  removeTempCopies();
  setTempCopyRoot({});
  fx_.reset();
}

TLIST_FILE* FileListTest::make(bool readOnly) {
  TLIST_FILE* l = createObjectFileList(fx_->session, "41", "77", " для пропуска '12'", readOnly, card_.get());
  card_->show();
  return l;
}

void FileListTest::emptyOwnerShowsTextAndCommandsDoNothing() {
  // Another owner's file is not listed.
  addObjectFile(fx_->session, {"41", "78", {}}, fx_->writeFile("other.pdf", "x"), QString());
  TLIST_FILE* l = make();
  QCOMPARE(l->list()->rowCount(), 0);
  auto* empty = l->findChild<QLabel*>("emptyText");
  QVERIFY(empty && empty->isVisible());
  QCOMPARE(empty->text(), QString("<Нет данных для отображения>"));
  const char* rowCommands[] = {"actReplace", "actComment", "actExport", "actDeleteFiles", "actSaveText"};
  for (const char* name : rowCommands) QVERIFY2(!l->findChild<QAction*>(name)->isEnabled(), name);
  QVERIFY(l->findChild<QAction*>("actAddMenu")->isEnabled());
  l->view();
  l->replace();
  l->editComment();
  l->deleteSelected();
  l->saveText();
  QVERIFY(dialogs_.calls().isEmpty());
  QVERIFY(opened_.isEmpty());
}

void FileListTest::addFileAskedAndJournalled() {
  TLIST_FILE* l = make();
  pickedFiles_ << fx_->writeFile("пропуск.pdf", "PDF");
  dialogs_.answerInput(true, QString("скан пропуска"));
  l->addFile();
  QCOMPARE(dialogs_.calls().size(), 1);
  QCOMPARE(dialogs_.calls()[0].caption, QString("Описание"));
  QCOMPARE(dialogs_.calls()[0].text, QString("Введите описание файла"));
  QCOMPARE(dialogs_.calls()[0].initial, QString());
  QCOMPARE(l->list()->rowCount(), 1);
  QCOMPARE(l->list()->currentValue("COMMENT").toString(), QString("скан пропуска"));
  QCOMPARE(l->workingKey(), l->list()->currentKey());
  for (const char* name : {"actReplace", "actComment", "actExport", "actDeleteFiles", "actSaveText"})
    QVERIFY2(l->findChild<QAction*>(name)->isEnabled(), name);
  QCOMPARE(fx_->main.db.scalar("SELECT VALUE_ADD FROM Jurnal").toString(),
           QString("Добавлен файл 'пропуск.pdf' для пропуска '12'"));
  // The bottom line of the grid opens it, as a double click does.
  l->list()->runOpen();
  QCOMPARE(opened_.size(), 1);
}

void FileListTest::cancelledDescriptionAddsNothing() {
  TLIST_FILE* l = make();
  pickedFiles_ << fx_->writeFile("a.pdf", "A");
  dialogs_.answerInput(false);
  l->addFile();
  QCOMPARE(fx_->main.db.scalar("SELECT COUNT(*) FROM FILES_OTHE").toInt(), 0);
  // Nothing is copied into the shared database folder either.
  QCOMPARE(QDir(fx_->session.dbFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
}

void FileListTest::linksThroughTheDialog() {
  TLIST_FILE* l = make();
  QStringList seen;
  int round = 0;
  TInputLink::setRunner([&](TInputLink& d) {
    seen << d.windowTitle();
    QVERIFY(d.hintLabel()->isVisibleTo(&d) == (d.kind() == LinkKind::Web));
    QVERIFY(d.browseButton()->isVisibleTo(&d) == (d.kind() != LinkKind::Web));
    if (round++ == 0) {
      d.confirm();  // empty: refused, the dialog stays
      QVERIFY(!d.confirmed);
    }
    if (d.kind() == LinkKind::Folder) {
      pickedFiles_ << "/srv/Договоры";
      d.browse();
    } else {
      d.valueEdit()->setText("https://disk.example.ru/x");
    }
    d.commentEdit()->setText("облако");
    d.confirm();
  });
  l->addLink(LinkKind::Web);
  l->addLink(LinkKind::Folder);
  QCOMPARE(seen, QStringList({"Ссылка на сайт (облако)", "Ссылка на каталог"}));
  QCOMPARE(dialogs_.calls().size(), 1);
  QCOMPARE(dialogs_.calls()[0].text, QString("Не указанна ссылка!"));
  QSqlQuery q = fx_->main.db.exec("SELECT NAME_FILES, COMMENT, IS_LINK, IS_CAT, DATE_ADD FROM FILES_OTHE ORDER BY KOD");
  QVERIFY(q.next());
  QCOMPARE(q.value(0).toString(), QString("https://disk.example.ru/x"));
  QCOMPARE(q.value(1).toString(), QString("облако"));
  QVERIFY(q.value(2).toBool() && !q.value(3).toBool() && q.value(4).isNull());
  QVERIFY(q.next());
  QCOMPARE(q.value(0).toString(), QString("/srv/Договоры"));
  QVERIFY(q.value(2).toBool() && q.value(3).toBool());
  QCOMPARE(l->list()->rowCount(), 2);
  QCOMPARE(fx_->main.db.scalar("SELECT COUNT(*) FROM Jurnal WHERE VALUE_ADD LIKE 'Добавлена ссылка%'").toInt(), 2);
}

void FileListTest::readOnlyOffersNoCommandButViews() {
  addObjectFile(fx_->session, {"41", "77", {}}, fx_->writeFile("a.pdf", "A"), QString());
  TLIST_FILE* l = make(true);
  QVERIFY(!l->list()->toolBar()->isEnabled());
  QCOMPARE(l->list()->rowCount(), 1);
  pickedFiles_ << fx_->writeFile("b.pdf", "B");
  l->addFile();
  l->deleteSelected();
  QCOMPARE(fx_->main.db.scalar("SELECT COUNT(*) FROM FILES_OTHE").toInt(), 1);
  // A double click still opens the row.
  QTableView* grid = l->list()->grid();
  const QModelIndex idx = grid->model()->index(0, 0);
  grid->setCurrentIndex(idx);
  emit grid->doubleClicked(idx);
  QCOMPARE(opened_.size(), 1);
}

void FileListTest::replaceAndSaveTextUseTheWorkingRow() {
  addObjectFile(fx_->session, {"41", "77", {}}, fx_->writeFile("old.txt", "старое"), QString());
  TLIST_FILE* l = make();
  l->saveText();  // nothing viewed, added or replaced yet: told which file it would take
  QVERIFY(fx_->main.db.scalar("SELECT TEXT_DATA FROM FILES_OTHE").isNull());
  QCOMPARE(dialogs_.calls().size(), 1);
  QVERIFY(dialogs_.calls()[0].text.contains(QString("кнопкой «Просмотр»")));

  pickedFiles_ << fx_->writeFile("new.txt", "новое содержимое");
  dialogs_.answerInput(true, QString("новая версия"));
  l->replace();
  QCOMPARE(l->list()->currentValue("NAME_FILES").toString(), QString("new.txt"));
  QCOMPARE(l->workingKey(), l->list()->currentKey());
  // The gates are closed, so the text comes only from "Сохранить текст ...", which is forced
  // and reads the row's own body.
  QVERIFY(fx_->main.db.scalar("SELECT TEXT_DATA FROM FILES_OTHE").isNull());
  l->saveText();
  QCOMPARE(fx_->main.db.scalar("SELECT TEXT_DATA FROM FILES_OTHE").toString(), QString("новое содержимое"));
  QVERIFY(QDir(tempCopyFolder()).entryList(QDir::Files).isEmpty());  // its copy is gone again
}

void FileListTest::deleteSelectedRowsAfterTheQuestion() {
  for (const char* n : {"a.pdf", "b.pdf", "c.pdf"})
    addObjectFile(fx_->session, {"41", "77", {}}, fx_->writeFile(n, n), QString());
  TLIST_FILE* l = make();
  QTableView* grid = l->list()->grid();
  grid->selectionModel()->clearSelection();
  grid->selectRow(0);  // sorted by name, descending: c, b, a
  grid->selectionModel()->select(grid->model()->index(2, 0),
                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
  dialogs_.answer(ui::kNo);
  l->deleteSelected();
  QCOMPARE(fx_->main.db.scalar("SELECT COUNT(*) FROM FILES_OTHE").toInt(), 3);
  dialogs_.answer(ui::kYes);
  l->deleteSelected();
  QCOMPARE(dialogs_.calls().last().text, QString("Удалить файлы из списка?"));
  QCOMPARE(fx_->main.db.scalar("SELECT group_concat(NAME_FILES) FROM FILES_OTHE").toString(), QString("b.pdf"));
  QCOMPARE(l->list()->rowCount(), 1);
}

void FileListTest::slowDownLabelFollowsTheSettings() {
  TLIST_FILE* l = make();
  QVERIFY(!l->slowDownLabel()->isVisible());
  ui::setFileTextSettings(false, true);
  l->hide();
  l->show();
  QVERIFY(l->slowDownLabel()->isVisible());
  QCOMPARE(l->slowDownLabel()->text(), ui::fileTextHint());
}

void FileListTest::cardDropAttachesAndRequeries() {
  TLIST_FILE* l = make();
  acceptFileDrops(card_.get(), [l](const QStringList& paths) { l->attachDroppedFiles(paths); });
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(fx_->writeFile("a.pdf", "A")), QUrl::fromLocalFile(fx_->files.filePath("gone.pdf")),
                QUrl::fromLocalFile(fx_->writeFile("b.pdf", "B")), QUrl("https://example.ru/x")});
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  dialogs_.answer(ui::kYes);
  // Qt delivers a drop only inside a real drag; the window's filter gets it as the window would.
  QObject* filter = card_->findChild<QObject*>("fileDropFilter");
  QVERIFY(filter);
  QVERIFY(filter->eventFilter(card_.get(), &drop));
  QVERIFY(drop.isAccepted());
  QTRY_COMPARE(l->list()->rowCount(), 2);
  QCOMPARE(dialogs_.calls().size(), 2);
  QCOMPARE(dialogs_.calls()[0].text, dropQuestion());
  QVERIFY(dialogs_.calls()[1].text.contains("gone.pdf"));
}

// A list of contract files: the contract's own list holds every file of the contract, a claim's
// only the claim's; what is added there carries the claim's key and is journalled on the contract;
// a file of another contract or claim is refused, and a claim's files answer to the claims' ban.
void FileListTest::contractScopeListsAndAddsItsOwn() {
  auto contract = [this](const char* number) {
    return fx_->main.db.insert("Dogovor", {{"Noner_doc", QString::fromUtf8(number)}});
  };
  const qint64 dog = contract("12"), other = contract("13");
  const ContractFileLinks claim{{}, {}, "5", " к претензии '7'"};
  addContractFile(fx_->session, dog, fx_->writeFile("договор.pdf", "D"), "скан", {}, {});
  const qint64 claimed = addContractFile(fx_->session, dog, fx_->writeFile("претензия.pdf", "P"), "", claim, {});
  const qint64 foreign = addContractFile(fx_->session, other, fx_->writeFile("чужой.pdf", "X"), "", {}, {});
  TLIST_FILE* all = createContractFileList(fx_->session, dog, {}, false, card_.get());
  TLIST_FILE* own = createContractFileList(fx_->session, dog, claim, false, card_.get());
  card_->show();
  QCOMPARE(all->list()->rowCount(), 2);
  QCOMPARE(own->list()->allKeys(), QList<qint64>{claimed});

  pickedFiles_ << fx_->writeFile("ответ.pdf", "A");
  dialogs_.answerInput(true, QString("ответ"));
  own->addFile();
  QCOMPARE(own->list()->rowCount(), 2);
  const qint64 added = own->workingKey();
  QSqlQuery q = fx_->main.db.exec("SELECT DOG_ID, is_pretenz, name_file FROM Files WHERE \"Код\" = ?", {added});
  QVERIFY(q.next());
  QCOMPARE(q.value(0).toLongLong(), dog);
  QCOMPARE(q.value(1).toString(), QString("5"));
  QCOMPARE(q.value(2).toString(), QString("ответ"));
  QCOMPARE(fx_->main.db.scalar("SELECT COUNT(*) FROM Jurnal WHERE DOG_ID = ? AND VALUE_ADD = ?",
                               {dog, QString("Добавлен файл 'ответ.pdf' к претензии '7'")})
               .toInt(),
           1);

  for (const auto& [key, links] : {std::pair{foreign, ContractFileLinks{}}, std::pair{claimed, ContractFileLinks{{}, {}, "6", {}}}}) {
    bool refused = false;
    try {
      requireContractFileIn(fx_->session, key, dog, links);
    } catch (const RightError&) {
      refused = true;
    }
    QVERIFY(refused);
  }
  requireContractFileIn(fx_->session, claimed, dog, {});

  fx_->session.role = kRoleUser;
  fx_->session.rights = UserRights::restricted({"IS_DOG_PRET"});
  bool refused = false;
  try {
    setFileComment(fx_->session, FileTable::Contract, claimed, "нельзя");
  } catch (const RightError&) {
    refused = true;
  }
  QVERIFY(refused);
  setFileComment(fx_->session, FileTable::Contract, all->list()->allKeys().constLast(), "можно");
}

KV_TEST(FileListTest)
#include "test_filelist.moc"
