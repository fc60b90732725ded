#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTest>

#include "accounting/documents.h"
#include "core/pickers.h"
#include "core/records/record.h"
#include "core/ui/shapes/childrowstab.h"
#include "core/ui/shapes/dateedit.h"
#include "core/ui/shapes/listform.h"
#include "core/ui/shapes/pickerfield.h"
#include "goods/goods.h"
#include "goods/goodsimport.h"
#include "goods/specifications.h"
#include "goods/ui/specificationcard.h"
#include "goods/ui/specificationlist.h"
#include "screenroom.h"
#include "sessionfixture.h"
#include "testregistry.h"

using namespace kv;
using namespace kv::goods;

namespace spectest {

QString s(const char* t) { return QString::fromUtf8(t); }
Money sm(const char* t) { return *Money::parse(s(t)); }

// Contracts 1 "Д-1" (1 000,00 with VAT 18 % included) and 2 "Д-2" (no VAT), goods schedule
// "С-1" of contract 1.
struct SpecFixture : kvtest::SessionDb {
  qint64 schedule = 0;
  SpecFixture() {
    ui::ListForm::setFirstRowsWait(-1);
    contract(1, "Д-1", "Все", "1 000,00", true);
    contract(2, "Д-2", "Все", "500,00", false);
    schedule = addSpecification(session, s("С-1"), {1}, QDate(2026, 3, 1));
  }
  void contract(qint64 id, const char* number, const char* folder, const char* sum, bool vat) {
    db.insert(s("Dogovor"), {{s("Код"), id}, {s("Noner_doc"), s(number)}, {s("Papka"), s(folder)}, {s("Summa"), s(sum)},
                             {s("CHECK_NDS"), vat ? 1 : 0}, {s("NDS_PRO"), 18}});
  }
  qint64 line(qint64 doc, const char* name, const char* price, const char* qty, const char* discount = "0", int vat = 0,
              qint64 good = 0) {
    return shapes::RowWriter(specificationLines())
        .add(session, doc, {{s("GOOD_NAME"), s(name)}, {s("PRICE_DEF"), s(price)}, {s("AMOUNT"), s(qty)},
                            {s("PERCENT_SALE"), s(discount)}, {s("PECENT_NDS"), qint64(vat)}, {s("GOOD_ID"), good}});
  }
  Money money(const QString& sql, const QVariantList& binds) const { return storedMoney(value(sql, binds)); }
  Money contractMoney(const char* column, qint64 id = 1) const {
    const QVariant v = value(QStringLiteral("SELECT %1 FROM Dogovor WHERE \"Код\" = ?").arg(QLatin1String(column)), {id});
    return v.typeId() == QMetaType::QString ? Money::parse(v.toString()).value_or(Money()) : storedMoney(v);
  }
  Money scheduleMoney(qint64 id, const char* column) const {
    return money(QStringLiteral("SELECT %1 FROM DOC_SPECIF WHERE ID = ?").arg(QLatin1String(column)), {id});
  }
  QStringList listed(const SpecificationFilters& f, const std::optional<PeriodRange>& period = std::nullopt) const {
    const db::SqlPiece p = specificationListSql(session, f, period);
    QSqlQuery q = db.exec(s("SELECT DOC_NUM FROM (") + p.sql + s(") ORDER BY 1"), p.binds);
    QStringList out;
    while (q.next()) out << q.value(0).toString();
    return out;
  }
};

}  // namespace spectest

using namespace spectest;

class SpecificationsTest : public QObject {
  Q_OBJECT
 private slots:
  void recordsMatchTheSchema();
  void contractSumModes();
  void cardLinesTotalsAndSave();
  void cardAppliesAContractChangeOnce();
  void documentsFromASpecification();
  void listVisibilityAndSearch();
  void copyDeleteAndAttach();
  void comparisonSumsPerItem();
  void listWatchAndCardTab();
  void windowsFitASmallScreen();
  void importAddsLinesWithOneTotal();
};

void SpecificationsTest::recordsMatchTheSchema() {
  const QStringList pickers = {s("contract"), s("counterparty"), s("directory")};
  for (const QString& p : pickers)
    registerPicker(p, [](Session&, const PickContext&, QWidget*) -> std::optional<Picked> { return std::nullopt; });
  QCOMPARE(rec::checkRecord(specificationRecord()).join(s("\n")), QString());
  QCOMPARE(rec::checkRecord(specificationLineRecord()).join(s("\n")), QString());
  for (const QString& p : pickers) registerPicker(p, {});
}

