/*
 * Tests the directory of persons against a seeded database: the list window that filters and
 * picks, the person card with its contacts, and the writing functions beneath them. A test builds
 * its own PeopleFixture, drives a dialog or card through its widgets, then reads the tables and
 * the journal back with SQL. The fixture's session is passed to windows and functions alike, so
 * rights changed in it also reach a card that is already open. Modal windows hold up the code that
 * opens them, so their handler is given to onModal before the opening call.
 */
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <functional>

#include "core/pickers.h"
#include "core/session.h"
#include "core/shapes/rowwriter.h"
#include "core/ui/shapes/childrowstab.h"
#include "core/ui/shapes/listform.h"
#include "core/shell/shellservices.h"
#include "core/dialogs.h"
#include "core/rights.h"
#include "counterparties/directorystore.h"
#include "counterparties/people.h"
#include "counterparties/ui/peoplewindows.h"
#include "testdb.h"
#include "modal.h"
#include "testregistry.h"

using namespace kv::counterparties;

namespace {

// A database with two counterparties, four persons, two contacts and three program users, plus an
// administrator's session. The tests rely on these keys and counts, so a row added here changes
// the expected numbers in several of them.
struct PeopleFixture : kvtest::MainDb {
  kv::Session session;
  kv::ui::ScriptedDialogs dialogs;
  PeopleFixture() {
    session.db = &db;
    session.userId = 1;
    session.userName = QStringLiteral("Иванов");
    session.role = kv::kRoleAdmin;
    session.rights = kv::UserRights::administrator();
    session.fixedNow = QDateTime(QDate(2026, 3, 15), QTime(9, 0));
    // Message boxes go to the scripted dialogs, so a test can read the last text shown through
    // calls() and queue a reply through answer().
    kv::ui::setDialogs(&dialogs);
    db.exec(QStringLiteral("INSERT INTO ContrAgent (\"Код\", name_agent, INN, MYORG) VALUES "
                           "(1, 'ООО «Наша»', '7701', 1), (2, 'АО «Чужая»', '7702', 0)"));
    // Persons 1 and 4 belong to counterparty 1, which has MYORG set, person 2 to counterparty 2,
    // which has not, and person 3 to none. The own-organisations filter is checked against exactly
    // this split.
    db.exec(QStringLiteral("INSERT INTO ispoln (\"Код\", name_ispoln, DOLJN, EMAIL, AGENT_ID, USER_NAME) VALUES "
                           "(1, 'Иванов Иван', 'Юрист', 'ivanov@example.ru', 1, 'Иванов'), "
                           "(2, 'Петров Пётр', 'Бухгалтер', NULL, 2, NULL), "
                           "(3, 'Сидорова Анна', 'Директор', NULL, NULL, NULL), "
                           "(4, 'Орлов Олег', 'Инженер', 'orlov@example.ru', 1, NULL)"));
    db.exec(QStringLiteral("INSERT INTO Cont_ispoln (\"Код\", kod_ispol, Contact_ipol, Tip_con_ispo) VALUES "
                           "(1, 1, '+7 900 000-00-00', 'Телефон'), (2, 1, 'ivanov@example.ru', 'E-MAIL')"));
    // The third user has an empty name, which the list of user names must leave out.
    db.exec(QStringLiteral("INSERT INTO USERS (\"Код\", NAME_US, PAROL_US) VALUES "
                           "(1, 'Иванов', 'HASH-SENTINEL'), (2, 'Петров', 'HASH-SENTINEL'), (3, '', NULL)"));
  }
  // The dialogs are installed as a plain pointer to a member. The destructor's body runs before
  // members are destroyed, so the pointer is withdrawn while it is still valid.
  ~PeopleFixture() { kv::ui::setDialogs(nullptr); }

