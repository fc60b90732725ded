/*
 * Drives a contract's approval windows against a test database and compares what the widgets show
 * with what the tables, the recorded dialogs and the journal hold. A test builds a WindowsDb,
 * prepares rows, arms what the next action will ask for (a modal handler, a dialog answer, a
 * picked file) and then calls the action. That order is required: the action asks at once, so its
 * answer must already be waiting. Pickers, file hooks, the print layer and the task offerer are
 * set through free functions and outlive a test, so cleanup() and the WindowsDb destructor reset
 * them.
 */
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include "contract/approvals.h"
#include "contract/approvalviews.h"
#include "contract/ui/approvalstab.h"
#include "contract/ui/approvalwindows.h"
#include "core/files/fileopening.h"
#include "core/records/record.h"
#include "core/services.h"
#include "core/taskoffer.h"
#include "core/ui/files/filelist.h"
#include "core/ui/shapes/actionbar.h"
#include "core/ui/shapes/dateedit.h"
#include "core/ui/shapes/listform.h"
#include "core/ui/shapes/picker.h"
#include "core/ui/shapes/pickerfield.h"
#include "modal.h"
#include "approvalfixture.h"
#include "testregistry.h"

using namespace kv;
using namespace kv::contract;

namespace {

using kvtest::u;

// The fixture's fixed date rather than the system clock, so literal dates in the expectations
// hold: five days on is written as 25.03.2026 in approvalCard().
const QDate kToday = kvtest::kNow;

// Ties the approval pickers to the life of the test's database. The destructor empties "person" as
// well, which several tests register themselves, so a picker made for one test does not answer in
// the next.
struct WindowsDb : kvtest::ApprovalDb {
  WindowsDb() { registerApprovalPickers(); }
  ~WindowsDb() {
    for (const char* name : {"approvalList", "agreement", "person"}) registerPicker(u(name), {});
  }
  // An approval in progress and due five days from kToday, so it is not overdue by itself. With
  // the defaults it names no user and belongs to no list.
  qint64 approval(const char* approver, qint64 user = 0, qint64 list = 0) {
    return ApprovalDb::approval(approver, "В процессе", kToday.addDays(5), user, list);
  }
  // Counts in the table and not in the grid, so a row hidden by the focused list is still counted.
  int approvals() const { return count(u("SELECT COUNT(*) FROM Soglas_tab WHERE DOG_ID = ?"), {c}); }
  // A column name cannot be bound as a parameter, so it is put into the text while the key is
  // bound. NULL and an empty string both come back as an empty QString; numeric columns are
  // compared after toLongLong().
  QString cell(const char* column, qint64 key) const {
    return value(u("SELECT %1 FROM Soglas_tab WHERE \"Код\" = ?").arg(u(column)), {key}).toString();
  }
};

// The grid's headers as shown, hidden ones left out.
QStringList headers(const ui::ListForm* list) {
  QStringList out;
  const QAbstractItemModel* m = list->grid()->model();
  for (int i = 0; i < m->columnCount(); ++i)
    if (!list->grid()->isColumnHidden(i)) out << m->headerData(i, Qt::Horizontal).toString();
  return out;
}

// The next approval card: `fill` sets it up, then "Сохранить и закрыть".
void saveNextApprovalCard(std::function<void(ApprovalCard*)> fill) {
  // This only arms the handler, so it must come before the call that opens the card. `fill` is
  // captured by value because the handler runs after this function has returned.
  kvtest::onModal([fill](QWidget* w) {
    auto* card = qobject_cast<ApprovalCard*>(w);
    // A window of another type is left alone: nothing is filled in or saved.
    if (!card) return;
    fill(card);
    card->saveAndClose();
  });
}

}  // namespace

class TestApprovalWindows : public QObject {
  Q_OBJECT
 private slots:
  // Qt Test runs this after each test function, including one that a failed QCOMPARE left early,
  // which a reset at the end of the test body would miss. Several hooks capture locals of their
  // test by reference and must not be called once that test is over.
  void cleanup() {
    setTaskOfferer({});
    setPrintLayer({});
    files::setFilePickers({});
    files::setDesktopOpener({});
  }