void SpecificationsTest::contractSumModes() {
  // 1 000,00 with 18 % VAT included; each case on a fresh contract row.
  const struct {
    SumMode mode;
    const char* amount;
    qint64 contract;
    bool changed;
    const char *sum, *vat, *net;
  } cases[] = {
      {SumMode::Replace, "1 180,00", 1, true, "1 180,00", "180,00", "1 000,00"},
      {SumMode::Increase, "180,00", 1, true, "1 180,00", "180,00", "1 000,00"},
      {SumMode::Decrease, "1 500,00", 1, true, "-500,00", "-76,27", "-423,73"},
      {SumMode::Increase, "100,00", 2, true, "600,00", "0", "0"},  // no VAT: both parts 0
      {SumMode::None, "100,00", 1, false, "1 000,00", "0", "0"},
      {SumMode::Replace, "100,00", 9, false, "0", "0", "0"},  // no such contract
  };
  for (const auto& c : cases) {
    SpecFixture f;
    QCOMPARE(UpdateContractSumFromSpecification(f.session, c.contract, c.mode, sm(c.amount)), c.changed);
    if (c.contract != 1 && c.contract != 2) continue;
    QCOMPARE(f.contractMoney("Summa", c.contract), sm(c.sum));
    QCOMPARE(f.contractMoney("NDS_SUMM", c.contract), sm(c.vat));
    QCOMPARE(f.contractMoney("NDS_ALL", c.contract), sm(c.net));
    if (c.changed && c.contract == 1)
      QCOMPARE(f.contractMoney("NDS_SUMM") + f.contractMoney("NDS_ALL"), f.contractMoney("Summa"));
    QCOMPARE(f.journal().last().startsWith(s("Изменение суммы договора")), c.changed);
  }
  SpecFixture f;
  f.restrict({s("IS_DOG")});
  QVERIFY_THROWS_EXCEPTION(RightError, UpdateContractSumFromSpecification(f.session, 1, SumMode::Replace, sm("1")));
  QCOMPARE(f.contractMoney("Summa"), sm("1 000,00"));
}

