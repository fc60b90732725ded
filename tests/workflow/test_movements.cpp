/*
 * Exercises document movements both through the logic calls that create, save, compare and delete
 * them and through the register and card windows. Each test builds its own MovesDb, acts on it,
 * then reads the outcome back from MOVE_DOC, the journal or the list's cells. In the window tests
 * the card goes to a callback instead of the screen, so the test plays the user while addMovement
 * is still running. The card callback and the list maker live outside the fixture, so they have to
 * be cleared after use.
 */
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "core/rights.h"
#include "core/services.h"
#include "core/ui/shapes/dateedit.h"
#include "core/ui/shapes/listform.h"
#include "sessionfixture.h"
#include "testregistry.h"
#include "workflow/movements.h"
#include "workflow/ui/movementwindows.h"

using namespace kv;
using namespace kv::workflow;

namespace {

QString mv(const char* s) { return QString::fromUtf8(s); }

// Contract 5 and document 7 are the owners the tests name by key. No row is added for a user
// document, so a test that needs one inserts it or relies on the number it passes.
struct MovesDb : kvtest::SessionDb {
  // Looked up each time a card is due, so a test can swap it between two adds; while it is empty
  // the card is simply passed over.
  std::function<void(TForm_MOVE_DOC&)> onCard;
  MovesDb() {
    db.insert(mv("Dogovor"), {{mv("Код"), 5}, {mv("Noner_doc"), mv("Д-5")}});
    db.insert(mv("DOC"), {{mv("KOD"), 7}, {mv("NOMER_DOC"), mv("СЗ-7")}});
    setMovementCardShower([this](TForm_MOVE_DOC& c) {
      if (onCard) onCard(c);
    });
    ui::ListForm::setFirstRowsWait(-1);
  }
  // The callback captures this fixture; left installed, the next card shown would call into a
  // destroyed object.
  ~MovesDb() { setMovementCardShower({}); }
};

}  // namespace

class TestMovements : public QObject {
  Q_OBJECT
 private slots:
  // Each owner: a new movement takes the owner the caller names; the entry names the document.
  void ownersAndNew() {
    MovesDb f;
    // The first owner field selects the kind text: 1, 2 and 3 must give the three words listed,
    // and the same code must land in IS_DOC.
    const struct {
      MovementOwner owner;
      const char* kind;
      int code;
    } cases[] = {{{1, 5, mv("Д-5")}, "Договор", 1}, {{2, 7, mv("СЗ-7")}, "Документ", 2}, {{3, 9, mv("П-9")}, "Пользовательский документ", 3}};
    for (const auto& c : cases) {
      const Movement m = newMovement(c.owner);
      QCOMPARE(m.docKind, mv(c.kind));
      const qint64 k = saveMovement(f.session, 0, m);
      // Joining the columns lets one comparison cover kind, key and number; the first case must
      // read "1/5/Д-5".
      QCOMPARE(f.value(mv("SELECT IS_DOC || '/' || ID_DOC || '/' || NOMER_DOC FROM MOVE_DOC WHERE KOD = ?"), {k}).toString(),
               QString::number(c.code) + u'/' + QString::number(c.owner.id) + u'/' + c.owner.number);
    }
    QCOMPARE(f.journal().first(), mv("Добавление движения документа: Добавлено движение документа № 'Д-5' (Договор)"));
    // No owner: the card asks for one.
    const Movement none = newMovement({});
    QVERIFY(none.docKind.isEmpty());
    bool refused = false;
    try {
      Movement m = none;
      // The kind is filled in by hand, so the refusal must come from the missing document and not
      // from an empty kind.
      m.docKind = mv("Договор");
      saveMovement(f.session, 0, m);
    } catch (const Refusal& e) {
      refused = e.message() == kMoveNoDocument;
    }
    QVERIFY(refused);
  }

  // Change lines: one date, both dates in order, none without a change.
  void changeLines() {
    MovesDb f;
    Movement m = newMovement({1, 5, mv("Д-5")});
    m.sent = QDate(2026, 3, 1);
    const qint64 k = saveMovement(f.session, 0, m);
    // The creating save has already journaled; emptying the table shows that saving the same
    // values again adds nothing.
    f.exec("DELETE FROM Jurnal");
    saveMovement(f.session, k, m);
    QVERIFY(f.journal().isEmpty());
    // Only the received date changes, from empty to set, so the old value prints as '' and the
    // sent date gets no line.
    m.received = QDate(2026, 3, 4);
    saveMovement(f.session, k, m);
    QCOMPARE(f.journal(), QStringList{mv("Изменение движения документа: Для движения документа № 'Д-5' изменены следующие параметры : \n"
                                         "Дата получения с '' на '04.03.2026';")});
    Movement n = m;
    n.sent = QDate(2026, 3, 2);
    n.received = QDate(2026, 3, 5);
    QCOMPARE(movementChangeLines(m, n), (QStringList{mv("Дата отправки с '01.03.2026' на '02.03.2026';"),
                                                     mv("Дата получения с '04.03.2026' на '05.03.2026';")}));
  }

