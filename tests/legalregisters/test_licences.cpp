#include <QAction>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include "core/installsettings.h"
#include "core/literals.h"
#include "core/office/sheetreader.h"
#include "core/pickers.h"
#include "core/records/record.h"
#include "core/services.h"
#include "core/shapes/register.h"
#include "core/shell/docking.h"
#include "core/taskoffer.h"
#include "core/ui/files/filelist.h"
#include "core/ui/shapes/actionbar.h"
#include "core/ui/shapes/dateedit.h"
#include "core/ui/shapes/listform.h"
#include "core/ui/shapes/registerwindow.h"
#include "legalregisters/licences.h"
#include "legalregisters/ui/legalregistersui.h"
#include "sessionfixture.h"
#include "testregistry.h"

using namespace kv;

// Takes the file URLs the program would open with the desktop.
class LicenceUrlCatcher : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> urls;
 public slots:
  void open(const QUrl& url) { urls << url; }
};

namespace {

// The user "Иванов" with the TASK_LIC flag as asked, a directory picker that answers
// "Минюст", a task offer that is only recorded, and a task list that is a label.
struct LicencesDb : kvtest::SessionDb {
  QList<TaskOffer> offers;
  explicit LicencesDb(bool taskFlag = false) {
    session.fixedNow = QDateTime(QDate(2026, 3, 1), QTime(10, 0));
    db.insert("USERS", {{u"Код"_s, 1}, {"NAME_US", u"Иванов"_s}, {"TASK_LIC", taskFlag ? 1 : 0}});
    registerPicker("directory", [](Session&, const PickContext&, QWidget*) -> std::optional<Picked> {
      return Picked{0, u"Минюст"_s, {}};
    });
    setTaskOfferer([this](Session&, const TaskOffer& o, QWidget*) { offers << o; });
    setTaskListMaker([](Session&, const TaskOwner& o, QWidget* parent) -> QWidget* {
      return new QLabel(o.kind + '/' + o.number + '/' + QString::number(o.id), parent);
    });
  }
  ~LicencesDb() {
    registerPicker("directory", {});
    setTaskOfferer({});
    setTaskListMaker({});
  }
  qint64 licence(const QString& number, qint64 key = 0, const QVariantMap& more = {}) {
    QVariantMap row{{"NOMER", number}, {"PAPKA", u"Все"_s}};
    if (key) row.insert("KOD", key);
    row.insert(more);
    return db.insert("lic", row);
  }
  void file(const QString& owner, const QString& name) {
    db.insert("FILES_OTHE", {{"IS_FILES", "3"}, {"KOD_OBJ", owner}, {"NAME_FILES", name}, {"FILE", QByteArray("x")}});
  }
  void task(qint64 owner) { db.insert("TASKS", {{"USE_TASK", u"Лицензия"_s}, {"ID_DOC_TASK", owner}}); }
  QStringList files(const QString& owner) const {
    QSqlQuery q = db.exec("SELECT NAME_FILES FROM FILES_OTHE WHERE IS_FILES = '3' AND KOD_OBJ = ? ORDER BY KOD", {owner});
    QStringList out;
    while (q.next()) out << q.value(0).toString();
    return out;
  }
  QVariant row(qint64 key, const char* column) const {
    return value(QStringLiteral("SELECT %1 FROM lic WHERE KOD = ?").arg(QLatin1String(column)), {key});
  }
};

void setLine(ui::RegisterCard& card, const char* column, const QString& text) {
  card.lineEditor(QLatin1String(column))->setText(text);
}

QStringList actionTexts(const QList<QAction*>& actions) {
  QStringList out;
  for (QAction* a : actions)
    if (a->isVisible()) out << a->objectName() + '=' + a->text();
  return out;
}

}  // namespace

class LicencesTest : public QObject {
  Q_OBJECT
 private slots:
  void declarationIsSound();
  void filesFollowTheNumber_data();
  void filesFollowTheNumber();
  void deletionTakesItsOwnFilesAndTasksOnly();
  void addRefusesATakenNumber();
  void newLicenceCarriesItsStamps();
  void cardShowsItsDeclaredCaptions();
  void numberRefusesTheQuote();
  void taskOfferedForTheEndDate_data();
  void taskOfferedForTheEndDate();
  void cardOpenedEditedSavedReopened();
  void banRefusesTheSaveInTheLogic();
  void dockedOnItsTab();
};