  // Replaces the rights in the session itself. Windows opened earlier on this session meet the ban
  // at their next checked action, while a window opened later can show its commands disabled from
  // the start.
  void ban() { session.rights = kv::UserRights::restricted({kPeopleBan}); }
  int count(const QString& sql, const QVariantList& binds = {}) const { return db.scalar(sql, binds).toInt(); }
  // Journal entries in the order they were written, each as "type|text", so that one string
  // comparison checks both columns.
  QStringList journal() const {
    QStringList out;
    QSqlQuery q = db.exec(QStringLiteral("SELECT TYPE_ADD, VALUE_ADD FROM Jurnal ORDER BY rowid"));
    while (q.next()) out << q.value(0).toString() + QLatin1Char('|') + q.value(1).toString();
    return out;
  }
};

QList<qint64> ids(const QList<PersonRow>& rows) {
  QList<qint64> out;
  for (const PersonRow& r : rows) out << r.id;
  return out;
}

using kvtest::onModal;

}  // namespace

class PeopleTest : public QObject {
  Q_OBJECT
 private slots:
  void listShowsCounterpartyAndFilters();
  void pickOneOrSeveral();
  void directoryHasNoChoose();
  void doubleClickOpensCardUnlessBanned();
  void banRefusedInLogic_data();
  void banRefusedInLogic();
  void cardSavesNamedPersonsOnly();
  void unsavedNewPersonLeavesNothing();
  void saveAfterDeletionDoesNotReinsert();
  void contactsActOnShownRow();
  void cardUserListAndCounterparty();
};

// The counterparty's columns are reached through the person's AGENT_ID: person 1 shows the name,
// INN and MYORG of counterparty 1. With the box ticked persons 1 and 4 remain, and clearing it
// brings back all four rows.
void PeopleTest::listShowsCounterpartyAndFilters() {
  PeopleFixture f;
  PeopleDialog d(f.session, false, {});
  d.show();
  kv::ui::ListForm* l = d.list();
  QCOMPARE(l->rowCount(), 4);
  QVERIFY(l->selectKey(1));
  QCOMPARE(l->currentValue(QStringLiteral("AGENTNAME")).toString(), QStringLiteral("ООО «Наша»"));
  QCOMPARE(l->currentValue(QStringLiteral("AGENTINN")).toString(), QStringLiteral("7701"));
  QCOMPARE(l->currentValue(QStringLiteral("MYORG")).toInt(), 1);
  // Persons without a counterparty and those of other organisations go.
  d.ownOrganisationsBox()->setChecked(true);
  QList<qint64> shown;
  for (int r = 0; r < l->rowCount(); ++r) shown << l->value(r, QStringLiteral("Код")).toLongLong();
  QCOMPARE(shown, (QList<qint64>{1, 4}));
  d.ownOrganisationsBox()->setChecked(false);
  QCOMPARE(l->rowCount(), 4);
}

void PeopleTest::pickOneOrSeveral() {
  PeopleFixture f;
  {
    PeopleDialog d(f.session, false, {});
    // isVisible() is true only when the parents are shown as well, so the dialog must be on screen
    // before the hint and the button are checked.
    d.show();
    QVERIFY(!d.multiSelectHint()->isVisible());
    QVERIFY(d.chooseButton()->isVisible());
    QVERIFY(d.list()->selectKey(2));
    d.choose();
    const auto p = d.chosen();
    QVERIFY(p.has_value());
    QCOMPARE(p->current.id, qint64(2));
    QCOMPARE(p->current.name, QStringLiteral("Петров Пётр"));
    QCOMPARE(p->current.post, QStringLiteral("Бухгалтер"));
    QCOMPARE(ids(p->selected), QList<qint64>{2});
  }
  // The same dialog with several rows allowed, which also brings up the hint about it.
  PeopleDialog d(f.session, false, {true});
  d.show();
  QVERIFY(d.multiSelectHint()->isVisible());
  QTableView* grid = d.list()->grid();
  // Clicks the middle of a row's first cell. The row is a position in the grid, not a person's
  // key: position 3 holds person 4.
  auto click = [grid](int row, Qt::KeyboardModifiers mods) {
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, mods, grid->visualRect(grid->model()->index(row, 0)).center());
  };
  click(0, Qt::NoModifier);  // person 1
  click(3, Qt::ControlModifier);  // person 4
  click(2, Qt::ControlModifier);  // person 3, focused
  d.choose();
  const auto p = d.chosen();
  QVERIFY(p.has_value());
  // The row clicked last is the current one, while the selected persons come in the grid's order.
  // Clicks on 1, 4 and 3 therefore give current 3 and selection 1, 3, 4, which is why index 2
  // below is person 4.
  QCOMPARE(p->current.id, qint64(3));
  QCOMPARE(ids(p->selected), (QList<qint64>{1, 3, 4}));
  QCOMPARE(p->selected[0].userName, QStringLiteral("Иванов"));
  QCOMPARE(p->selected[2].email, QStringLiteral("orlov@example.ru"));
}

