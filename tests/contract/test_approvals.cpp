#include <QTest>

#include "contract/approvals.h"
#include "contract/derivedcolumns.h"
#include "core/contracts/cardtabs.h"
#include "core/db/database.h"
#include "core/rights.h"
#include "approvalfixture.h"
#include "testregistry.h"

using namespace kv;
using namespace kv::contract;

using kvtest::ApprovalDb;
using kvtest::kNow;
using kvtest::u;

class TestApprovals : public QObject {
  Q_OBJECT
 private slots:
  // is_sog follows every command: add, change, the group, delete.
  void stateAfterEveryCommand() {
    ApprovalDb f;
    const qint64 later = f.approval("Антонов", "В процессе", kNow.addDays(3));
    QCOMPARE(f.isSog(), int(kApprovalsWithinDate));
    const qint64 today = f.approval("Борисов", "В процессе", kNow);
    QCOMPARE(f.isSog(), int(kApprovalsWithinDate));  // due today is still in time
    saveApproval(f.session, f.ctx, today, false, f.form("Борисов", "В процессе", kNow.addDays(-1)));
    QCOMPARE(f.isSog(), int(kApprovalsOverdue));
    saveApproval(f.session, f.ctx, today, false, f.form("Борисов", "Согласовано", kNow.addDays(-1)));
    QCOMPARE(f.isSog(), int(kApprovalsWithinDate));
    QVERIFY(deleteApproval(f.session, f.ctx, later));
    QCOMPARE(f.isSog(), int(kApprovalsDone));
    const qint64 g = f.group("Юристы", {{"Волков", 0, 1}});
    QCOMPARE(addGroupApprovals(f.session, f.ctx, g, 0), 1);
    QCOMPARE(f.isSog(), int(kApprovalsOverdue));  // undated
  }

  // A new approval's entry lists what was filled in; an unchanged save writes nothing; each
  // changed field of an existing one writes its own.
  void journalOfNewAndChanged() {
    ApprovalDb f;
    const qint64 key = f.approval("Антонов", "В процессе", QDate(2026, 3, 25), f.petrov);
    QCOMPARE(f.journal(), QStringList{u("Добавление согласования: Добавлено согласование :  Согласователь 'Антонов'; "
                                        "Дата согласования '25.03.2026'; Состояние 'В процессе'; Пользователь 'Петров';. "
                                        "Для договора № : С-1.")});
    const ApprovalForm same = approvalFormOf(*loadApproval(f.db, key));
    QVERIFY(saveApproval(f.session, f.ctx, key, false, same));
    QCOMPARE(f.journal().size(), 1);
    ApprovalForm changed = same;
    changed.approver = u("Борисов");
    changed.state = u("Согласовано");
    QVERIFY(saveApproval(f.session, f.ctx, key, false, changed));
    const QStringList j = f.journal();
    QCOMPARE(j.size(), 3);
    QCOMPARE(j[1], u("Изменение согласования: Изменен согласователь ' Антонов ' на ' Борисов '.  Для договора № : С-1."));
    QCOMPARE(j[2], u("Изменение согласования: Изменено состояние для 'Борисов' с ' В процессе ' на ' Согласовано '. "
                     "Для договора № : С-1."));
    const ApprovalRow row = *loadApproval(f.db, key);
    QCOMPARE(row.approvedOn, QDate(2026, 3, 25));
    QCOMPARE(row.userName, u("Петров"));
    QCOMPARE(row.creatorId, qint64(7));
  }