  // The declarations fit the schema, and the tab lists the approvals with its columns,
  // the computed ones filled in.
  void declarationsAndColumns() {
    WindowsDb f;
    // Both pickers choose nothing; they are here so that these names are registered while the
    // declarations are checked.
    registerPicker(u("person"), [](Session&, const PickContext&, QWidget*) { return std::optional<Picked>(); });
    registerPicker(u("memo"), [](Session&, const PickContext&, QWidget*) { return std::optional<Picked>(); });
    for (const rec::Record* r : {&approvalRecord(), &approvalListRecord(), &groupMemberRecord()})
      QCOMPARE(rec::checkRecord(*r), QStringList());
    // Removed by hand, since the WindowsDb destructor does not list "memo".
    registerPicker(u("memo"), {});
    // The computed columns are fed from rows linked by key: ID_ISPOL leads to this person's
    // department and post, DOP_SOG_ID to the agreement ДС-1. The list and the user Петров are
    // given when the approval is made.
    const qint64 person = f.db.insert(u("ispoln"), {{u("name_ispoln"), u("Антонов")}, {u("dop1"), u("Юр. отдел")}, {u("DOLJN"), u("Юрист")}});
    const qint64 agreement = f.db.insert(u("Postavshik"), {{u("DOG_ID"), f.c}, {u("Name_Post"), u("ДС-1")}});
    const qint64 list = saveApprovalList(f.session, f.ctx, 0, {2, u("Основной"), {}, agreement});
    const qint64 key = f.approval("Антонов", f.petrov, list);
    // No WHERE is needed while the table holds a single approval.
    f.db.exec(u("UPDATE Soglas_tab SET ID_ISPOL = ?, DOP_SOG_ID = ?"), {person, agreement});

    ApprovalsTab tab(f.session, f.ctx);
    QCOMPARE(headers(tab.approvals()),
             (QStringList{u("п/п"), u("Дата согласования"), u("Время факт."), u("Согласователь"), u("Отдел"), u("Должность"),
                          u("Состояние"), u("Лист согласования"), u("Номер доп. соглашения"), u("Комментарий"),
                          u("Дата передачи"), u("Время план."), u("Дата возврата"), u("Фактич. дата согласования"),
                          u("Этап / Вид работ"), u("Пользователь")}));
    QCOMPARE(tab.approvals()->rowCount(), 1);
    QCOMPARE(tab.approvals()->currentKey(), key);
    for (const auto& [field, shown] : {std::pair{"NAME_OTD_SOG", "Юр. отдел"}, std::pair{"NAME_DOLJ_SOG", "Юрист"},
                                       std::pair{"NAME_LIST", "Основной"}, std::pair{"NAME_DOP_SOG", "ДС-1"},
                                       std::pair{"dop1", "Петров"}})
      QCOMPARE(tab.approvals()->currentValue(u(field)).toString(), u(shown));
    // The lists panel: "Все" first, then the contract's by number.
    QCOMPARE(tab.lists()->rowCount(), 2);
    QCOMPARE(tab.lists()->value(0, u("NAME_TEXT")).toString(), u("Все"));
    QVERIFY(tab.currentListShared());
  }