void SpecificationsTest::cardLinesTotalsAndSave() {
  SpecFixture f;
  // A picked good: its key, price, discount and rate; the quantity back to 0, a typed group kept.
  registerPicker(s("goods"), [](Session&, const PickContext&, QWidget*) -> std::optional<Picked> {
    return toPicked(PickedGood{77, s("Кирпич"), sm("100"), sm("10"), sm("20"), s("Стройматериалы")});
  });
  TEDIT_SPECIF card(f.session);
  QVERIFY(card.open(f.schedule));
  QCOMPARE(card.windowTitle(), s("Спецификация № С-1"));
  ui::ChildRowsTab* lines = card.linesTab();
  QCOMPARE(lines->editorAs<QSpinBox>(s("PECENT_NDS"))->value(), 20);
  lines->editorAs<QLineEdit>(s("GROUPNAME"))->setText(s("Кладка"));
  lines->editorAs<QLineEdit>(s("AMOUNT"))->setText(s("5"));
  lines->findChild<QPushButton*>(s("btnPickGood"))->click();
  registerPicker(s("goods"), {});
  QCOMPARE(lines->editorAs<QLineEdit>(s("AMOUNT"))->text(), s("0"));
  QCOMPARE(lines->editorAs<QLineEdit>(s("GROUPNAME"))->text(), s("Кладка"));
  lines->editorAs<QLineEdit>(s("AMOUNT"))->setText(s("3"));
  lines->runAdd();
  // P 100, Q 3, D 10, V 20: the line and the six totals.
  QCOMPARE(lines->rowCount(), 1);
  const qint64 line = lines->keyAt(0);
  auto lineMoney = [&](const char* column) {
    return f.money(QStringLiteral("SELECT %1 FROM SPECIF_GOODS WHERE ID = ?").arg(QLatin1String(column)), {line});
  };
  const std::pair<const char*, const char*> expected[] = {
      {"PRICE_SALE_NO_NDS", "90"}, {"PRICE_NO_SALE_NDS", "120"}, {"PRICE_SALE_NDS", "108"}, {"SUMM_DEF", "300"},
      {"SUMM_SALE_NO_NDS", "270"}, {"SUMM_NO_SALE_NDS", "360"}, {"SUMM_SALE_NDS", "324"},   {"NDS_NO_SALE", "60"},
      {"NDS_SALE", "54"}};
  for (const auto& [column, amount] : expected) QCOMPARE(lineMoney(column), sm(amount));
  QCOMPARE(f.value(s("SELECT GOOD_ID FROM SPECIF_GOODS WHERE ID = ?"), {line}).toLongLong(), qint64(77));
  QCOMPARE(f.value(s("SELECT GROUPNAME FROM SPECIF_GOODS WHERE ID = ?"), {line}).toString(), s("Кладка"));
  QCOMPARE(f.scheduleMoney(f.schedule, "SUMM_SALE_NDS"), sm("324"));
  QCOMPARE(f.scheduleMoney(f.schedule, "NDS_SALE"), sm("54"));
  // After "Добавить" the rate is 0, the group stays.
  QCOMPARE(lines->editorAs<QSpinBox>(s("PECENT_NDS"))->value(), 0);
  QCOMPARE(lines->editorAs<QLineEdit>(s("GROUPNAME"))->text(), s("Кладка"));

  // The checks come first, in order; a refused save writes nothing and asks nothing.
  const int before = f.journal().size();
  card.lineEditor(s("DOC_NUM"))->clear();
  QVERIFY(!card.save());
  QCOMPARE(f.dialogs.calls().last().text, s("Не указан номер документа!"));
  card.lineEditor(s("DOC_NUM"))->setText(s("С-1"));
  card.signedBox()->setChecked(true);
  QVERIFY(!card.save());
  QCOMPARE(f.dialogs.calls().last().text, s("Не указана дата подписания документа!"));
  card.signedBox()->setChecked(false);
  // Nothing of the seven changed: no journal entry; the mode "Без изменения" asks nothing.
  QVERIFY(card.save());
  QCOMPARE(f.dialogs.calls().last().text, s("Данные сохранены!"));
  QCOMPARE(f.journal().size(), before);
  card.lineEditor(s("DOC_NUM"))->setText(s("С-2"));
  QVERIFY(card.save());
  QCOMPARE(f.journal().last(), s("Изменение спецификации: Номер с 'С-1' на 'С-2';\n"));
  QCOMPARE(f.value(s("SELECT POD_CHECK FROM DOC_SPECIF WHERE ID = ?"), {f.schedule}).toString(), s("не подписан"));
  QCOMPARE(f.value(s("SELECT EDIT_SUMM_USE FROM DOC_SPECIF WHERE ID = ?"), {f.schedule}).toString(), s("Без изменения"));
  // Grouping is stored with the save and read back.
  card.groupBox()->setChecked(true);
  QVERIFY(card.save());
  QCOMPARE(f.value(s("SELECT GROUP_GOODS FROM DOC_SPECIF WHERE ID = ?"), {f.schedule}).toInt(), 1);
  QVERIFY(card.footer()->text().contains(s("Кладка: 324,00")));
  // Without lines the typed sum stays the goods schedule's sum.
  const qint64 empty = addSpecification(f.session, s("С-пусто"), {}, QDate(2026, 3, 2));
  TEDIT_SPECIF other(f.session);
  QVERIFY(other.open(empty));
  qobject_cast<QDoubleSpinBox*>(other.editor(s("SUMM_SALE_NDS")))->setValue(250);
  QVERIFY(other.save());
  QCOMPARE(f.scheduleMoney(empty, "SUMM_SALE_NDS"), sm("250"));
  QCOMPARE(f.scheduleMoney(empty, "SUMM_DEF"), Money());
  // IS_DOG_DOC: a goods schedule of a contract is read-only, one without a contract is not.
  f.restrict({s("IS_DOG_DOC")});
  TEDIT_SPECIF bound(f.session), free(f.session);
  QVERIFY(bound.open(f.schedule));
  QVERIFY(free.open(empty));
  QVERIFY(bound.readOnly());
  QVERIFY(!free.readOnly());
}

