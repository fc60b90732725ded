#include <QAction>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include "core/contracts/cardtabs.h"
#include "core/pickers.h"
#include "core/records/record.h"
#include "core/taskoffer.h"
#include "core/ui/files/filelist.h"
#include "core/ui/shapes/dateedit.h"
#include "core/ui/shapes/listform.h"
#include "core/ui/shapes/pickerfield.h"
#include "legalregisters/claims.h"
#include "legalregisters/ui/claimwindows.h"
#include "sessionfixture.h"
#include "testregistry.h"

using namespace kv;
using namespace kv::legal;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

// The contract 5 "Д-5" and 6 "Д-6", two court cases; pickers that answer what the test puts in
// `next` (nothing: cancelled) and a task offer that is only recorded.
struct ClaimsDb : kvtest::SessionDb {
  std::optional<Picked> next;
  QList<PickContext> asked;
  QList<TaskOffer> offers;
  QTemporaryDir dir;
  qint64 case1 = 0, case2 = 0;
  ClaimsDb() {
    for (const char* name : {"courtCase", "counterparty", "person", "memo", "directory"})
      registerPicker(QString::fromLatin1(name), [this](Session&, const PickContext& c, QWidget*) {
        asked << c;
        return next;
      });
    setTaskOfferer([this](Session&, const TaskOffer& o, QWidget*) { offers << o; });
    db.insert(u("Dogovor"), {{u("Код"), 5}, {u("Noner_doc"), u("Д-5")}});
    db.insert(u("Dogovor"), {{u("Код"), 6}, {u("Noner_doc"), u("Д-6")}});
    case1 = db.insert(u("sud_del"), {{u("NOMER"), u("А40-1")}, {u("DATE_SUD"), u("2026-02-01")}});
    case2 = db.insert(u("sud_del"), {{u("NOMER"), u("А40-2")}, {u("DATE_SUD"), u("2026-03-01")}, {u("DOG_ID"), 6}});
  }
  ~ClaimsDb() {
    for (const char* name : {"courtCase", "counterparty", "person", "memo", "directory"})
      registerPicker(QString::fromLatin1(name), {});
    setTaskOfferer({});
  }
  qint64 claim(qint64 contract, const QString& subject, const QVariantMap& more = {}) {
    QVariantMap row{{u("DOG_ID"), contract}, {u("PREDMET"), subject}, {u("TYPE_ID"), 0}};
    row.insert(more);
    return db.insert(u("pretenz"), row);
  }
  QVariant column(qint64 key, const char* c) const {
    return value(u("SELECT %1 FROM pretenz WHERE \"Код\" = ?").arg(QLatin1String(c)), {key});
  }
  QString file(const char* name) {
    QFile f(dir.filePath(u(name)));
    if (f.open(QIODevice::WriteOnly)) f.write("x");
    return f.fileName();
  }
};

void setText(ClaimCard& card, const char* column, const QString& text) {
  QWidget* e = card.editor(QString::fromLatin1(column));
  if (auto* l = qobject_cast<QLineEdit*>(e)) l->setText(text);
  else if (auto* m = qobject_cast<QPlainTextEdit*>(e)) m->setPlainText(text);
  else if (auto* d = qobject_cast<QDateEdit*>(e)) ui::setDateOf(d, QDate::fromString(text, u("dd.MM.yyyy")));
  else if (auto* n = qobject_cast<QDoubleSpinBox*>(e)) n->setValue(text.toDouble());
  else QFAIL(column);
}

QStringList infos(const kvtest::SessionDb& f) {
  QStringList out;
  for (const auto& c : f.dialogs.calls()) out << c.text;
  return out;
}

}  // namespace

class TestClaims : public QObject {
  Q_OBJECT
 private slots:
  void declarationIsSound() {
    ClaimsDb f;
    registerPicker(u("contract"), [](Session&, const PickContext&, QWidget*) { return std::optional<Picked>(); });
    QCOMPARE(rec::checkRecord(claimRecord()), QStringList());
    registerPicker(u("contract"), {});
    QStringList captions;
    for (const shapes::ListColumn& c : contractClaimsDeclaration(5).columns) captions << c.caption;
    QCOMPARE(captions, (QStringList{u("Вид"), u("Номер"), u("Дата составления"), u("Предмет претензиии"), u("Исполнитель"),
                                    u("Сумма претензии"), u("Номер судебного дела"), u("От кого"), u("Кому"),
                                    u("Срок рассмотрения с"), u("Срок рассмотрения по"), u("Статус"),
                                    u("Дата рассмотрения (планируемая)"), u("Дата рассмотрения (фактическая)")}));
  }