  // Rights go by the user's key: anyone while no user is named; then the named user, the creator
  // and an administrator. A renamed user keeps the right; a namesake gets none.
  void rightByUserKey() {
    ApprovalDb f;
    f.session.userId = int(f.sidorov);
    f.session.userName = u("Сидоров");
    const qint64 free = f.approval("Антонов", "В процессе", kNow);
    const qint64 named = f.approval("Борисов", "В процессе", kNow, f.petrov);
    f.session.userId = 7;
    f.session.userName = u("Петров");
    f.restrict();
    QVERIFY(mayChangeApproval(f.session, *loadApproval(f.db, free)));
    QVERIFY(mayChangeApproval(f.session, *loadApproval(f.db, named)));
    f.exec("UPDATE USERS SET NAME_US = 'Петров-Водкин' WHERE \"Код\" = 7");
    f.session.userName = u("Петров-Водкин");
    QVERIFY(mayChangeApproval(f.session, *loadApproval(f.db, named)));
    QCOMPARE(loadApproval(f.db, named)->userName, u("Петров-Водкин"));
    // Another user who takes the old name is not the named user.
    const qint64 namesake = f.db.insert(u("USERS"), {{u("NAME_US"), u("Петров")}, {u("PRAVA"), u("Пользователь")}});
    f.session.userId = int(namesake);
    f.session.userName = u("Петров");
    QVERIFY(!mayChangeApproval(f.session, *loadApproval(f.db, named)));
    QVERIFY_THROWS_EXCEPTION(RightError, deleteApproval(f.session, f.ctx, named));
    QVERIFY_THROWS_EXCEPTION(RightError, saveApproval(f.session, f.ctx, named, false, f.form("Х", "Согласовано", kNow)));
    QCOMPARE(loadApproval(f.db, named)->approver, u("Борисов"));
    f.session.userId = int(f.sidorov);  // the creator
    QVERIFY(deleteApproval(f.session, f.ctx, named));
    f.restrict({kApprovalsBan});
    QVERIFY_THROWS_EXCEPTION(RightError, deleteApproval(f.session, f.ctx, free));
  }

  // Deleting an approval deletes its files in the same transaction and journals both; a new
  // approval closed unsaved leaves nothing.
  void deleteTakesFilesAlong() {
    ApprovalDb f;
    const qint64 key = f.approval("Антонов", "В процессе", kNow);
    const qint64 other = f.approval("Борисов", "В процессе", kNow);
    for (const auto& [owner, name] : {std::pair{key, "договор.pdf"}, std::pair{other, "чужой.pdf"}})
      f.db.insert(u("Files"), {{u("DOG_ID"), f.c}, {u("is_sog"), QString::number(owner)}, {u("file"), u(name)}});
    QCOMPARE(approvalFiles(f.db, key).size(), 1);
    QVERIFY(deleteApproval(f.session, f.ctx, key));
    QCOMPARE(f.count(u("SELECT COUNT(*) FROM Files")), 1);
    const QStringList j = f.journal();
    QCOMPARE(j[j.size() - 2], u("Удаление файла: Удален файл ' договор.pdf' Для договора № : С-1."));
    QCOMPARE(j.last(), u("Удаление согласования: Удален согласователь ' Антонов '. Для договора : С-1"));
    // The file is deleted or nothing is: a failure keeps the approval and its files.
    f.exec("CREATE TRIGGER no_delete BEFORE DELETE ON Soglas_tab BEGIN SELECT RAISE(ABORT, 'нет'); END");
    QVERIFY_THROWS_EXCEPTION(db::DbError, deleteApproval(f.session, f.ctx, other));
    QCOMPARE(approvalFiles(f.db, other).size(), 1);
    f.exec("DROP TRIGGER no_delete");

    const int before = int(f.journal().size());
    const qint64 fresh = insertNewApproval(f.session, f.ctx, 0);
    f.db.insert(u("Files"), {{u("DOG_ID"), f.c}, {u("is_sog"), QString::number(fresh)}, {u("file"), u("новый.doc")}});
    discardNewApproval(f.session, f.ctx, fresh);
    QVERIFY(!loadApproval(f.db, fresh));
    QCOMPARE(approvalFiles(f.db, fresh).size(), 0);
    QCOMPARE(int(f.journal().size()), before);
  }

  // A file is viewed only through its own approval and by a user who may see the contract.
  void fileViewCheckedAgainstItsOwner() {
    ApprovalDb f;
    const qint64 key = f.approval("Антонов", "В процессе", kNow);
    const qint64 file = f.db.insert(u("Files"), {{u("DOG_ID"), f.c}, {u("is_sog"), QString::number(key)}, {u("file"), u("a.pdf")}});
    requireApprovalFile(f.session, key, file);
    QVERIFY_THROWS_EXCEPTION(Refusal, requireApprovalFile(f.session, key + 1, file));
    f.accessList(f.c, u("Сидоров"), f.sidorov);
    f.restrict();
    QVERIFY_THROWS_EXCEPTION(RightError, requireApprovalFile(f.session, key, file));
  }