void SpecificationsTest::cardAppliesAContractChangeOnce() {
  SpecFixture f;
  f.line(f.schedule, "Кирпич", "100", "2");  // 200,00
  TEDIT_SPECIF card(f.session);
  QVERIFY(card.open(f.schedule));
  QCOMPARE(card.sumMode(), SumMode::None);
  // "Нет" changes nothing and keeps the mode.
  card.sumModeButton(SumMode::Increase)->setChecked(true);
  f.dialogs.answer(ui::kNo);
  QVERIFY(card.save());
  QCOMPARE(f.contractMoney("Summa"), sm("1 000,00"));
  QCOMPARE(card.sumMode(), SumMode::Increase);
  QVERIFY(!card.contractSumChanged());
  // "Да": applied once; the mode returns to "Без изменения", the applied caption is stored.
  f.dialogs.answer(ui::kYes);
  QVERIFY(card.save());
  QCOMPARE(f.contractMoney("Summa"), sm("1 200,00"));
  QCOMPARE(f.contractMoney("NDS_SUMM") + f.contractMoney("NDS_ALL"), sm("1 200,00"));
  QVERIFY(card.contractSumChanged());
  QCOMPARE(card.sumMode(), SumMode::None);
  QCOMPARE(f.value(s("SELECT EDIT_SUMM_USE FROM DOC_SPECIF WHERE ID = ?"), {f.schedule}).toString(), s("Увеличить"));
  const int asked = f.dialogs.calls().size();
  QVERIFY(card.save());
  QCOMPARE(f.contractMoney("Summa"), sm("1 200,00"));
  QCOMPARE(f.dialogs.calls().size(), asked + 1);  // only "Данные сохранены!"
  // A goods schedule without a contract never asks.
  const qint64 loose = addSpecification(f.session, s("С-9"), {}, QDate(2026, 3, 2));
  TEDIT_SPECIF other(f.session);
  QVERIFY(other.open(loose));
  other.sumModeButton(SumMode::Replace)->setChecked(true);
  QVERIFY(other.save());
  QCOMPARE(f.dialogs.unanswered(), 0);
  QCOMPARE(f.contractMoney("Summa"), sm("1 200,00"));
}