void LicencesTest::declarationIsSound() {
  LicencesDb f;
  QCOMPARE(rec::checkRecord(legal::licenceRecord()), QStringList());
  QStringList captions;
  for (const shapes::ListColumn& c : legal::licences().list.columns) captions << c.field + '=' + c.caption;
  QCOMPARE(captions, (QStringList{u"NOMER=Номер лицензии"_s, u"NAME_LIC=Название лицензии"_s, u"DATE_START=Дата выдачи"_s,
                                  u"DATE_END=Дата окончания"_s, u"ORGAN=Орган выдавший лицензию"_s}));
}

// A card's save that changes the number moves the licence's files with it, in its transaction;
// one that keeps the number (its own, even when the check sees it) leaves them; a number another
// licence holds is refused and nothing moves.
void LicencesTest::filesFollowTheNumber_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<bool>("saved");
  QTest::addColumn<QStringList>("underOld");
  QTest::addColumn<QStringList>("underNew");
  QTest::newRow("renumbered") << "16" << true << QStringList() << QStringList{u"скан.pdf"_s, u"копия.pdf"_s};
  QTest::newRow("number kept") << "15" << true << QStringList{u"скан.pdf"_s, u"копия.pdf"_s} << QStringList{u"скан.pdf"_s, u"копия.pdf"_s};
  QTest::newRow("number of another") << "20" << false << QStringList{u"скан.pdf"_s, u"копия.pdf"_s} << QStringList{u"другой.pdf"_s};
}

void LicencesTest::filesFollowTheNumber() {
  QFETCH(QString, typed);
  QFETCH(bool, saved);
  QFETCH(QStringList, underOld);
  QFETCH(QStringList, underNew);
  LicencesDb f;
  const qint64 key = f.licence("15");
  f.licence("20");
  f.file("15", u"скан.pdf"_s);
  f.file("15", u"копия.pdf"_s);
  f.file("20", u"другой.pdf"_s);
  f.task(key);
  ui::RegisterCard card(f.session, legal::licences());
  QVERIFY(card.load(key, false));
  QCOMPARE(card.fileList()->objectKey, u"15"_s);
  setLine(card, "NOMER", typed);
  card.editor("NAME_LIC")->setProperty("plainText", u"Связь"_s);
  QCOMPARE(card.save(), saved);
  QCOMPARE(f.files("15"), underOld);
  QCOMPARE(f.files(typed), underNew);
  QCOMPARE(f.row(key, "NOMER").toString(), saved ? typed : u"15"_s);
  QCOMPARE(f.count("SELECT COUNT(*) FROM TASKS WHERE ID_DOC_TASK = ?", {key}), 1);  // found by the key
  if (!saved) {
    QCOMPARE(f.dialogs.calls().last().text, u"лицензия с номером 20 уже существует. Для продолжения укажите другой номер."_s);
    return;
  }
  // The card's list and drops now take the number as saved.
  QCOMPARE(card.fileList()->objectKey, typed);
  if (typed == u"16"_s) {
    // A later licence numbered 15 starts with no files.
    f.dialogs.answer(ui::kNo);
    f.dialogs.answerInput(true, u"15"_s);
    ui::RegisterWindow w(f.session, legal::licences());
    w.openCard = [](qint64) {};
    const qint64 later = w.addRecord();
    QVERIFY(later > 0);
    ui::RegisterCard again(f.session, legal::licences());
    QVERIFY(again.load(later, false));
    QCOMPARE(again.fileList()->objectKey, u"15"_s);
    QCOMPARE(f.files("15"), QStringList());
  }
}