  // A group makes one approval per member in the group's order, in the chosen list, with the
  // members' users by key; the group used is the one given.
  void groupExpansion() {
    ApprovalDb f;
    const qint64 lawyers = f.group("Юристы", {{"Третий", 0, 3}, {"Первый", f.petrov, 1}, {"Второй", f.sidorov, 2}});
    f.group("Бухгалтерия", {{"Главбух", 0, 1}});
    const qint64 list = saveApprovalList(f.session, f.ctx, 0, {1, u("Основной"), {}, 0});
    QCOMPARE(addGroupApprovals(f.session, f.ctx, lawyers, list), 3);
    const QList<ApprovalRow> rows = loadApprovals(f.db, f.c, list);
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0].approver, u("Первый"));
    QCOMPARE(rows[1].approver, u("Второй"));
    QCOMPARE(rows[2].approver, u("Третий"));
    QCOMPARE(rows[0].userId, f.petrov);
    QCOMPARE(rows[1].userName, u("Сидоров"));
    QCOMPARE(rows[2].order, 3);
    QCOMPARE(rows[0].state, kApprovalInProgress);
    QCOMPARE(rows[0].listName, u("Основной"));
    QCOMPARE(f.journal().last(), u("Добавление согласования: Добавлены согласователи группы ' Юристы ' : Первый; Второй; Третий. "
                                   "Для договора № : С-1."));
    // The shared list "Все" gives no list.
    const qint64 shared = loadApprovalLists(f.db, f.c).first().id;
    addGroupApprovals(f.session, f.ctx, lawyers, shared);
    QCOMPARE(loadApprovals(f.db, f.c).last().listId, qint64(0));
    QVERIFY_THROWS_EXCEPTION(Refusal, addGroupApprovals(f.session, f.ctx, lawyers + 100, 0));
  }

  // Lists: "Все" first and never changed; a deleted list leaves its approvals in no list.
  void lists() {
    ApprovalDb f;
    const qint64 second = saveApprovalList(f.session, f.ctx, 0, {2, u("Второй"), {}, 0});
    const qint64 first = saveApprovalList(f.session, f.ctx, 0, {1, u("Первый"), u("к"), 0});
    const QList<ApprovalList> lists = loadApprovalLists(f.db, f.c);
    QCOMPARE(lists.size(), 3);
    QVERIFY(lists[0].shared());
    QCOMPARE(lists[0].name, u("Все"));
    QCOMPARE(lists[1].id, first);
    QCOMPARE(lists[2].id, second);
    QVERIFY_THROWS_EXCEPTION(Refusal, saveApprovalList(f.session, f.ctx, lists[0].id, {1, u("X"), {}, 0}));
    QVERIFY_THROWS_EXCEPTION(Refusal, deleteApprovalList(f.session, f.ctx, lists[0].id));
    const qint64 inFirst = f.approval("Антонов", "В процессе", kNow, 0, first);
    QCOMPARE(loadApprovals(f.db, f.c, first).size(), 1);
    QCOMPARE(loadApprovals(f.db, f.c, second).size(), 0);
    QVERIFY(deleteApprovalList(f.session, f.ctx, first));
    const ApprovalRow row = *loadApproval(f.db, inFirst);
    QCOMPARE(row.listId, first);
    QCOMPARE(row.listName, QString());
    QCOMPARE(loadApprovals(f.db, f.c).size(), 1);
    // Another contract's list is not this one's.
    const qint64 otherContract = f.contract(u("С-2"), f.a);
    const qint64 foreign = saveApprovalList(f.session, {otherContract, u("С-2")}, 0, {1, u("Чужой"), {}, 0});
    QVERIFY(!deleteApprovalList(f.session, f.ctx, foreign));
    QVERIFY_THROWS_EXCEPTION(Refusal, insertNewApproval(f.session, f.ctx, foreign));
  }

  // A stage must be chosen unless "Без этапа/Вида работ" is ticked; ticked, the stage is cleared.
  void stageRequiredOrCleared() {
    ApprovalDb f;
    const qint64 key = insertNewApproval(f.session, f.ctx, 0);
    ApprovalForm form = f.form("Антонов", "В процессе", kNow);
    form.withoutStage = false;
    QVERIFY_THROWS_EXCEPTION(Refusal, saveApproval(f.session, f.ctx, key, true, form));
    form.stageKey = u("12");
    form.stageText = u("1 Этап");
    QVERIFY(saveApproval(f.session, f.ctx, key, true, form));
    QCOMPARE(loadApproval(f.db, key)->stageText, u("1 Этап"));
    form.withoutStage = true;
    QVERIFY(saveApproval(f.session, f.ctx, key, false, form));
    QCOMPARE(loadApproval(f.db, key)->stageKey, QString());
    QCOMPARE(loadApproval(f.db, key)->stageText, QString());
  }
};

KV_TEST(TestApprovals)
#include "test_approvals.moc"