void SpecificationsTest::documentsFromASpecification() {
  using accounting::DocKind;
  SpecFixture f;
  f.db.exec(s("UPDATE DOC_SPECIF SET DOC_NAME = 'Поставка', CLIENT_NAME = 'Заказчик', CLIENT_ID = 5, "
              "ISPOLN_NAME = 'Исполнитель', ISPOLN_ID = 6 WHERE ID = ?"),
            {f.schedule});
  f.line(f.schedule, "Кирпич", "100", "3", "10", 20, 77);
  f.line(f.schedule, "Доставка", "50", "1");
  QList<std::pair<DocKind, qint64>> opened;
  documentCardOpener() = [&](Session&, DocKind k, qint64 id, QWidget*) { opened << std::pair{k, id}; };
  for (DocKind kind : {DocKind::Act, DocKind::Upd, DocKind::InvoiceFacture}) {
    const accounting::DocumentKind& k = accounting::documentKind(kind);
    // The contract's number offered, then the number typed with an apostrophe.
    f.dialogs.answer(ui::kYes);
    f.dialogs.answerInput(true, s("Н-'1"));
    const qint64 id = createDocumentAsked(f.session, kind, f.schedule, 1);
    QVERIFY(id > 0);
    QCOMPARE(opened.last(), (std::pair{kind, id}));
    auto head = [&](const char* column) {
      return f.value(QStringLiteral("SELECT %1 FROM %2 WHERE ID = ?").arg(QLatin1String(column), k.table), {id});
    };
    QCOMPARE(head(k.numberColumn.toUtf8()).toString(), s("Н-1"));
    QCOMPARE(head("DOC_ID").toLongLong(), qint64(1));
    QCOMPARE(head("DOC_NOMER").toString(), s("Д-1"));
    QCOMPARE(head("ISPOL_ID").toLongLong(), qint64(6));
    QCOMPARE(head(k.isAct() ? "CLIENT_ACT" : "CLIENT_SHET").toString(), s("Заказчик"));
    if (k.isAct()) {
      QCOMPARE(head("TYPE_ACT").toInt(), k.typeAct);
      QCOMPARE(head("NAME_ACT").toString(), s("Поставка"));
      QCOMPARE(head("CHECK_ACT").toString(), s("не подписан"));
    }
    QCOMPARE(head("PLAT_YES").toString(), s("Нет"));
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE DOC_ID = ?").arg(k.goodsTable), {id}), 2);
    QCOMPARE(f.value(QStringLiteral("SELECT GOOD_ID FROM %1 WHERE DOC_ID = ? AND GOOD_NAME = 'Кирпич'").arg(k.goodsTable), {id})
                 .toLongLong(),
             qint64(77));
    QCOMPARE(storedMoney(head(k.sumColumn.toUtf8())), sm("374"));
    QCOMPARE(storedMoney(head("NDS_SALE")), sm("54"));
  }
  QCOMPARE(f.value(s("SELECT ACT_ALL FROM Dogovor WHERE \"Код\" = 1")).toString(), s(", Н-1"));
  // No lines: the goods schedule's sum stays the document's; no contract: no question.
  const qint64 bare = addSpecification(f.session, s("С-0"), {}, QDate(2026, 3, 2));
  f.db.exec(s("UPDATE DOC_SPECIF SET SUMM_SALE_NDS = 99 WHERE ID = ?"), {bare});
  f.dialogs.answerInput(true, s("Б-1"));
  const qint64 bill = createDocumentAsked(f.session, DocKind::Bill, bare, 0);
  QCOMPARE(f.dialogs.unanswered(), 0);
  QCOMPARE(storedMoney(f.value(s("SELECT SUMM_ACT FROM ACT WHERE ID = ?"), {bill})), sm("99"));
  // Cancelled: nothing made.
  const int acts = f.count(s("SELECT COUNT(*) FROM ACT"));
  f.dialogs.answerInput(false);
  QCOMPARE(createDocumentAsked(f.session, DocKind::Act, bare, 0), qint64(0));
  QCOMPARE(f.count(s("SELECT COUNT(*) FROM ACT")), acts);
  documentCardOpener() = [](Session&, DocKind, qint64, QWidget*) {};
}

void SpecificationsTest::listVisibilityAndSearch() {
  SpecFixture f;
  f.contract(3, "Уд-3", "Удалённые", "", false);
  f.contract(4, "Закр-4", "Закрытые", "", false);
  f.db.exec(s("UPDATE Dogovor SET PAPK_ID = 40 WHERE \"Код\" = 4"));
  f.db.insert(s("SETPAPK"), {{s("IDPAPK"), 40}, {s("USER_ID"), 1}});
  addSpecification(f.session, s("С-без"), {}, QDate(2026, 3, 10));
  addSpecification(f.session, s("С-уд"), {3}, QDate(2026, 3, 31));
  addSpecification(f.session, s("С-закр"), {4}, QDate(2026, 3, 15));
  addSpecification(f.session, s("С-апр"), {3}, QDate(2026, 4, 1));
  f.restrict();
  QCOMPARE(f.listed({}), (QStringList{s("С-1"), s("С-без")}));
  QCOMPARE(f.listed({3}), (QStringList{s("С-апр"), s("С-уд")}));
  // The search: "Удалённые" within the period, both ends included; never a denied contract.
  QCOMPARE(f.listed({}, PeriodRange{QDate(2026, 3, 1), QDate(2026, 3, 31)}),
           (QStringList{s("С-1"), s("С-без"), s("С-уд")}));
  f.asAdmin();
  QCOMPARE(f.listed({}), (QStringList{s("С-1"), s("С-без"), s("С-закр")}));
  // The window: "Не выбран период!" for an empty end; "Сформировать" lists the period.
  f.restrict();
  SpecificationSetting st;
  st.searchMode = true;
  TLIST_SPECIF list(f.session, st);
  QVERIFY(!list.searchBar()->isHidden());
  ui::setDateOf(list.periodFrom(), QDate(2026, 3, 15));
  ui::setDateOf(list.periodTo(), QDate());
  list.build();
  QCOMPARE(f.dialogs.calls().last().text, s("Не выбран период!"));
  ui::setDateOf(list.periodTo(), QDate(2026, 4, 1));
  list.build();
  QStringList shown;
  for (int r = 0; r < list.list()->rowCount(); ++r) shown << list.list()->value(r, s("DOC_NUM")).toString();
  shown.sort();
  QCOMPARE(shown, (QStringList{s("С-апр"), s("С-уд")}));
}