  // "Добавить" joins the focused list (none under "Все"); the card closed unsaved leaves no row;
  // every change recomputes is_sog and the card's right is the approval's.
  void addFollowsTheFocusedList() {
    WindowsDb f;
    const qint64 list = saveApprovalList(f.session, f.ctx, 0, {1, u("Первый"), {}, 0});
    ApprovalsTab tab(f.session, f.ctx);
    QVERIFY(tab.lists()->selectKey(list));
    QVERIFY(!tab.currentListShared());
    QVERIFY(tab.editListAction()->isEnabled() && tab.deleteListAction()->isEnabled());
    saveNextApprovalCard([](ApprovalCard* card) {
      // Key 0 stands for a name without a directory entry; the name alone is enough for the card
      // to save.
      card->referenceEditor(u("ID_ISPOL"))->setValue({0, u("Антонов"), {}});
      // Yesterday makes the approval overdue, which is what turns the contract's is_sog to 1
      // further down.
      ui::setDateOf(qobject_cast<QDateEdit*>(card->editor(u("data_soglas"))), kToday.addDays(-1));
    });
    tab.runAdd();
    QCOMPARE(f.approvals(), 1);
    const qint64 first = tab.approvals()->currentKey();
    QCOMPARE(f.cell("LIST_ID", first).toLongLong(), list);
    QCOMPARE(f.cell("name_sog", first), u("Антонов"));
    QCOMPARE(f.value(u("SELECT is_sog FROM Dogovor WHERE \"Код\" = ?"), {f.c}).toString(), u("1"));  // overdue

    kvtest::onModal([](QWidget*) {});  // closed unsaved
    tab.runAdd();
    QCOMPARE(f.approvals(), 1);

    // The key of "Все" is read from row 0 instead of being written here as a constant.
    QVERIFY(tab.lists()->selectKey(tab.lists()->value(0, u("ID")).toLongLong()));
    QVERIFY(tab.currentListShared());
    QVERIFY(!tab.editListAction()->isEnabled() && !tab.deleteListAction()->isEnabled());
    saveNextApprovalCard([](ApprovalCard* card) { card->referenceEditor(u("ID_ISPOL"))->setValue({0, u("Борисов"), {}}); });
    tab.runAdd();
    QCOMPARE(tab.approvals()->rowCount(), 2);  // "Все" shows every approval
    QVERIFY(f.cell("LIST_ID", tab.approvals()->currentKey()).isEmpty());
    // Two approvals exist by now and one of them carries this LIST_ID, so the grid narrows from
    // two rows to one.
    QVERIFY(tab.lists()->selectKey(list));
    QCOMPARE(tab.approvals()->rowCount(), 1);
  }

  // "Удалить" asks, and refuses an approval the user may not change; one naming no user anyone
  // may delete.
  void deleteNeedsTheApprovalRight() {
    WindowsDb f;
    // The user in the session at insertion counts as the creator. The id is therefore switched
    // before the two rows are made and switched back afterwards; otherwise Петров would own them
    // and the refusal could not be seen.
    f.session.userId = 900;  // another administrator creates them
    const qint64 named = f.approval("Антонов", f.sidorov);
    const qint64 free = f.approval("Борисов");
    f.session.userId = int(f.petrov);
    f.restrict();  // Петров, who neither is named nor created them
    ApprovalsTab tab(f.session, f.ctx);
    QVERIFY(tab.approvals()->selectKey(named));
    tab.approvals()->runDelete();
    // No answer is queued for this call: the refusal is the last dialog and both rows remain.
    QCOMPARE(f.dialogs.calls().last().text, kNoApprovalRightMessage);
    QCOMPARE(f.approvals(), 2);
    QVERIFY(tab.approvals()->selectKey(free));
    f.dialogs.answer(ui::kYes);
    tab.approvals()->runDelete();
    QCOMPARE(f.dialogs.calls().last().text, u("Удалить согласователя из списка?"));
    QCOMPARE(f.approvals(), 1);
    // Compared character by character, including the spaces inside the quotes around the name.
    QCOMPARE(f.journal().last(), u("Удаление согласования: Удален согласователь ' Борисов '. Для договора : С-1"));
    // The ban disables the tool bar.
    f.restrict({kApprovalsBan});
    // A second tab, built after the ban is in force; the first one is not looked at again.
    ApprovalsTab banned(f.session, f.ctx);
    for (QAction* a : {banned.approvals()->addAction(), banned.approvals()->openAction(), banned.approvals()->deleteAction(),
                       banned.addGroupAction(), banned.addListAction(), banned.printAction()})
      QVERIFY(!a->isEnabled());
  }