void PeopleTest::directoryHasNoChoose() {
  PeopleFixture f;
  registerPeopleDirectory();
  // Both flags start at the opposite of what is expected, so the checks fail if the handler never
  // meets a PeopleDialog.
  bool chooseShown = true;
  bool addShown = false;
  onModal([&](QWidget* w) {
    auto* d = qobject_cast<PeopleDialog*>(w);
    if (!d) return;
    chooseShown = d->chooseButton()->isVisible();
    addShown = d->list()->addAction()->isVisible();
    d->list()->selectKey(1);
    d->choose();  // nothing to choose in the directory
  });
  QVERIFY(kv::shell::runShellCommand(kv::shell::ShellCommand::ExecutorsApprovers, f.session, nullptr));
  QVERIFY(!chooseShown);
  QVERIFY(addShown);

  // As a picker it chooses; closed without a choice it hands back nothing.
  onModal([](QWidget* w) {
    if (auto* d = qobject_cast<PeopleDialog*>(w)) d->list()->selectKey(4);
  });
  // The handler selected person 4 but chose nothing: a selected row alone is not an answer.
  QVERIFY(!pickPerson(f.session).has_value());
  onModal([](QWidget* w) {
    if (auto* d = qobject_cast<PeopleDialog*>(w)) {
      d->list()->selectKey(4);
      d->chooseButton()->click();
    }
  });
  const auto p = pickPerson(f.session);
  QVERIFY(p.has_value());
  QCOMPARE(p->current.id, qint64(4));
}

void PeopleTest::doubleClickOpensCardUnlessBanned() {
  for (bool banned : {false, true}) {
    PeopleFixture f;
    if (banned) f.ban();
    PeopleDialog d(f.session, false, {});
    d.show();
    QVERIFY(d.list()->selectKey(2));
    // Stays empty unless a PersonCard comes up, so the one comparison below covers both the opened
    // card and the refused one.
    QString cardName;
    onModal([&](QWidget* w) {
      if (auto* c = qobject_cast<PersonCard*>(w)) cardName = c->nameEdit()->text();
    });
    emit d.list()->grid()->doubleClicked(d.list()->grid()->currentIndex());
    QCoreApplication::processEvents();  // the timer runs even when no card came up
    QCOMPARE(cardName, banned ? QString() : QStringLiteral("Петров Пётр"));
    QVERIFY(!d.chosen().has_value());  // a double click never chooses here
    QCOMPARE(d.list()->addAction()->isEnabled(), !banned);
    QCOMPARE(d.list()->openAction()->isEnabled(), !banned);
    QCOMPARE(d.list()->deleteAction()->isEnabled(), !banned);
    d.choose();  // picking stays open to everyone
    QCOMPARE(d.chosen()->current.id, qint64(2));
  }
}

void PeopleTest::banRefusedInLogic_data() {
  // The number is an index into the calls array of banRefusedInLogic, so the rows here and the
  // entries there must keep the same order.
  QTest::addColumn<int>("call");
  QTest::newRow("add person") << 0;
  QTest::newRow("delete person") << 1;
  QTest::newRow("add contact") << 2;
  QTest::newRow("replace contact") << 3;
  QTest::newRow("delete contact") << 4;
}