void SpecificationsTest::copyDeleteAndAttach() {
  SpecFixture f;
  f.db.exec(s("UPDATE DOC_SPECIF SET CLIENT_NAME = 'З', DOC_STATUS = 'Новый', POD_CHECK = 'подписан' WHERE ID = ?"),
            {f.schedule});
  f.line(f.schedule, "Кирпич", "100", "2", "0", 0, 77);
  f.line(f.schedule, "Песок", "10", "1");
  f.db.exec(s("UPDATE SPECIF_GOODS SET GROUPNAME = 'Г' WHERE DOC_ID = ?"), {f.schedule});
  const qint64 copy = copySpecification(f.session, f.schedule, s("К-'1"), QDate(2026, 5, 1));
  auto scheduleText = [&](qint64 id, const char* column) {
    return f.value(QStringLiteral("SELECT %1 FROM DOC_SPECIF WHERE ID = ?").arg(QLatin1String(column)), {id}).toString();
  };
  QCOMPARE(scheduleText(copy, "DOC_NUM"), s("К-1"));
  QCOMPARE(scheduleText(copy, "DOG_ID"), s("1"));
  QCOMPARE(scheduleText(copy, "CLIENT_NAME"), s("З"));
  QCOMPARE(scheduleText(copy, "DOC_STATUS"), QString());  // status and signing are not copied
  QCOMPARE(scheduleText(copy, "POD_CHECK"), QString());
  QCOMPARE(f.scheduleMoney(copy, "SUMM_SALE_NDS"), Money());  // nor the totals
  QCOMPARE(f.count(s("SELECT COUNT(*) FROM SPECIF_GOODS WHERE DOC_ID = ? AND GROUPNAME = 'Г'"), {copy}), 2);
  QCOMPARE(f.count(s("SELECT COUNT(*) FROM SPECIF_GOODS WHERE DOC_ID = ? AND GOOD_ID = 77"), {copy}), 1);
  QCOMPARE(f.journal().last(), s("Добавление спецификации: Добавлен спецификация № 'К-1'"));

  // Deleting takes the lines and the files' rows, nothing of the copy.
  f.db.insert(s("FILES_OTHE"), {{s("IS_FILES"), s("36")}, {s("KOD_OBJ"), QString::number(f.schedule)}, {s("NAME_FILES"), s("a")}});
  const QList<qint64> files = deleteSpecification(f.session, f.schedule);
  QCOMPARE(files.size(), 1);
  QCOMPARE(f.count(s("SELECT COUNT(*) FROM SPECIF_GOODS WHERE DOC_ID = ?"), {f.schedule}), 0);
  QCOMPARE(f.count(s("SELECT COUNT(*) FROM DOC_SPECIF WHERE ID = ?"), {f.schedule}), 0);
  QCOMPARE(f.count(s("SELECT COUNT(*) FROM FILES_OTHE WHERE KOD_OBJ = ?"), {QString::number(f.schedule)}), 0);
  QCOMPARE(f.count(s("SELECT COUNT(*) FROM SPECIF_GOODS WHERE DOC_ID = ?"), {copy}), 2);

  // Attaching: bound by the filters set; refused for one the user may not see or change there.
  const qint64 loose = addSpecification(f.session, s("С-св"), {}, QDate(2026, 5, 2));
  QVERIFY(attachSpecification(f.session, loose, {2, 0, 7}));
  QCOMPARE(scheduleText(loose, "DOG_ID"), s("2"));
  QCOMPARE(scheduleText(loose, "DOG_NUM"), s("Д-2"));
  QCOMPARE(scheduleText(loose, "DOP_SOG_ID"), s("7"));
  f.contract(4, "Закр-4", "Закрытые", "", false);
  f.db.exec(s("UPDATE Dogovor SET PAPK_ID = 40 WHERE \"Код\" = 4"));
  f.db.insert(s("SETPAPK"), {{s("IDPAPK"), 40}, {s("USER_ID"), 1}});
  const qint64 hidden = addSpecification(f.session, s("С-скр"), {4}, QDate(2026, 5, 3));
  f.restrict();
  QVERIFY_THROWS_EXCEPTION(RightError, attachSpecification(f.session, hidden, {2}));
  QCOMPARE(scheduleText(hidden, "DOG_ID"), s("4"));
  f.restrict({s("IS_DOG_DOC")});
  QVERIFY_THROWS_EXCEPTION(RightError, attachSpecification(f.session, copy, {2}));
  QCOMPARE(scheduleText(copy, "DOG_ID"), s("1"));
  QVERIFY(!attachSpecification(f.session, 9999, {2}));
}