  // The card shows the stored approval, refuses a missing stage, takes the approver's user from
  // the people directory, saves and offers the approval's task.
  void approvalCard() {
    WindowsDb f;
    const qint64 stage = f.db.insert(u("Plateg"), {{u("DOG_ID"), f.c}, {u("ITAP_NOMER"), u("1")}, {u("Dop2"), u("Этап")}});
    const qint64 key = f.approval("Антонов", f.petrov);
    // Stored without a leading zero on purpose: '9:05' must be read as QTime(9, 5) and is written
    // back as "09:05" by the save below.
    f.exec("UPDATE Soglas_tab SET TIME_SOGLAS = '9:05', Coment = 'старый'");
    // The picked person brings a user name, not a user key. The card has to find Сидоров in its
    // user box, and the save then writes his key to USER_ID, while the person's own key 3 goes to
    // ID_ISPOL.
    registerPicker(u("person"), [](Session&, const PickContext&, QWidget*) {
      return std::optional<Picked>(Picked{3, u("Борисов"), {{u("USER_NAME"), u("Сидоров")}}});
    });
    QList<TaskOffer> offers;
    setTaskOfferer([&](Session&, const TaskOffer& o, QWidget*) { offers << o; });

    ApprovalCard card(f.session, f.ctx);
    QVERIFY(card.open(key, false));
    QCOMPARE(card.objectName(), u("TEDIT_SOG"));
    QCOMPARE(card.windowTitle(), u("Редактирование согласования"));
    QCOMPARE(card.referenceEditor(u("ID_ISPOL"))->text(), u("Антонов"));
    QCOMPARE(card.userBox()->currentText(), u("Петров"));
    QCOMPARE(card.userBox()->itemText(card.userBox()->count() - 1), QString());  // "any user"
    QCOMPARE(qobject_cast<QTimeEdit*>(card.editor(u("TIME_SOGLAS")))->time(), QTime(9, 5));
    // An approval stored without a stage opens with the box ticked, and that keeps the stage list
    // disabled.
    QVERIFY(card.withoutStageBox()->isChecked() && !card.stageBox()->isEnabled());

    QVERIFY(card.referenceEditor(u("ID_ISPOL"))->pick());
    QCOMPARE(card.userBox()->currentText(), u("Сидоров"));
    card.withoutStageBox()->setChecked(false);
    // Index -1 leaves the list without a selection, the state that save() must refuse once the
    // tick is gone.
    card.stageBox()->setCurrentIndex(-1);
    QVERIFY(!card.save());
    QCOMPARE(f.dialogs.calls().last().text, u("Не выбран этап!!!"));
    // The list carries the stage's key as item data, so the stage is found by key and not by its
    // caption.
    card.stageBox()->setCurrentIndex(card.stageBox()->findData(stage));
    QVERIFY(card.save());
    QCOMPARE(f.cell("name_sog", key), u("Борисов"));
    QCOMPARE(f.cell("ID_ISPOL", key).toLongLong(), qint64(3));
    QCOMPARE(f.cell("USER_ID", key).toLongLong(), f.sidorov);
    QCOMPARE(f.cell("Dop6", key).toLongLong(), stage);
    QCOMPARE(f.cell("TIME_SOGLAS", key), u("09:05"));
    // Exactly one offer after two calls of save(): the refused one offered nothing.
    QCOMPARE(offers.size(), 1);
    QCOMPARE(offers[0].objectKind, u("Согласование"));
    QCOMPARE(offers[0].objectId, key);
    // Three lines: the contract, the approver as just changed with the stored date (kToday plus
    // five days), and the approval's comment.
    QCOMPARE(offers[0].comment, u("Согласование договора С-1\nСогласователь: Борисов; Дата согласования: 25.03.2026\nстарый"));

    // Another user who is neither named nor the creator is refused and the card keeps its input.
    f.restrict();
    f.session.userId = 900;
    ApprovalCard other(f.session, f.ctx);
    QVERIFY(other.open(key, false));
    qobject_cast<QPlainTextEdit*>(other.editor(u("Coment")))->setPlainText(u("чужой"));
    QVERIFY(!other.save());
    QCOMPARE(f.dialogs.calls().last().text, kNoApprovalRightMessage);
    QCOMPARE(f.cell("Coment", key), u("старый"));
  }