// Keyed by the number, a licence's files are never those of the licence whose key is that
// number; the deletion takes its own files and tasks in its transaction, so a new licence of the
// same number inherits none.
void LicencesTest::deletionTakesItsOwnFilesAndTasksOnly() {
  LicencesDb f;
  const qint64 first = f.licence("7", 5), second = f.licence("5", 7);
  f.file("7", u"первой.pdf"_s);
  f.file("5", u"второй.pdf"_s);
  f.task(first);
  f.task(second);
  ui::RegisterWindow w(f.session, legal::licences());
  w.openCard = [](qint64) {};
  w.list()->reload();
  QVERIFY(w.list()->selectKey(first));
  f.dialogs.answer(ui::kYes);
  w.list()->runDelete();
  QCOMPARE(f.dialogs.calls().first().text, u"Удалить лицензию ?"_s);
  QCOMPARE(f.count("SELECT COUNT(*) FROM lic WHERE KOD = ?", {first}), 0);
  QCOMPARE(f.files("7"), QStringList());
  QCOMPARE(f.files("5"), QStringList{u"второй.pdf"_s});
  QCOMPARE(f.count("SELECT COUNT(*) FROM TASKS WHERE ID_DOC_TASK = ?", {first}), 0);
  QCOMPARE(f.count("SELECT COUNT(*) FROM TASKS WHERE ID_DOC_TASK = ?", {second}), 1);
  QCOMPARE(f.journal().last(), u"Удаление лицензии: Удалена лицензия № '7'"_s);
  f.dialogs.answer(ui::kNo);
  f.dialogs.answerInput(true, u"7"_s);
  const qint64 renewed = w.addRecord();
  QVERIFY(renewed > 0);
  QCOMPARE(f.files("7"), QStringList());
}

// A typed number another licence holds is told and asked again; a random one that is taken is
// drawn again: with every even number taken, twenty random licences all get odd numbers of their
// own (by chance alone, one in a million).
void LicencesTest::addRefusesATakenNumber() {
  LicencesDb f;
  f.licence("12");
  ui::RegisterWindow w(f.session, legal::licences());
  w.openCard = [](qint64) {};
  f.dialogs.answer(ui::kNo);
  f.dialogs.answerInput(true, u"1'2"_s);
  f.dialogs.answerInput(true, u"13"_s);
  const qint64 key = w.addRecord();
  QVERIFY(key > 0);
  QStringList asked;
  for (const auto& c : f.dialogs.calls()) asked << c.text;
  QCOMPARE(asked, (QStringList{u"Ввести случайный номер лицензии?"_s, u"Введите номер лицензии "_s,
                               u"Лицензия с номером 12 уже существует. Укажите другой номер."_s,
                               u"Введите номер лицензии "_s}));
  QCOMPARE(f.row(key, "NOMER").toString(), u"13"_s);
  QCOMPARE(f.count("SELECT COUNT(*) FROM lic"), 2);

  f.exec("WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 2 FROM n WHERE x < 99998) "
         "INSERT INTO lic (NOMER) SELECT CAST(x AS TEXT) FROM n");
  QSet<QString> drawn;
  for (int i = 0; i < 20; ++i) {
    f.dialogs.answer(ui::kYes);
    const qint64 k = shapes::addRegisterRecord(f.session, legal::licences(), 0);
    QVERIFY(k > 0);
    const QString number = f.row(k, "NOMER").toString();
    QVERIFY2(number.toInt() % 2 == 1, qPrintable(number));
    drawn << number;
  }
  QCOMPARE(drawn.size(), 20);
}

// Creation date and user and the folder "Все" are written once, by the add; a save keeps them.
void LicencesTest::newLicenceCarriesItsStamps() {
  LicencesDb f;
  ui::RegisterWindow w(f.session, legal::licences());
  QList<qint64> opened;
  w.openCard = [&](qint64 k) { opened << k; };
  f.dialogs.answer(ui::kNo);
  f.dialogs.answerInput(true, u"Л-1"_s);
  const qint64 key = w.addRecord();
  QCOMPARE(opened, QList<qint64>{key});
  QCOMPARE(w.list()->currentKey(), key);
  QCOMPARE(f.row(key, "DATE_ADD").toString(), u"01.03.2026 10:00:00"_s);
  QCOMPARE(f.row(key, "USER_ADD").toString(), u"Иванов"_s);
  QCOMPARE(f.row(key, "PAPKA").toString(), u"Все"_s);
  QCOMPARE(f.journal().last(), u"Добавление лицензии: Добавлена лицензия № 'Л-1'"_s);
  f.session.fixedNow = f.session.fixedNow.addDays(3);
  f.session.userName = u"Петров"_s;
  ui::RegisterCard card(f.session, legal::licences());
  QVERIFY(card.load(key, false));
  setLine(card, "NOMER", u"Л-2"_s);
  QVERIFY(card.save());
  QCOMPARE(f.row(key, "DATE_ADD").toString(), u"01.03.2026 10:00:00"_s);
  QCOMPARE(f.row(key, "USER_ADD").toString(), u"Иванов"_s);
  QCOMPARE(f.row(key, "PAPKA").toString(), u"Все"_s);
}

