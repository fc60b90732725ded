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
#include "core/literals.h"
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
    db.insert(QStringLiteral("Dogovor"), {{u"Код"_s, 5}, {QStringLiteral("Noner_doc"), u"Д-5"_s}});
    db.insert(QStringLiteral("Dogovor"), {{u"Код"_s, 6}, {QStringLiteral("Noner_doc"), u"Д-6"_s}});
    case1 = db.insert(QStringLiteral("sud_del"), {{QStringLiteral("NOMER"), u"А40-1"_s}, {QStringLiteral("DATE_SUD"), QStringLiteral("2026-02-01")}});
    case2 = db.insert(QStringLiteral("sud_del"), {{QStringLiteral("NOMER"), u"А40-2"_s}, {QStringLiteral("DATE_SUD"), QStringLiteral("2026-03-01")}, {QStringLiteral("DOG_ID"), 6}});
  }
  ~ClaimsDb() {
    for (const char* name : {"courtCase", "counterparty", "person", "memo", "directory"})
      registerPicker(QString::fromLatin1(name), {});
    setTaskOfferer({});
  }
  qint64 claim(qint64 contract, const QString& subject, const QVariantMap& more = {}) {
    QVariantMap row{{QStringLiteral("DOG_ID"), contract}, {QStringLiteral("PREDMET"), subject}, {QStringLiteral("TYPE_ID"), 0}};
    row.insert(more);
    return db.insert(QStringLiteral("pretenz"), row);
  }
  QVariant column(qint64 key, const char* c) const {
    return value(u"SELECT %1 FROM pretenz WHERE \"Код\" = ?"_s.arg(QLatin1String(c)), {key});
  }
  QString file(const char* name) {
    QFile f(dir.filePath(QString::fromUtf8(name)));
    if (f.open(QIODevice::WriteOnly)) f.write("x");
    return f.fileName();
  }
};