  // The files of an approval: added with a description, viewed through the safe opening,
  // replaced and deleted, each journalled on the contract naming the approver; a new approval
  // closed unsaved takes its files along.
  void approvalFiles() {
    WindowsDb f;
    QTemporaryDir dir;
    // The file is closed and flushed when `out` goes out of scope, so its content is on disk
    // before the caller uses the returned full path.
    const auto write = [&](const char* name, const QByteArray& body) {
      QFile out(dir.filePath(u(name)));
      out.open(QIODevice::WriteOnly);
      out.write(body);
      return out.fileName();
    };
    QStringList picked{write("акт.txt", "A"), write("акт2.txt", "BB")};
    // Hands out the prepared paths in order: addFile() gets акт.txt and replaceFile() gets
    // акт2.txt. After that the path is empty.
    files::setFilePickers({[&](QWidget*, const QString&) { return picked.isEmpty() ? QString() : picked.takeFirst(); }, {}});
    QList<QUrl> opened;
    // Records the address and reports success, so no desktop program is started by the test.
    files::setDesktopOpener([&](const QUrl& url) {
      opened << url;
      return true;
    });
    const qint64 key = f.approval("Антонов");
    ApprovalCard card(f.session, f.ctx);
    QVERIFY(card.open(key, false));
    f.dialogs.answerInput(true, u("описание"));
    card.addFile();
    QCOMPARE(card.files()->rowCount(), 1);
    const qint64 file = card.files()->currentKey();
    // name_file holds the typed description and file holds the name on disk. In Files, is_sog is
    // the key of the approval as text, unlike is_sog of Dogovor, which is a flag: for key 7 the
    // result reads "описание/акт.txt/7".
    QCOMPARE(f.value(u("SELECT name_file || '/' || file || '/' || is_sog FROM Files WHERE \"Код\" = ?"), {file}).toString(),
             u("описание/акт.txt/") + QString::number(key));
    QCOMPARE(f.journal().last(), u("Добавление файла: Добавлен файл 'акт.txt' для согласователя 'Антонов'. Для договора № : С-1."));
    card.viewFile();
    QCOMPARE(opened.size(), 1);
    QVERIFY(opened[0].toLocalFile().endsWith(u("акт.txt")));
    f.dialogs.answerInput(true, u("новое"));
    card.replaceFile();
    // The same key is queried as before, so the replacement changes the existing row and does not
    // add another one.
    QCOMPARE(f.value(u("SELECT name_file || '/' || file FROM Files WHERE \"Код\" = ?"), {file}).toString(), u("новое/акт2.txt"));
    f.dialogs.answer(ui::kYes);
    card.deleteFile();
    QCOMPARE(f.dialogs.calls().last().text, u("Удалить файл из списка?"));
    QCOMPARE(card.files()->rowCount(), 0);
    // The deletion text has a space before the file name and the addition text has none.
    QCOMPARE(f.journal().last(), u("Удаление файла: Удален файл ' акт2.txt' для согласователя 'Антонов'. Для договора № : С-1."));

    // The row exists before its card is opened. The `true` given to open() marks it as new, and on
    // that ground reject() removes the row together with its files.
    const qint64 fresh = insertNewApproval(f.session, f.ctx, 0);
    {
      ApprovalCard unsaved(f.session, f.ctx);
      QVERIFY(unsaved.open(fresh, true));
      f.dialogs.answer(ui::kYes);
      QCOMPARE(unsaved.dropFiles({write("черновик.txt", "C")}), 1);
      // Shows that the file really was attached, so the zero after reject() means removal.
      QCOMPARE(f.count(u("SELECT COUNT(*) FROM Files WHERE is_sog = ?"), {QString::number(fresh)}), 1);
      unsaved.reject();
    }
    QVERIFY(!loadApproval(f.db, fresh));
    QCOMPARE(f.count(u("SELECT COUNT(*) FROM Files WHERE is_sog = ?"), {QString::number(fresh)}), 0);
  }