// The window caption over the row's columns, the bar's commands with their declared captions
// under the pages, the card's layout apart from the list's order, "Выбрать" of the issuing
// authority, the card's tabs.
void LicencesTest::cardShowsItsDeclaredCaptions() {
  LicencesDb f;
  const qint64 key = f.licence("12", 0, {{"USER_ADD", u"Иванов"_s}, {"DATE_ADD", u"01.03.2026 10:00:00"_s}});
  ui::RegisterCard card(f.session, legal::licences());
  QVERIFY(card.load(key, false));
  QCOMPARE(card.windowTitle(), u"Лицензия номер 12 | Пользователь : Иванов | Дата изменения : 01.03.2026 10:00:00"_s);
  QCOMPARE(card.objectName(), u"TFormLic"_s);
  auto* bar = card.findChild<QToolBar*>("cardToolBar");
  QCOMPARE(actionTexts(bar->actions()), (QStringList{u"actSaveClose=Сохранить"_s, u"actClose=Отмена"_s, "actHelp="}));
  QVERIFY(card.layout()->indexOf(bar) > card.layout()->indexOf(card.tabs()));
  QStringList tabs;
  for (int i = 0; i < card.tabs()->count(); ++i) tabs << card.tabs()->tabText(i);
  QCOMPARE(tabs, (QStringList{u"Основные"_s, u"Файлы"_s, u"Задачи"_s}));
  auto* form = qobject_cast<QFormLayout*>(card.tabs()->widget(0)->layout());
  QVERIFY(form);
  QStringList labels;
  for (int i = 0; i < form->rowCount(); ++i)
    labels << qobject_cast<QLabel*>(form->itemAt(i, QFormLayout::LabelRole)->widget())->text();
  QCOMPARE(labels, (QStringList{u"Номер"_s, u"Дата выдачи"_s, u"Дата окончания"_s, u"Наименование лицензии"_s,
                                u"Выдавший орган "_s}));
  QCOMPARE(card.pickButton("ORGAN")->text(), u"Выбрать"_s);
  QCOMPARE(card.findChild<QLabel*>("filesDropHint")->text(),
           u"Вы можете перенести сюда внешние файлы, удерживая их левой кнопкой мыши и перетаскивая в данный раздел "_s);
  card.tabs()->setCurrentIndex(2);
  QCOMPARE(card.tabs()->widget(2)->findChild<QLabel*>()->text(), u"Лицензия/12/"_s + QString::number(key));
  // "Отмена" closes without saving.
  setLine(card, "NOMER", u"99"_s);
  card.findChild<QAction*>("actClose")->trigger();
  QCOMPARE(card.result(), int(QDialog::Rejected));
  QCOMPARE(f.row(key, "NOMER").toString(), u"12"_s);
}

void LicencesTest::numberRefusesTheQuote() {
  LicencesDb f;
  const qint64 key = f.licence("1");
  ui::RegisterCard card(f.session, legal::licences());
  QVERIFY(card.load(key, false));
  QLineEdit* number = card.lineEditor("NOMER");
  number->clear();
  QTest::keyClicks(number, "A'-1'7");
  QCOMPARE(number->text(), u"A-17"_s);
  // Pasted text with a quote is refused whole.
  number->clear();
  number->insert(u"Л'1"_s);
  QCOMPARE(number->text(), QString());
  QCOMPARE(number->maxLength(), 255);
}

// After a save with an end date a task is offered, unless the user's TASK_LIC flag is set.
void LicencesTest::taskOfferedForTheEndDate_data() {
  QTest::addColumn<bool>("withEnd");
  QTest::addColumn<bool>("flag");
  QTest::addColumn<bool>("offered");
  QTest::newRow("end date") << true << false << true;
  QTest::newRow("flag set") << true << true << false;
  QTest::newRow("no end date") << false << false << false;
}