void SpecificationsTest::comparisonSumsPerItem() {
  SpecFixture f;
  const qint64 other = addSpecification(f.session, s("С-2"), {1}, QDate(2026, 3, 2));
  // First: item 7 once, a free line "Доставка"; second: item 7 twice, "доставка ", item 8 alone.
  f.line(f.schedule, "Кирпич", "10", "5", "0", 0, 7);
  f.line(f.schedule, "Доставка", "100", "1");
  f.line(other, "Кирпич", "10", "2", "0", 0, 7);
  f.line(other, "Кирпич (партия 2)", "10", "1", "0", 0, 7);
  f.line(other, "доставка ", "80", "1");
  f.line(other, "Цемент", "30", "2", "0", 0, 8);
  const QList<ComparisonRow> rows = compareSpecifications(f.db, f.schedule, other);
  QCOMPARE(rows.size(), 3);
  QCOMPARE(rows[0].goodId, qint64(7));
  QCOMPARE(rows[0].amount1, sm("5"));
  QCOMPARE(rows[0].amount2, sm("3"));
  QCOMPARE(rows[0].amountDiff(), sm("2"));
  QCOMPARE(rows[0].sumDiff(), sm("20"));
  QCOMPARE(rows[1].name2, s("доставка "));
  QCOMPARE(rows[1].sumDiff(), sm("20"));
  QCOMPARE(rows[2].name1, QString());
  QCOMPARE(rows[2].amountDiff(), sm("-2"));
  QCOMPARE(rows[2].sumDiff(), sm("-60"));
  // The same goods schedule on both sides: every difference 0.
  for (const ComparisonRow& r : compareSpecifications(f.db, other, other)) QCOMPARE(r.sumDiff(), Money());
  // The window: the message without sides, the captions with them.
  TCOMPARISON_SPECIF window(f.session, 1);
  window.runCompare();
  QCOMPARE(f.dialogs.calls().last().text, s("Не выбраны спецификации для сравнения!"));
  window.setSides(f.schedule, other);
  window.runCompare();
  QCOMPARE(window.model()->rowCount(), 3);
  QCOMPARE(window.model()->headerData(0, Qt::Horizontal).toString(), s("Наименование (С-1 от 01.03.2026)"));
  QCOMPARE(window.model()->headerData(5, Qt::Horizontal).toString(), s("Сумма (С-2 от 02.03.2026)"));
  window.reset();
  QCOMPARE(window.model()->headerData(0, Qt::Horizontal).toString(), s("Наименование"));
  QCOMPARE(window.model()->rowCount(), 0);
}