  // The list card writes a new list or changes one; "Отмена" saves nothing. The pickers offer
  // the shared list to a contract without lists, and the contract's agreements.
  void listCardAndPickers() {
    WindowsDb f;
    kvtest::onModal([](QWidget* w) {
      auto* card = qobject_cast<ApprovalListCard*>(w);
      card->lineEditor(u("NAME_TEXT"))->setText(u("Закупка"));
      card->numberEdit()->setValue(0);  // the least number is 1
      card->runSave();
    });
    // Id 0 asks for a new list, and the result is its key. The 0 typed as the number is raised to
    // the editor's minimum, so 1 is stored.
    const qint64 id = editApprovalList(f.session, f.ctx, 0, nullptr);
    QVERIFY(id > 0);
    QCOMPARE(loadApprovalList(f.db, id)->name, u("Закупка"));
    QCOMPARE(loadApprovalList(f.db, id)->number, 1);
    kvtest::onModal([](QWidget* w) { qobject_cast<ApprovalListCard*>(w)->lineEditor(u("NAME_TEXT"))->setText(u("Иное")); });
    // The handler changed the name but did not save: the result is 0 and the stored name stays.
    QCOMPARE(editApprovalList(f.session, f.ctx, id, nullptr), qint64(0));
    QCOMPARE(loadApprovalList(f.db, id)->name, u("Закупка"));

    // A second contract with no lists of its own, so "Все" has to be the single row offered.
    const qint64 bare = f.contract(u("С-2"), f.a);
    QStringList offered;
    kvtest::onModal([&](QWidget* w) {
      auto* picker = qobject_cast<ui::PickerDialog*>(w);
      offered << picker->objectName();
      for (int i = 0; i < picker->list()->rowCount(); ++i) offered << picker->list()->value(i, u("NAME_TEXT")).toString();
      picker->choose();
    });
    const std::optional<Picked> shared = runPicker(u("approvalList"), f.session, {{}, bare});
    QCOMPARE(offered, (QStringList{u("TSELECT_LIST_SOG"), u("Все")}));
    QVERIFY(shared && shared->text == u("Все"));

    const qint64 agreement = f.db.insert(u("Postavshik"), {{u("DOG_ID"), f.c}, {u("Name_Post"), u("ДС-7")}});
    // An agreement of the other contract. choose() takes the focused row, which must be ДС-7
    // because the picker is run for f.c.
    f.db.insert(u("Postavshik"), {{u("DOG_ID"), bare}, {u("Name_Post"), u("чужое")}});
    kvtest::onModal([](QWidget* w) { qobject_cast<ui::PickerDialog*>(w)->choose(); });
    const std::optional<Picked> chosen = runPicker(u("agreement"), f.session, {{}, f.c});
    QVERIFY(chosen);
    QCOMPARE(chosen->key, agreement);
    QCOMPARE(chosen->text, u("ДС-7"));
  }