// Calls the writing functions directly, without a window, to show that the ban holds in them and
// not just in disabled buttons. A refused call must throw RightError and leave both the tables and
// the journal as they were.
void PeopleTest::banRefusedInLogic() {
  QFETCH(int, call);
  PeopleFixture f;
  f.ban();
  const QString who = QStringLiteral("Иванов Иван");
  const kv::shapes::RowValues c{{QStringLiteral("Contact_ipol"), QStringLiteral("x")},
                                {QStringLiteral("Tip_con_ispo"), QStringLiteral("ICQ")}};
  const kv::shapes::RowWriter contacts(personContactRows());
  const std::function<void()> calls[] = {
      [&] { addBlankPerson(f.session); },
      [&] { deletePerson(f.session, 1); },
      [&] { contacts.add(f.session, 1, c, who); },
      [&] { contacts.update(f.session, 1, 1, c, who); },
      [&] { contacts.remove(f.session, 1, 1, who); },
  };
  QVERIFY_THROWS_EXCEPTION(kv::RightError, calls[call]());
  QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM ispoln")), 4);
  // Had the replacement gone through, contact 1 would read 'x', and had the deletion gone through
  // it would be missing. Either would bring this count from 2 to 1.
  QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM Cont_ispoln WHERE Contact_ipol <> 'x'")), 2);
  QVERIFY(f.journal().isEmpty());
}

void PeopleTest::cardSavesNamedPersonsOnly() {
  PeopleFixture f;
  // The row is in the table before the card opens. Opening with true treats it as new: a card
  // closed without a successful save removes it again.
  const qint64 id = addBlankPerson(f.session);
  {
    PersonCard card(f.session);
    QVERIFY(card.open(id, true));
    QVERIFY(!card.save());  // nameless
    QCOMPARE(f.dialogs.calls().last().text, QStringLiteral("Укажите ФИО."));
    // A name of blanks alone counts as no name.
    card.nameEdit()->setText(QStringLiteral("   "));
    QVERIFY(!card.save());
    card.nameEdit()->setText(QStringLiteral("Кузнецов Кирилл"));
    card.postEdit()->setText(QStringLiteral("Инженер; сметчик"));
    QVERIFY(card.save());
    // Closing after a successful save keeps the person, though the card was opened as new.
    card.reject();
  }
  QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM ispoln WHERE \"Код\" = ? AND name_ispoln = 'Кузнецов Кирилл'"),
                   {id}),
           1);
  // The whole journal is compared, so neither adding the blank row nor the two refused saves may
  // leave an entry. The single entry comes from the save that succeeded and carries the final name
  // and post.
  QCOMPARE(f.journal(), QStringList{QStringLiteral("Добавление физ. лица|В справочник 'Исполнители и согласователи' "
                                                   "добавлен 'Кузнецов Кирилл' с должностью 'Инженер; сметчик'")});
  // Opened as an existing person, the card logs a change instead of an addition, naming the field
  // with its old and new value.
  PersonCard card(f.session);
  QVERIFY(card.open(id, false));
  card.postEdit()->setText(QStringLiteral("Главный инженер"));
  QVERIFY(card.save());
  QCOMPARE(f.journal().last(),
           QStringLiteral("Изменение физ. лица|Должность: 'Инженер; сметчик' -> 'Главный инженер'"));

  // A banned user cannot save a person either.
  f.ban();
  card.postEdit()->setText(QStringLiteral("Прораб"));
  QVERIFY(!card.save());
  QCOMPARE(f.dialogs.calls().last().text, kv::kNoRightMessage);
}