  // The list: the contract's claims with their type, parties and court case by name; a type
  // that is neither shows none.
  void listShowsTheContractsClaims() {
    ClaimsDb f;
    const qint64 agent = f.db.insert(u("ContrAgent"), {{u("name_agent"), u("Ромашка")}});
    f.claim(5, u("а"), {{u("TYPE_ID"), 1}, {u("FROM_ID"), agent}, {u("SUD_DELO_ID"), f.case1}});
    f.claim(5, u("б"), {{u("TYPE_ID"), 7}});
    f.claim(6, u("чужая"));
    ClaimsTab tab(f.session, {5, u("Д-5")});
    tab.list()->reload();
    tab.list()->readToEnd();
    QCOMPARE(tab.list()->rowCount(), 2);
    QCOMPARE(tab.list()->value(0, u("TextTypes")).toString(), u("Исходящая претензия"));
    QCOMPARE(tab.list()->value(0, u("FROM_ID_STR")).toString(), u("Ромашка"));
    QCOMPARE(tab.list()->value(0, u("NOMER_DELO")).toString(), u("А40-1"));
    QCOMPARE(tab.list()->value(1, u("TextTypes")).toString(), QString());
  }

  // A new claim closed without a save leaves nothing: no row, none of the files added to it on
  // its card, the count as it was.
  void newClaimClosedUnsavedLeavesNothing() {
    ClaimsDb f;
    int counted = 0;
    ClaimsTab tab(f.session, {5, u("Д-5"), [&] { ++counted; }});
    tab.showCard = [&](ClaimCard& card) {
      f.dialogs.answer(ui::kYes);
      QCOMPARE(card.dropFiles({f.file("скан.pdf")}), 1);
      QCOMPARE(f.count(u("SELECT COUNT(*) FROM Files WHERE DOG_ID = 5")), 1);
      card.reject();
    };
    QCOMPARE(tab.addClaim(), 0);
    QCOMPARE(f.count(u("SELECT COUNT(*) FROM pretenz")), 0);
    QCOMPARE(f.count(u("SELECT COUNT(*) FROM Files")), 0);
    QVERIFY(f.journal().filter(u("претенз")).isEmpty());
    tab.list()->readToEnd();
    QCOMPARE(tab.list()->rowCount(), 0);
  }