  // Groups: made, renamed empty, filled; the members shown are the current group's, which a new
  // member joins; "Выбрать" hands the group to the tab, which adds one approval per member in
  // the group's order.
  void approverGroups() {
    WindowsDb f;
    registerPicker(u("person"), [](Session&, const PickContext&, QWidget*) {
      return std::optional<Picked>(Picked{0, u("Второй"), {{u("USER_NAME"), u("Сидоров")}}});
    });
    ApproverGroupsWindow w(f.session);
    QCOMPARE(w.userBox()->currentText(), QString());  // no user until one is chosen
    f.dialogs.answerInput(true, u("Бухгалтерия"));
    w.runNewGroup();
    f.dialogs.answerInput(true, u("Юристы"));
    w.runNewGroup();
    QCOMPARE(w.groups()->rowCount(), 2);
    // The group made last has the focus; the title of the member box confirms it.
    const qint64 lawyers = w.groups()->currentKey();
    QCOMPARE(w.memberBox()->title(), u("Редактирование группы: Юристы"));
    // Второй is added first but with order 2, and Первый follows with order 1. The list must
    // therefore sort by the order number, since insertion order would give the opposite.
    w.orderEdit()->setValue(2);
    QVERIFY(w.approverField()->pick());
    QCOMPARE(w.userBox()->currentText(), u("Сидоров"));
    w.runAddMember();
    // Adding clears the person and the user so that neither slips into the next member, but keeps
    // the order number.
    QVERIFY(w.approverField()->text().isEmpty() && w.userBox()->currentText().isEmpty());
    QCOMPARE(w.orderEdit()->value(), 2);
    w.approverField()->setValue({0, u("Первый"), {}});
    w.orderEdit()->setValue(1);
    w.runAddMember();
    QCOMPARE(w.members()->rowCount(), 2);
    QCOMPARE(w.members()->value(0, u("NAMESOG")).toString(), u("Первый"));
    QVERIFY(w.approverField()->text().isEmpty());  // the list read again leaves the editor
    QVERIFY(w.members()->selectKey(w.members()->value(1, u("ID")).toLongLong()));
    w.showMember();
    QCOMPARE(w.approverField()->text(), u("Второй"));
    QCOMPARE(w.userBox()->currentText(), u("Сидоров"));
    QCOMPARE(w.orderEdit()->value(), 2);
    // Renamed from an empty input; the other group shows no members.
    f.dialogs.answerInput(true, u(""));
    w.runRename();
    QCOMPARE(f.dialogs.calls().last().initial, u("Юристы"));  // offered for editing
    QVERIFY(f.value(u("SELECT NAMEGROUP FROM SOG_GROUP WHERE ID = ?"), {lawyers}).toString().isEmpty());
    // Row 0 is Бухгалтерия, which was given no members.
    QVERIFY(w.groups()->selectKey(w.groups()->value(0, u("ID")).toLongLong()));
    QCOMPARE(w.members()->rowCount(), 0);
    QVERIFY(w.groups()->selectKey(lawyers));
    QCOMPARE(w.members()->rowCount(), 2);
    w.runChoose();
    QCOMPARE(w.chosenGroupId(), lawyers);

    ApprovalsTab tab(f.session, f.ctx);
    kvtest::onModal([lawyers](QWidget* top) {
      auto* groups = qobject_cast<ApproverGroupsWindow*>(top);
      // A failed QVERIFY in here leaves the handler only, not the test function.
      QVERIFY(groups->groups()->selectKey(lawyers));
      groups->runChoose();
    });
    tab.runAddGroup();
    QCOMPARE(tab.approvals()->rowCount(), 2);
    // Order 1 comes first although it was entered second; the user of the second member is carried
    // over to its approval.
    QCOMPARE(tab.approvals()->value(0, u("name_sog")).toString(), u("Первый"));
    QCOMPARE(tab.approvals()->value(1, u("dop1")).toString(), u("Сидоров"));
    // "Удалить группу" takes its members along.
    f.dialogs.answer(ui::kYes);
    // This window still has the lawyers' group focused. Approvals already made from it are
    // separate rows.
    w.runDeleteGroup();
    QCOMPARE(f.count(u("SELECT COUNT(*) FROM SOG_GROUP_LIST WHERE IDGROUP = ?"), {lawyers}), 0);
  }

  // "Лист согласования" prints the focused sheet (14 with the list) or every approval (13).
  void printSheet() {
    WindowsDb f;
    const qint64 list = saveApprovalList(f.session, f.ctx, 0, {1, u("Первый"), {}, 0});
    {
      // Without a print layer the button stays for the lists' menu under it, and says why it
      // prints nothing.
      ApprovalsTab waiting(f.session, f.ctx);
      QVERIFY(waiting.printAction()->isEnabled() && waiting.addListAction()->isEnabled());
      QCOMPARE(waiting.printAction()->toolTip(), kPrintLayerMissing);
      QVERIFY(!waiting.findChild<QAction*>(u("actPrintSheetMenu"))->isEnabled());
      waiting.printAction()->trigger();
      QCOMPARE(f.dialogs.calls().last().text, kPrintLayerMissing);
    }
    QList<PrintRequest> asked;
    setPrintLayer([&](Session&, const PrintRequest& r, QWidget*) { asked << r; });
    // Built after the layer is set, unlike the tab above, whose buttons were prepared without one.
    ApprovalsTab tab(f.session, f.ctx);
    QVERIFY(tab.printAction()->isEnabled());
    // The tab starts on "Все", so this asks for kind 13 with the contract's key. After the list is
    // focused the same action asks for kind 14 and passes the list as secondId.
    tab.printAction()->trigger();
    QVERIFY(tab.lists()->selectKey(list));
    tab.printAction()->trigger();
    QCOMPARE(asked.size(), 2);
    QCOMPARE(asked[0].kind, 13);
    QCOMPARE(asked[0].objectId, f.c);
    QCOMPARE(asked[1].kind, 14);
    QCOMPARE(asked[1].secondId, list);
  }
};

// The moc file has to be included here because the Q_OBJECT class is declared in a source file and
// not in a header.
KV_TEST(TestApprovalWindows)
#include "test_approvalwindows.moc"