void setText(ClaimCard& card, const char* column, const QString& text) {
  QWidget* e = card.editor(QString::fromLatin1(column));
  if (auto* l = qobject_cast<QLineEdit*>(e)) l->setText(text);
  else if (auto* m = qobject_cast<QPlainTextEdit*>(e)) m->setPlainText(text);
  else if (auto* d = qobject_cast<QDateEdit*>(e)) ui::setDateOf(d, QDate::fromString(text, QStringLiteral("dd.MM.yyyy")));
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
    registerPicker(QStringLiteral("contract"), [](Session&, const PickContext&, QWidget*) { return std::optional<Picked>(); });
    QCOMPARE(rec::checkRecord(claimRecord()), QStringList());
    registerPicker(QStringLiteral("contract"), {});
    QStringList captions;
    for (const shapes::ListColumn& c : contractClaimsDeclaration(5).columns) captions << c.caption;
    QCOMPARE(captions, (QStringList{u"Вид"_s, u"Номер"_s, u"Дата составления"_s, u"Предмет претензиии"_s, u"Исполнитель"_s,
                                    u"Сумма претензии"_s, u"Номер судебного дела"_s, u"От кого"_s, u"Кому"_s,
                                    u"Срок рассмотрения с"_s, u"Срок рассмотрения по"_s, u"Статус"_s,
                                    u"Дата рассмотрения (планируемая)"_s, u"Дата рассмотрения (фактическая)"_s}));
  }

  // The list: the contract's claims with their type, parties and court case by name; a type
  // that is neither shows none.
  void listShowsTheContractsClaims() {
    ClaimsDb f;
    const qint64 agent = f.db.insert(QStringLiteral("ContrAgent"), {{QStringLiteral("name_agent"), u"Ромашка"_s}});
    f.claim(5, u"а"_s, {{QStringLiteral("TYPE_ID"), 1}, {QStringLiteral("FROM_ID"), agent}, {QStringLiteral("SUD_DELO_ID"), f.case1}});
    f.claim(5, u"б"_s, {{QStringLiteral("TYPE_ID"), 7}});
    f.claim(6, u"чужая"_s);
    ClaimsTab tab(f.session, {5, u"Д-5"_s});
    tab.list()->reload();
    tab.list()->readToEnd();
    QCOMPARE(tab.list()->rowCount(), 2);
    QCOMPARE(tab.list()->value(0, QStringLiteral("TextTypes")).toString(), u"Исходящая претензия"_s);
    QCOMPARE(tab.list()->value(0, QStringLiteral("FROM_ID_STR")).toString(), u"Ромашка"_s);
    QCOMPARE(tab.list()->value(0, QStringLiteral("NOMER_DELO")).toString(), u"А40-1"_s);
    QCOMPARE(tab.list()->value(1, QStringLiteral("TextTypes")).toString(), QString());
  }

  // A new claim closed without a save leaves nothing: no row, none of the files added to it on
  // its card, the count as it was.
  void newClaimClosedUnsavedLeavesNothing() {
    ClaimsDb f;
    int counted = 0;
    ClaimsTab tab(f.session, {5, u"Д-5"_s, [&] { ++counted; }});
    tab.showCard = [&](ClaimCard& card) {
      f.dialogs.answer(ui::kYes);
      QCOMPARE(card.dropFiles({f.file("скан.pdf")}), 1);
      QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM Files WHERE DOG_ID = 5")), 1);
      card.reject();
    };
    QCOMPARE(tab.addClaim(), 0);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM pretenz")), 0);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM Files")), 0);
    QVERIFY(f.journal().filter(u"претенз"_s).isEmpty());
    tab.list()->readToEnd();
    QCOMPARE(tab.list()->rowCount(), 0);
  }

  // Saved twice in one card: one entry of the addition, then entries only for what changed
  // since; the number and the amount are saved unjournalled; the type, the contract's number
  // and the court case's back-link are written with the row.
  void savesJournalWhatChanged() {
    ClaimsDb f;
    ClaimsTab tab(f.session, {5, u"Д-5"_s});
    qint64 key = 0;
    tab.showCard = [&](ClaimCard& card) {
      key = card.key();
      setText(card, "PREDMET", u"Неустойка"_s);
      setText(card, "PERIOD_S", QStringLiteral("01.03.2026"));
      setText(card, "STATUS", u"Новая"_s);
      setText(card, "NUMBERS", u"П-1"_s);
      setText(card, "DATESTART", QStringLiteral("20.02.2026"));
      card.outgoingButton()->setChecked(true);
      f.next = Picked{f.case1, u"А40-1 от 01.02.2026"_s, {}};
      QVERIFY(card.referenceEditor(QStringLiteral("SUD_DELO_ID"))->pick());
      QCOMPARE(f.asked.last().contractId, 5);
      QVERIFY(card.save());
      setText(card, "STATUS", u"Рассмотрена"_s);
      setText(card, "SUMMS", QStringLiteral("1500.5"));
      setText(card, "NUMBERS", u"П-1а"_s);
      QVERIFY(card.save());
    };
    QVERIFY(tab.addClaim() > 0);
    QCOMPARE(f.journal(),
             (QStringList{u"Добавление претензии: Добавлена претензия  : Предмет претензии 'Неустойка' Срок рассмотрения с "
                            "'01.03.2026'; Статус 'Новая';. Для договора № : Д-5."_s,
                          u"Изменение претензии: Изменен статус претензии 'Неустойка' с ' Новая' на 'Рассмотрена'. Для "
                            "договора № : Д-5."_s}));
    QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM Jurnal WHERE DOG_ID = 5 AND DOG_TYPE = 'Dogovor'")).toInt(), 2);
    QCOMPARE(f.column(key, "NUMBERS").toString(), u"П-1а"_s);
    QCOMPARE(f.column(key, "SUMMS").toDouble(), 1500.5);
    QCOMPARE(f.column(key, "TYPE_ID").toInt(), 1);
    QCOMPARE(f.column(key, "KOD_NOMER_DOC").toString(), u"Д-5"_s);
    QCOMPARE(f.column(key, "SUD_DELO").toString(), u"А40-1 от 01.02.2026"_s);
    QSqlQuery q = f.db.exec(QStringLiteral("SELECT DOG_ID, PRETENZ_ID, PRETENZ FROM sud_del WHERE KOD = ?"), {f.case1});
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toLongLong(), 5);
    QCOMPARE(q.value(1).toLongLong(), key);
    QCOMPARE(q.value(2).toString(), u"П-1а от 20.02.2026"_s);
    QVERIFY(infos(f).contains(u"Данные сохранены!"_s));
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
    f.claim(5, u"Просрочка"_s);
    const qint64 key = f.claim(contract, u"Другое"_s);
    ClaimCard card(f.session, {contract, {}});
    QVERIFY(card.open(key, false));
    setText(card, "PREDMET", u"Просрочка"_s);
    QCOMPARE(card.save(), !taken);
    QCOMPARE(f.column(key, "PREDMET").toString(), taken ? u"Другое"_s : u"Просрочка"_s);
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
    const qint64 agent = f.db.insert(QStringLiteral("ContrAgent"), {{QStringLiteral("name_agent"), u"Лютик"_s}});
    const qint64 key = f.claim(5, QStringLiteral("x"), {{QStringLiteral("SUD_DELO_ID"), f.case1}, {QStringLiteral("SUD_DELO"), u"А40-1 от 01.02.2026"_s},
                                           {QStringLiteral("FROM_ID"), agent}});
    f.db.exec(QStringLiteral("UPDATE sud_del SET PRETENZ_ID = ?, DOG_ID = 5 WHERE KOD = ?"), {key, f.case1});
    ClaimCard card(f.session, {5, u"Д-5"_s});
    QVERIFY(card.open(key, false));
    ui::PickerField* courtCase = card.referenceEditor(QStringLiteral("SUD_DELO_ID"));
    ui::PickerField* from = card.referenceEditor(QStringLiteral("FROM_ID"));
    QCOMPARE(from->text(), u"Лютик"_s);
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
    QCOMPARE(f.value(QStringLiteral("SELECT PRETENZ_ID FROM sud_del WHERE KOD = ?"), {f.case1}).toLongLong(), key);

    f.next = Picked{f.case2, u"А40-2 от 01.03.2026"_s, {}};
    QVERIFY(courtCase->pick());
    QVERIFY(card.save());
    QCOMPARE(f.value(QStringLiteral("SELECT COALESCE(PRETENZ_ID, 0) FROM sud_del WHERE KOD = ?"), {f.case1}).toLongLong(), 0);
    QCOMPARE(f.value(QStringLiteral("SELECT PRETENZ_ID FROM sud_del WHERE KOD = ?"), {f.case2}).toLongLong(), key);
    QCOMPARE(f.value(QStringLiteral("SELECT DOG_ID FROM sud_del WHERE KOD = ?"), {f.case2}).toLongLong(), 5);  // was 6's
  }

  // The offer of a task for the "по" date: never with the user's flag set or without the date.
  void taskOfferedForTheEndOfConsideration_data() {
    QTest::addColumn<QString>("until");
    QTest::addColumn<bool>("flag");
    QTest::addColumn<bool>("offered");
    QTest::newRow("date") << QStringLiteral("15.04.2026") << false << true;
    QTest::newRow("no date") << QString() << false << false;
    QTest::newRow("flag set") << QStringLiteral("15.04.2026") << true << false;
  }
  void taskOfferedForTheEndOfConsideration() {
    QFETCH(QString, until);
    QFETCH(bool, flag);
    QFETCH(bool, offered);
    ClaimsDb f;
    f.db.insert(QStringLiteral("USERS"), {{u"Код"_s, 1}, {QStringLiteral("NAME_US"), u"Иванов"_s}, {QStringLiteral("TASK_PRETEN"), flag ? 1 : 0}});
    const qint64 key = f.claim(5, u"Просрочка"_s, {{QStringLiteral("NUMBERS"), QStringLiteral("7")}});
    ClaimCard card(f.session, {5, u"Д-5"_s});
    QVERIFY(card.open(key, false));
    if (!until.isEmpty()) setText(card, "PERIOD_PO", until);
    QVERIFY(card.save());
    QCOMPARE(f.offers.size(), offered ? 1 : 0);
    if (!offered) return;
    const TaskOffer& o = f.offers[0];
    QCOMPARE(o.ownerKind, u"Претензия"_s);
    QCOMPARE(o.ownerId, key);
    QCOMPARE(o.ownerNumber, QStringLiteral("7"));
    QCOMPARE(o.date, QDate(2026, 4, 15));
    QCOMPARE(o.comment, u"Рассмотрение претензии №7 для договора \"Д-5\"; Дата рассмотрения: 15.04.2026\nПросрочка"_s);
  }

  // "Удалить": the question, the entry on the contract, the row; its files stay on the contract
  // and the court case loses the back-link.
  void deleteKeepsTheFiles() {
    ClaimsDb f;
    const qint64 key = f.claim(5, u"Неустойка"_s);
    f.db.exec(QStringLiteral("UPDATE sud_del SET PRETENZ_ID = ? WHERE KOD = ?"), {key, f.case1});
    for (const char* name : {"a.pdf", "b.pdf"})
      f.db.insert(QStringLiteral("Files"), {{QStringLiteral("DOG_ID"), 5}, {QStringLiteral("file"), QString::fromUtf8(name)}, {QStringLiteral("is_pretenz"), QString::number(key)}});
    ClaimsTab tab(f.session, {5, u"Д-5"_s});
    tab.list()->reload();
    tab.list()->readToEnd();
    f.dialogs.answer(ui::kYes);
    tab.list()->runDelete();
    QCOMPARE(f.dialogs.calls().first().text, kClaimDeleteQuestion);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM pretenz")), 0);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM Files WHERE DOG_ID = 5")), 2);
    QCOMPARE(f.value(QStringLiteral("SELECT COALESCE(PRETENZ_ID, 0) FROM sud_del WHERE KOD = ?"), {f.case1}).toLongLong(), 0);
    QCOMPARE(f.journal(), QStringList{u"Удаление претензии: Удалена претензия  ' Неустойка' . Для договора № : Д-5."_s});
    tab.list()->runDelete();  // the list is empty now: nothing asked, nothing written
    QCOMPARE(f.dialogs.calls().size(), 1);
    QCOMPARE(f.journal().size(), 1);
  }

  // Under the claims' ban: no adding or deleting on the tab, the card opens read-only with its
  // file list read-only and ignores dropped files.
  void underTheBan() {
    ClaimsDb f;
    const qint64 key = f.claim(5, QStringLiteral("x"));
    f.restrict({kClaimBan});
    ClaimsTab tab(f.session, {5, u"Д-5"_s});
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
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM Files")), 0);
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