void PeopleTest::unsavedNewPersonLeavesNothing() {
  PeopleFixture f;
  {
    const qint64 id = addBlankPerson(f.session);
    PersonCard card(f.session);
    QVERIFY(card.open(id, true));
    card.nameEdit()->setText(QStringLiteral("Временный"));
    card.contactEdit()->setText(QStringLiteral("+7 901"));
    // The contact is written at once, under the key of the blank person, without waiting for the
    // card's save. Closing the card therefore has to remove the contact along with the person.
    card.addContact();
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM Cont_ispoln WHERE kod_ispol = ?"), {id}), 1);
    card.reject();  // "Закрыть"
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM ispoln WHERE \"Код\" = ?"), {id}), 0);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM Cont_ispoln WHERE kod_ispol = ?"), {id}), 0);
  }
  // "Добавить" of the list followed by "Закрыть" on the card.
  PeopleDialog d(f.session, false, {});
  d.show();
  // The handler does nothing, so the card that runAdd opens goes away unsaved and the list is back
  // to its four persons.
  onModal([](QWidget*) {});
  d.list()->runAdd();
  QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM ispoln")), 4);
  QCOMPARE(d.list()->rowCount(), 4);
}

// The card holds a person whose row is deleted behind its back. Saving must fail rather than
// insert the row again, so three of the four persons remain.
void PeopleTest::saveAfterDeletionDoesNotReinsert() {
  PeopleFixture f;
  PersonCard card(f.session);
  QVERIFY(card.open(2, false));
  card.nameEdit()->setText(QStringLiteral("Петров П. П."));
  deletePerson(f.session, 2);  // meanwhile, from the list
  QCOMPARE(f.journal().last(),
           QStringLiteral("Удаление физ. лица|Из справочника 'Исполнители и согласователи' удален 'Петров Пётр'"));
  QVERIFY(!card.save());
  QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM ispoln")), 3);
  QCOMPARE(card.nameEdit()->text(), QStringLiteral("Петров П. П."));  // the input stays
  // Its contacts are not written under a key without a person.
  card.contactEdit()->setText(QStringLiteral("+7 902"));
  card.addContact();
  QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM Cont_ispoln WHERE kod_ispol = 2")), 0);

  // Deleting a person leaves the person's contacts where they are.
  deletePerson(f.session, 1);
  QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM Cont_ispoln WHERE kod_ispol = 1")), 2);
}

void PeopleTest::contactsActOnShownRow() {
  PeopleFixture f;
  PersonCard card(f.session);
  QVERIFY(card.open(1, false));
  card.show();
  card.tabs()->setCurrentIndex(2);
  kv::ui::ChildRowsTab* contacts = card.contactList();
  QCOMPARE(contacts->rowCount(), 2);
  QVERIFY(contacts->selectKey(1));
  QCOMPARE(card.contactEdit()->text(), QStringLiteral("+7 900 000-00-00"));
  // Moving with the keyboard must change the contact the card holds, just as selectKey does. The
  // replacement below acts on that held contact, so it must hit row 2 and leave row 1 alone.
  QTest::keyClick(contacts->grid(), Qt::Key_Down);
  QCOMPARE(card.heldContactId(), qint64(2));
  QCOMPARE(card.contactKindBox()->currentText(), QStringLiteral("E-MAIL"));
  card.contactEdit()->setText(QStringLiteral("+7 903"));
  card.contactKindBox()->setCurrentText(QStringLiteral("Телефон\\Факс"));
  card.replaceContact();
  QSqlQuery q = f.db.exec(QStringLiteral("SELECT Contact_ipol, Tip_con_ispo FROM Cont_ispoln ORDER BY \"Код\""));
  QVERIFY(q.next());
  QCOMPARE(q.value(0).toString(), QStringLiteral("+7 900 000-00-00"));
  QVERIFY(q.next());
  QCOMPARE(q.value(0).toString(), QStringLiteral("+7 903"));
  QCOMPARE(q.value(1).toString(), QStringLiteral("Телефон\\Факс"));
  // One replacement that changes both fields writes two entries, the kind first and then the
  // contact.
  QCOMPARE(f.journal(),
           (QStringList{QStringLiteral("Изменение контакта|Изменен контакт для 'Иванов Иван'. Вид контакта с 'E-MAIL' "
                                       "на 'Телефон\\Факс'"),
                        QStringLiteral("Изменение контакта|Изменен контакт для 'Иванов Иван'. Контакт с "
                                       "'ivanov@example.ru' на '+7 903'")}));

  QVERIFY(contacts->selectKey(1));
  // This text is not stored. The journal entry for the deletion must quote the contact as it is in
  // the table, not what the field happens to show.
  card.contactEdit()->setText(QStringLiteral("typed over"));
  // The reply is queued before the deletion, which asks for confirmation.
  f.dialogs.answer(kv::ui::kYes);
  card.deleteContact();
  QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM Cont_ispoln WHERE \"Код\" = 1")), 0);
  QCOMPARE(f.journal().last(),
           QStringLiteral("Удаление контакта|Удален контакт '+7 900 000-00-00' для 'Иванов Иван'"));

  card.contactEdit()->setText(QStringLiteral("ICQ 12345"));
  card.contactKindBox()->setCurrentText(QStringLiteral("ICQ"));
  card.addContact();
  QCOMPARE(f.journal().last(), QStringLiteral("Добавление контакта|Добавлен контакт для 'Иванов Иван'. "
                                              "Вид контакта 'ICQ' контакт 'ICQ 12345'"));
  // One contact was left after the deletion, so the added one makes two again.
  QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM Cont_ispoln WHERE kod_ispol = 1")), 2);

  // Under the directory's ban the tab's writing commands are off.
  f.ban();
  PersonCard banned(f.session);
  QVERIFY(banned.open(1, false));
  QVERIFY(!banned.contactList()->addAction()->isEnabled());
  QVERIFY(!banned.contactList()->deleteAction()->isEnabled());
  // Export only reads, so the ban leaves it on.
  QVERIFY(banned.contactList()->excelAction()->isEnabled());
  banned.contactEdit()->setText(QStringLiteral("запрещено"));
  // Called directly, past the disabled command: the write must still be refused and the count stay
  // at two.
  banned.addContact();
  QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM Cont_ispoln WHERE kod_ispol = 1")), 2);
}