void LicencesTest::taskOfferedForTheEndDate() {
  QFETCH(bool, withEnd);
  QFETCH(bool, flag);
  QFETCH(bool, offered);
  LicencesDb f(flag);
  const qint64 key = f.licence("33", 0, {{"NAME_LIC", u"Связь"_s}});
  ui::RegisterCard card(f.session, legal::licences());
  QVERIFY(card.load(key, false));
  if (withEnd) ui::setDateOf(qobject_cast<QDateEdit*>(card.editor("DATE_END")), QDate(2027, 5, 31));
  QVERIFY(card.save());
  QCOMPARE(f.offers.size(), offered ? 1 : 0);
  if (!offered) return;
  const TaskOffer& o = f.offers.first();
  QCOMPARE(o.ownerKind, u"Лицензия"_s);
  QCOMPARE(o.ownerNumber, u"33"_s);
  QCOMPARE(o.ownerId, key);
  QCOMPARE(o.date, QDate(2027, 5, 31));
  QCOMPARE(o.question, u"Создать задачу/напоминание по дате окончания?"_s);
  QCOMPARE(o.suppressFlag, u"TASK_LIC"_s);
  QCOMPARE(o.comment, u"Окончание лицензии №33; Дата окончания: 31.05.2027\nСвязь"_s);
}

// The card as its user goes through it: opened from the list, edited, "Сохранить" (which saves
// and closes), opened again showing what was saved; the journal entry whole.
void LicencesTest::cardOpenedEditedSavedReopened() {
  LicencesDb f(true);
  const qint64 key = f.licence("40", 0, {{"DATE_START", "2026-01-10"}, {"ORGAN", u"ФНС"_s}});
  ui::RegisterWindow w(f.session, legal::licences());
  QList<qint64> opened;
  w.openCard = [&](qint64 k) { opened << k; };
  w.list()->reload();
  QVERIFY(w.list()->selectKey(key));
  w.list()->runOpen();
  QCOMPARE(opened, QList<qint64>{key});

  auto card = std::make_unique<ui::RegisterCard>(f.session, legal::licences());
  QVERIFY(card->load(key, false));
  card->show();
  QVERIFY(QTest::qWaitForWindowExposed(card.get()));
  QTest::keyClicks(card->lineEditor("NOMER"), "-1");
  qobject_cast<QPlainTextEdit*>(card->editor("NAME_LIC"))->setPlainText(u"Перевозки"_s);
  ui::setDateOf(qobject_cast<QDateEdit*>(card->editor("DATE_END")), QDate(2028, 1, 1));
  QTest::mouseClick(card->pickButton("ORGAN"), Qt::LeftButton);
  QCOMPARE(card->lineEditor("ORGAN")->text(), u"Минюст"_s);
  card->findChild<QAction*>("actSaveClose")->trigger();
  QCOMPARE(card->result(), int(QDialog::Accepted));
  QVERIFY(!card->isVisible());
  QCOMPARE(f.journal().last(), u"Изменение лицензии: Для лицензии № '40-1' изменены следующие параметры : \n"
                               "Номер с '40' на '40-1';\nНаименование лицензии с '' на 'Перевозки';\n"
                               "Дата окончания с '' на '01.01.2028';\nВыдавший орган  с 'ФНС' на 'Минюст';"_s);
  card = std::make_unique<ui::RegisterCard>(f.session, legal::licences());
  QVERIFY(card->load(key, false));
  QCOMPARE(card->lineEditor("NOMER")->text(), u"40-1"_s);
  QCOMPARE(qobject_cast<QPlainTextEdit*>(card->editor("NAME_LIC"))->toPlainText(), u"Перевозки"_s);
  QCOMPARE(ui::dateOf(qobject_cast<QDateEdit*>(card->editor("DATE_START"))), QDate(2026, 1, 10));
  QCOMPARE(ui::dateOf(qobject_cast<QDateEdit*>(card->editor("DATE_END"))), QDate(2028, 1, 1));
  QCOMPARE(card->lineEditor("ORGAN")->text(), u"Минюст"_s);
  QVERIFY(card->windowTitle().startsWith(u"Лицензия номер 40-1 |"_s));
  // An empty number is refused.
  card->lineEditor("NOMER")->clear();
  QVERIFY(!card->save());
  QCOMPARE(f.dialogs.calls().last().text, u"Для продолжения укажите номер лицензии"_s);
}