  // Saved twice in one card: one entry of the addition, then entries only for what changed
  // since; the number and the amount are saved unjournalled; the type, the contract's number
  // and the court case's back-link are written with the row.
  void savesJournalWhatChanged() {
    ClaimsDb f;
    ClaimsTab tab(f.session, {5, u("Д-5")});
    qint64 key = 0;
    tab.showCard = [&](ClaimCard& card) {
      key = card.key();
      setText(card, "PREDMET", u("Неустойка"));
      setText(card, "PERIOD_S", u("01.03.2026"));
      setText(card, "STATUS", u("Новая"));
      setText(card, "NUMBERS", u("П-1"));
      setText(card, "DATESTART", u("20.02.2026"));
      card.outgoingButton()->setChecked(true);
      f.next = Picked{f.case1, u("А40-1 от 01.02.2026"), {}};
      QVERIFY(card.referenceEditor(u("SUD_DELO_ID"))->pick());
      QCOMPARE(f.asked.last().contractId, 5);
      QVERIFY(card.save());
      setText(card, "STATUS", u("Рассмотрена"));
      setText(card, "SUMMS", u("1500.5"));
      setText(card, "NUMBERS", u("П-1а"));
      QVERIFY(card.save());
    };
    QVERIFY(tab.addClaim() > 0);
    QCOMPARE(f.journal(),
             (QStringList{u("Добавление претензии: Добавлена претензия  : Предмет претензии 'Неустойка' Срок рассмотрения с "
                            "'01.03.2026'; Статус 'Новая';. Для договора № : Д-5."),
                          u("Изменение претензии: Изменен статус претензии 'Неустойка' с ' Новая' на 'Рассмотрена'. Для "
                            "договора № : Д-5.")}));
    QCOMPARE(f.value(u("SELECT COUNT(*) FROM Jurnal WHERE DOG_ID = 5 AND DOG_TYPE = 'Dogovor'")).toInt(), 2);
    QCOMPARE(f.column(key, "NUMBERS").toString(), u("П-1а"));
    QCOMPARE(f.column(key, "SUMMS").toDouble(), 1500.5);
    QCOMPARE(f.column(key, "TYPE_ID").toInt(), 1);
    QCOMPARE(f.column(key, "KOD_NOMER_DOC").toString(), u("Д-5"));
    QCOMPARE(f.column(key, "SUD_DELO").toString(), u("А40-1 от 01.02.2026"));
    QSqlQuery q = f.db.exec(u("SELECT DOG_ID, PRETENZ_ID, PRETENZ FROM sud_del WHERE KOD = ?"), {f.case1});
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toLongLong(), 5);
    QCOMPARE(q.value(1).toLongLong(), key);
    QCOMPARE(q.value(2).toString(), u("П-1а от 20.02.2026"));
    QVERIFY(infos(f).contains(u("Данные сохранены!")));
  }

  // Two claims of a contract never share a subject (the card stays, nothing is written); under
  // another contract the same subject is taken.
  void subjectIsUniqueWithinTheContract_data() {
    QTest::addColumn<qint64>("contract");
    QTest::addColumn<bool>("taken");
    QTest::newRow("same contract") << qint64(5) << true;
    QTest::newRow("another contract") << qint64(6) << false;
  }
  void subjectIsUniqueWithinTheContract() {
    QFETCH(qint64, contract);
    QFETCH(bool, taken);
    ClaimsDb f;
    f.claim(5, u("Просрочка"));
    const qint64 key = f.claim(contract, u("Другое"));
    ClaimCard card(f.session, {contract, {}});
    QVERIFY(card.open(key, false));
    setText(card, "PREDMET", u("Просрочка"));
    QCOMPARE(card.save(), !taken);
    QCOMPARE(f.column(key, "PREDMET").toString(), taken ? u("Другое") : u("Просрочка"));
    QCOMPARE(infos(f).contains(kClaimDuplicateMessage), taken);
    if (taken) {
      card.saveAndClose();
      QVERIFY(card.result() != QDialog::Accepted);
      QCOMPARE(f.journal().size(), 0);
    }
  }

  // A picker closed without a choice changes no link; a new court case takes the claim's
  // back-link from the old one.
  void pickersKeepTheirLinkWhenCancelled() {
    ClaimsDb f;
    const qint64 agent = f.db.insert(u("ContrAgent"), {{u("name_agent"), u("Лютик")}});
    const qint64 key = f.claim(5, u("x"), {{u("SUD_DELO_ID"), f.case1}, {u("SUD_DELO"), u("А40-1 от 01.02.2026")},
                                           {u("FROM_ID"), agent}});
    f.db.exec(u("UPDATE sud_del SET PRETENZ_ID = ?, DOG_ID = 5 WHERE KOD = ?"), {key, f.case1});
    ClaimCard card(f.session, {5, u("Д-5")});
    QVERIFY(card.open(key, false));
    ui::PickerField* courtCase = card.referenceEditor(u("SUD_DELO_ID"));
    ui::PickerField* from = card.referenceEditor(u("FROM_ID"));
    QCOMPARE(from->text(), u("Лютик"));
    f.next.reset();
    QVERIFY(!courtCase->pick());
    QVERIFY(!from->pick(0));
    QVERIFY(!from->pick(1));
    QCOMPARE(f.asked.size(), 3);
    QCOMPARE(f.asked[1].contractId, 5);  // "Из договора"
    QCOMPARE(f.asked[2].contractId, 0);  // "Из справочника"
    QVERIFY(!card.hasUnsavedChanges());
    QVERIFY(card.save());
    QCOMPARE(f.column(key, "SUD_DELO_ID").toLongLong(), f.case1);
    QCOMPARE(f.column(key, "FROM_ID").toLongLong(), agent);
    QCOMPARE(f.value(u("SELECT PRETENZ_ID FROM sud_del WHERE KOD = ?"), {f.case1}).toLongLong(), key);

    f.next = Picked{f.case2, u("А40-2 от 01.03.2026"), {}};
    QVERIFY(courtCase->pick());
    QVERIFY(card.save());
    QCOMPARE(f.value(u("SELECT COALESCE(PRETENZ_ID, 0) FROM sud_del WHERE KOD = ?"), {f.case1}).toLongLong(), 0);
    QCOMPARE(f.value(u("SELECT PRETENZ_ID FROM sud_del WHERE KOD = ?"), {f.case2}).toLongLong(), key);
    QCOMPARE(f.value(u("SELECT DOG_ID FROM sud_del WHERE KOD = ?"), {f.case2}).toLongLong(), 5);  // was 6's
  }

  // The offer of a task for the "по" date: never with the user's flag set or without the date.
  void taskOfferedForTheEndOfConsideration_data() {
    QTest::addColumn<QString>("until");
    QTest::addColumn<bool>("flag");
    QTest::addColumn<bool>("offered");
    QTest::newRow("date") << u("15.04.2026") << false << true;
    QTest::newRow("no date") << QString() << false << false;
    QTest::newRow("flag set") << u("15.04.2026") << true << false;
  }
  void taskOfferedForTheEndOfConsideration() {
    QFETCH(QString, until);
    QFETCH(bool, flag);
    QFETCH(bool, offered);
    ClaimsDb f;
    f.db.insert(u("USERS"), {{u("Код"), 1}, {u("NAME_US"), u("Иванов")}, {u("TASK_PRETEN"), flag ? 1 : 0}});
    const qint64 key = f.claim(5, u("Просрочка"), {{u("NUMBERS"), u("7")}});
    ClaimCard card(f.session, {5, u("Д-5")});
    QVERIFY(card.open(key, false));
    if (!until.isEmpty()) setText(card, "PERIOD_PO", until);
    QVERIFY(card.save());
    QCOMPARE(f.offers.size(), offered ? 1 : 0);
    if (!offered) return;
    const TaskOffer& o = f.offers[0];
    QCOMPARE(o.ownerKind, u("Претензия"));
    QCOMPARE(o.ownerId, key);
    QCOMPARE(o.ownerNumber, u("7"));
    QCOMPARE(o.date, QDate(2026, 4, 15));
    QCOMPARE(o.comment, u("Рассмотрение претензии №7 для договора \"Д-5\"; Дата рассмотрения: 15.04.2026\nПросрочка"));
  }

  // "Удалить": the question, the entry on the contract, the row; its files stay on the contract
  // and the court case loses the back-link.
  void deleteKeepsTheFiles() {
    ClaimsDb f;
    const qint64 key = f.claim(5, u("Неустойка"));
    f.db.exec(u("UPDATE sud_del SET PRETENZ_ID = ? WHERE KOD = ?"), {key, f.case1});
    for (const char* name : {"a.pdf", "b.pdf"})
      f.db.insert(u("Files"), {{u("DOG_ID"), 5}, {u("file"), u(name)}, {u("is_pretenz"), QString::number(key)}});
    ClaimsTab tab(f.session, {5, u("Д-5")});
    tab.list()->reload();
    tab.list()->readToEnd();
    f.dialogs.answer(ui::kYes);
    tab.list()->runDelete();
    QCOMPARE(f.dialogs.calls().first().text, kClaimDeleteQuestion);
    QCOMPARE(f.count(u("SELECT COUNT(*) FROM pretenz")), 0);
    QCOMPARE(f.count(u("SELECT COUNT(*) FROM Files WHERE DOG_ID = 5")), 2);
    QCOMPARE(f.value(u("SELECT COALESCE(PRETENZ_ID, 0) FROM sud_del WHERE KOD = ?"), {f.case1}).toLongLong(), 0);
    QCOMPARE(f.journal(), QStringList{u("Удаление претензии: Удалена претензия  ' Неустойка' . Для договора № : Д-5.")});
    tab.list()->runDelete();  // the list is empty now: nothing asked, nothing written
    QCOMPARE(f.dialogs.calls().size(), 1);
    QCOMPARE(f.journal().size(), 1);
  }

  // Under the claims' ban: no adding or deleting on the tab, the card opens read-only with its
  // file list read-only and ignores dropped files.
  void underTheBan() {
    ClaimsDb f;
    const qint64 key = f.claim(5, u("x"));
    f.restrict({kClaimBan});
    ClaimsTab tab(f.session, {5, u("Д-5")});
    tab.list()->reload();
    tab.list()->readToEnd();
    QVERIFY(!tab.list()->addAction()->isEnabled());
    QVERIFY(!tab.list()->deleteAction()->isEnabled());
    QVERIFY(tab.list()->openAction()->isEnabled());
    bool opened = false;
    tab.showCard = [&](ClaimCard& card) {
      opened = true;
      QVERIFY(card.readOnly());
      QVERIFY(card.fileList()->readOnly);
      QCOMPARE(card.dropFiles({f.file("a.pdf")}), 0);
    };
    tab.editCurrent();
    QVERIFY(opened);
    QCOMPARE(f.count(u("SELECT COUNT(*) FROM Files")), 0);
    bool refused = false;
    try {
      deleteClaim(f.session, 5, key);
    } catch (const RightError&) {
      refused = true;
    }
    QVERIFY(refused);
  }
};

KV_TEST(TestClaims)
#include "test_claims.moc"