void PeopleTest::cardUserListAndCounterparty() {
  PeopleFixture f;
  QCOMPARE(programUserNames(f.db), (QStringList{QStringLiteral("Иванов"), QStringLiteral("Петров")}));
  // The picker below captures this by reference, so assigning to it changes the next reply without
  // registering again. While empty it stands for a cancelled choice.
  std::optional<kv::ui::PickedRef> answer;
  kv::registerPicker(QStringLiteral("counterparty"), [&](kv::Session&, const kv::PickContext&, QWidget*) { return answer; });
  {
    PersonCard card(f.session);
    QVERIFY(card.open(1, false));
    // The box begins with a blank entry ahead of the two named users, so a person can be left
    // without a program user.
    QStringList users;
    for (int i = 0; i < card.userBox()->count(); ++i) users << card.userBox()->itemText(i);
    QCOMPARE(users, (QStringList{QString(), QStringLiteral("Иванов"), QStringLiteral("Петров")}));
    QCOMPARE(card.userBox()->currentText(), QStringLiteral("Иванов"));
    QCOMPARE(card.counterpartyField()->value(), (kv::ui::PickedRef{1, QStringLiteral("ООО «Наша»")}));

    QVERIFY(!card.counterpartyField()->pick());  // cancelled: the field keeps its counterparty
    QCOMPARE(card.counterpartyField()->key(), qint64(1));
    answer = kv::ui::PickedRef{2, QStringLiteral("АО «Чужая»")};
    QVERIFY(card.counterpartyField()->pick());
    QVERIFY(card.save());
  }
  // The picker refers to a local variable of this test, so it is replaced with an empty one before
  // that variable goes out of scope.
  kv::registerPicker(QStringLiteral("counterparty"), {});
  QCOMPARE(f.count(QStringLiteral("SELECT AGENT_ID FROM ispoln WHERE \"Код\" = 1")), 2);
  // The column stores the key, 2, while the journal gives the names of the old and the new
  // counterparty.
  QCOMPARE(f.journal().last(), QStringLiteral("Изменение физ. лица|Контрагент: 'ООО «Наша»' -> 'АО «Чужая»'"));
}

KV_TEST(PeopleTest)
#include "test_people.moc"