// IS_LIC: adding and deleting disabled and refused, the card's saves too, by the save itself;
// the files stay open until IS_LIC_FILE, which their own logic refuses.
void LicencesTest::banRefusesTheSaveInTheLogic() {
  LicencesDb f;
  const qint64 key = f.licence("50");
  f.restrict({"IS_LIC"});
  ui::RegisterWindow w(f.session, legal::licences());
  w.list()->reload();
  w.list()->updateCommands();
  QVERIFY(!w.list()->addAction()->isEnabled());
  QVERIFY(!w.list()->deleteAction()->isEnabled());
  QVERIFY(w.list()->openAction()->isEnabled());
  ui::RegisterCard card(f.session, legal::licences());
  QVERIFY(card.load(key, false));
  QVERIFY(!card.findChild<QAction*>("actSaveClose")->isEnabled());
  QVERIFY(!card.fileList()->readOnly);
  shapes::CardWrite write{.table = "lic", .keyColumn = "KOD", .key = key, .editBan = "IS_LIC"};
  write.changes = {{"NOMER", u"Номер"_s, u"50"_s, u"51"_s, true, {}, {}}};
  QVERIFY_THROWS_EXCEPTION(RightError, shapes::writeCard(f.session, write));
  QCOMPARE(f.row(key, "NOMER").toString(), u"50"_s);
  f.restrict({"IS_LIC", "IS_LIC_FILE"});
  ui::RegisterCard banned(f.session, legal::licences());
  QVERIFY(banned.load(key, false));
  QVERIFY(banned.fileList()->readOnly);
}

// On its main tab: the tool bar as declared, no second help button where the tab's strip has
// one, and the Excel sheet named after the list, not after the main window.
void LicencesTest::dockedOnItsTab() {
  LicencesDb f;
  f.licence("60", 0, {{"NAME_LIC", u"Связь"_s}});
  legal::registerLegalRegisters();
  QWidget mainWindow;
  mainWindow.setWindowTitle(u"Kalvero 2026 v20.0 . Пользователь : Иванов"_s);
  auto* plain = new QWidget(&mainWindow);
  auto* withHelp = new QWidget(&mainWindow);
  withHelp->setProperty(shell::kHostShowsHelp, true);
  auto* docked = qobject_cast<ui::RegisterWindow*>(shell::dockFactory(shell::DockSlot::Licences)(f.session, plain));
  QVERIFY(docked);
  docked->list()->reload();
  QStringList shown;
  for (QAction* a : docked->list()->toolBar()->actions())
    if (a->isVisible()) shown << a->text();
  QCOMPARE(shown, (QStringList{u"Добавить"_s, u"Просмотр"_s, u"Удалить"_s, "Excel", u"Обновить"_s, u"Справка"_s}));
  auto* onTab = qobject_cast<ui::RegisterWindow*>(shell::dockFactory(shell::DockSlot::Licences)(f.session, withHelp));
  onTab->list()->reload();
  shown.clear();
  for (QAction* a : onTab->list()->toolBar()->actions())
    if (a->isVisible()) shown << a->text();
  QCOMPARE(shown, (QStringList{u"Добавить"_s, u"Просмотр"_s, u"Удалить"_s, "Excel", u"Обновить"_s}));
  QVERIFY(onTab->findChild<QLabel*>("filterHint"));

  QTemporaryDir dir;
  const QString path = dir.filePath("licences.xlsx");
  const QString folderBefore = workingFolder();
  setWorkingFolder(dir.path());
  LicenceUrlCatcher opened;
  QDesktopServices::setUrlHandler("file", &opened, "open");
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
      d->selectFile(path);
      static_cast<QDialog*>(d)->accept();
    }
  });
  poll.start(20);
  onTab->list()->findChild<QAction*>("actExcel")->trigger();
  poll.stop();
  QDesktopServices::unsetUrlHandler("file");
  setWorkingFolder(folderBefore);
  QCOMPARE(opened.urls.size(), 1);
  const auto sheets = office::readXlsxWorkbook(path);
  QVERIFY(sheets && !sheets->isEmpty());
  QCOMPARE(sheets->first().name, u"Лицензии"_s);
  shell::registerDockedList(shell::DockSlot::Licences, {});
  shell::registerDockedList(shell::DockSlot::PowersOfAttorney, {});
  contracts::registerCardTab({"TabSheet38", {}, {}});
  contracts::registerCardTab({"TabSheet17", {}, {}});
  registerPicker("courtCase", {});
}

KV_TEST(LicencesTest)
#include "test_licences.moc"