void SpecificationsTest::listWatchAndCardTab() {
  SpecFixture f;
  SpecificationSetting st;
  st.filters.contractId = 1;
  int sumShown = 0;
  st.contract = {1, s("Д-1"), {}, [&] { ++sumShown; }};
  TLIST_SPECIF list(f.session, st);
  list.show();
  QCOMPARE(list.list()->rowCount(), 1);
  // Another user's new goods schedule shows on the next tick, the current row kept.
  list.list()->selectKey(f.schedule);
  addSpecification(f.session, s("С-новая"), {1}, QDate(2026, 3, 3));
  list.watchTick();
  QCOMPARE(list.list()->rowCount(), 2);
  QCOMPARE(list.list()->currentKey(), f.schedule);
  QCOMPARE(list.lastMaxId(), maxSpecificationId(f.db));
  // "Добавить новую" in a contract's list: the contract number offered after a yes; the card's
  // confirmed sum change makes the contract card show its stored sum again.
  list.showCard = [&](TEDIT_SPECIF& card) {
    qobject_cast<QDoubleSpinBox*>(card.editor(s("SUMM_SALE_NDS")))->setValue(50);
    card.sumModeButton(SumMode::Replace)->setChecked(true);
    f.dialogs.answer(ui::kYes);
    QVERIFY(card.save());
  };
  f.dialogs.answer(ui::kYes);
  f.dialogs.answerInput(true);
  const qint64 id = list.addNew();
  QVERIFY(id > 0);
  QCOMPARE(f.value(s("SELECT DOC_NUM FROM DOC_SPECIF WHERE ID = ?"), {id}).toString(), s("Д-1"));
  QCOMPARE(f.value(s("SELECT DOG_ID FROM DOC_SPECIF WHERE ID = ?"), {id}).toLongLong(), qint64(1));
  QCOMPARE(f.contractMoney("Summa"), sm("50"));
  QCOMPARE(sumShown, 1);
  QCOMPARE(list.list()->currentKey(), id);
  // An empty number is told and asked again (the contract question too).
  f.dialogs.answer(ui::kNo);
  f.dialogs.answerInput(true, s("''"));
  f.dialogs.answer(ui::kNo);
  f.dialogs.answerInput(false);
  QCOMPARE(list.addNew(), qint64(0));
  bool told = false;
  for (const auto& c : f.dialogs.calls()) told = told || c.text == s("Для продолжения необходимо указать номер спецификации.");
  QVERIFY(told);
  QCOMPARE(f.dialogs.unanswered(), 0);
  // The contract card's tab and the picker are registered.
  registerSpecificationWindows();
  QVERIFY(contracts::cardTab(s("tabSPECF")));
  QCOMPARE(contracts::cardTab(s("tabSPECF"))->count(f.db, {1, s("Д-1")}), 3);
  QVERIFY(pickerRegistered(s("specification")));
}

void SpecificationsTest::windowsFitASmallScreen() {
  SpecFixture f;
  f.line(f.schedule, "Кирпич", "100", "2");
  TEDIT_SPECIF card(f.session);
  QVERIFY(card.open(f.schedule));
  SpecificationSetting search;
  search.searchMode = true;
  TLIST_SPECIF list(f.session, {}), searching(f.session, search);
  TCOMPARISON_SPECIF compare(f.session, 0);
  for (QWidget* w : std::initializer_list<QWidget*>{&card, &list, &searching, &compare})
    QVERIFY2(kvtest::tooLargeFor(w, QSize(1024, 740)).isEmpty(), qPrintable(w->objectName() + QLatin1Char(' ') + kvtest::tooLargeFor(w, QSize(1024, 740)).join(QLatin1Char(';'))));
}

void SpecificationsTest::importAddsLinesWithOneTotal() {
  SpecFixture f;
  f.line(f.schedule, "Было", "10", "1");
  ImportTable t;
  t.headers = {s("Код"), s("Наименование"), s("Цена"), s("Кол-во")};
  t.rows = {{s("K1"), s("Кирпич"), s("100"), s("3")}, {s("K2"), s("Песок"), s("2,5"), s("")}};
  const SpecificationLines lines = specificationImportLines(f.schedule);
  const GoodsImportResult r = importGoods(f.db, t, ImportMapping{0, 1, 2, 3}, {0, &lines});
  QCOMPARE(r.lines, 2);
  QCOMPARE(f.count(s("SELECT COUNT(*) FROM SPECIF_GOODS WHERE DOC_ID = ?"), {f.schedule}), 3);
  QCOMPARE(f.money(s("SELECT SUMM_SALE_NDS FROM SPECIF_GOODS WHERE DOC_ID = ? AND GOOD_NAME = 'Кирпич'"), {f.schedule}), sm("300"));
  QVERIFY(f.value(s("SELECT GOOD_ID FROM SPECIF_GOODS WHERE DOC_ID = ? AND GOOD_NAME = 'Кирпич'"), {f.schedule}).toLongLong() > 0);
  QCOMPARE(f.scheduleMoney(f.schedule, "SUMM_SALE_NDS"), sm("310"));
}

KV_TEST(SpecificationsTest)
#include "test_specifications.moc"