  // IS_MOVE in the logic; deletion journals in the same transaction.
  void rightsAndDelete() {
    MovesDb f;
    // Saved before the ban is set, so the refusal caught below can only come from the deletion.
    const qint64 k = saveMovement(f.session, 0, newMovement({2, 7, mv("СЗ-7")}));
    f.restrict({kMoveBan});
    bool refused = false;
    try {
      deleteMovement(f.session, k);
    } catch (const RightError&) {
      refused = true;
    }
    QVERIFY(refused);
    f.asAdmin();
    deleteMovement(f.session, k);
    QCOMPARE(f.count(mv("SELECT COUNT(*) FROM MOVE_DOC")), 0);
    QCOMPARE(f.journal().last(), mv("Удаление движения документа: Удалено движение документа № 'СЗ-7'"));
  }

  // The card: a cancelled new movement leaves nothing; the register shows the owner's current
  // number; the card's save under IS_MOVE is disabled.
  void cardAndRegister() {
    MovesDb f;
    TLIST_MOVE list(f.session, {1, 5, mv("Д-5")});
    f.onCard = [](TForm_MOVE_DOC& card) { card.reject(); };
    list.addMovement();
    QCOMPARE(f.count(mv("SELECT COUNT(*) FROM MOVE_DOC")), 0);
    QVERIFY(f.journal().isEmpty());
    f.onCard = [&f](TForm_MOVE_DOC& card) {
      QCOMPARE(card.numberEdit()->text(), mv("Д-5"));
      card.commentEdit()->setPlainText(mv("оригинал"));
      // A date typed wrong is refused with its message, not saved as no date.
      card.show();
      card.receivedEdit()->findChild<QLineEdit*>()->setText(mv("31.02.2026"));
      // Forgets earlier dialogs, so the single call counted next belongs to the failed save. The
      // same card is then corrected and saved.
      f.dialogs.clear();
      QVERIFY(!card.save());
      QCOMPARE(f.dialogs.calls().size(), 1);
      card.receivedEdit()->findChild<QLineEdit*>()->setText(mv("28.02.2026"));
      QVERIFY(card.save());
    };
    list.addMovement();
    // Renumbers the contract after the movement was saved: the list must show "Д-5/1", which
    // proves NDOC follows the owner and not the number kept in the movement.
    f.exec("UPDATE Dogovor SET Noner_doc = 'Д-5/1'");
    list.list()->reload();
    list.list()->readToEnd();
    QCOMPARE(list.list()->rowCount(), 1);
    QCOMPARE(list.list()->value(0, mv("NDOC")).toString(), mv("Д-5/1"));
    f.restrict({kMoveBan});
    TForm_MOVE_DOC card(f.session, list.list()->currentKey(), {}, nullptr);
    QVERIFY(!card.saveButton()->isEnabled());
  }

  // Other cards' "Движения" pages get the register through the movement list service: a user
  // document's list shows its movements under its current number.
  void cardPages() {
    MovesDb f;
    registerMovementWindows();
    QVERIFY(movementListWired());
    const qint64 doc = f.db.insert(mv("DOC_USER"), {{mv("NOMER_DOC"), mv("ПД-1")}});
    f.db.insert(mv("MOVE_DOC"), {{mv("IS_DOC"), 3}, {mv("ID_DOC"), doc}, {mv("TYPE_DOC"), mv("Пользовательский документ")},
                                 {mv("NOMER_DOC"), mv("старый")}});
    // Same ID_DOC but another IS_DOC: keys of different owner kinds may coincide, so the list has
    // to filter by both, and one row is expected.
    f.db.insert(mv("MOVE_DOC"), {{mv("IS_DOC"), 1}, {mv("ID_DOC"), doc}, {mv("TYPE_DOC"), mv("Договор")}});
    QWidget page;
    auto* list = qobject_cast<TLIST_MOVE*>(makeMovementList(f.session, {3, doc, mv("ПД-1")}, &page));
    QVERIFY(list);
    list->list()->readToEnd();
    QCOMPARE(list->list()->rowCount(), 1);
    QCOMPARE(list->list()->value(0, mv("NDOC")).toString(), mv("ПД-1"));
    setMovementListMaker({});
  }
};

// The moc include after this is needed because the Q_OBJECT class is declared in a .cpp file.
KV_TEST(TestMovements)
#include "test_movements.moc"
