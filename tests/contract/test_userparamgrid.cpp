#include <QApplication>
#include <QDateEdit>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QPushButton>
#include <QTreeWidget>

#include "contract/ui/userparamgrid.h"
#include "core/db/database.h"
#include "core/ui/shapes/dateedit.h"
#include "core/ui/shapes/listform.h"
#include "counterparties/ui/directorywindows.h"
#include "sessionfixture.h"
#include "modal.h"
#include "testregistry.h"

using namespace kv;
using namespace kv::contract;

namespace {

struct GridDb : kvtest::SessionDb {
  qint64 contract = 0, text = 0, num = 0, date = 0, spr = 0, calc = 0;
  GridDb() {
    contract = db.insert(QStringLiteral("Dogovor"), {{QStringLiteral("Noner_doc"), QStringLiteral("Д-1")}});
    text = param("Примечание", "TEXT", 1);
    num = param("Ставка", "FLOAT", 2, {{QStringLiteral("DEF_VALUE"), 20.0}});
    date = param("Дата акта", "DATE", 3);
    spr = param("Объект", "SPR", 4, {{QStringLiteral("selectSPR"), QStringLiteral("Тип объекта")}});
    calc = param("Итог", "CALC", 5, {{QStringLiteral("IS_CALC"), 1}, {QStringLiteral("FORMULA"), QStringLiteral("summa")}});
    setValue(text, QStringLiteral("было"));
    setValue(date, QStringLiteral("не дата"));
    setValue(calc, QStringLiteral("1234.5"));
  }
  qint64 param(const char* name, const char* type, int pos, const QVariantMap& more = {}) const {
    QVariantMap v{{QStringLiteral("Name"), QString::fromUtf8(name)}, {QStringLiteral("TypeParam"), QString::fromUtf8(type)},
                  {QStringLiteral("POS"), pos}};
    for (auto it = more.begin(); it != more.end(); ++it) v.insert(it.key(), it.value());
    return db.insert(QStringLiteral("DopParam"), v);
  }
  void setValue(qint64 paramId, const QString& value) const {
    db.insert(QStringLiteral("DopParamVal"), {{QStringLiteral("dopparam_id"), paramId},
                                              {QStringLiteral("DOG_ID"), contract},
                                              {QStringLiteral("dopparam_val"), value}});
  }
};

template <class W>
QWidget* editorOf(const UserParamGrid& g, qint64 id) {
  return qobject_cast<W*>(g.findChild<QWidget*>(QStringLiteral("param_%1").arg(id)));
}

QLineEdit* line(const UserParamGrid& g, qint64 id) {
  return g.findChild<QLineEdit*>(QStringLiteral("param_%1").arg(id));
}

QString valueOf(const QList<UserParamRow>& rows, qint64 id) {
  for (const UserParamRow& r : rows)
    if (r.paramId == id) return r.value;
  return QStringLiteral("<no row>");
}

using kvtest::onModal;

}  // namespace

class TestUserParamGrid : public QObject {
  Q_OBJECT
 private slots:
  // One category row and a row per definition in POS order, each with its type's editor;
  // untouched, the rows hand back exactly what was read.
  void showsTheRows() {
    GridDb f;
    UserParamGrid g;
    g.load(f.session, f.contract);
    g.show();
    QTreeWidgetItem* category = g.tree()->topLevelItem(0);
    QCOMPARE(g.tree()->topLevelItemCount(), 1);
    QCOMPARE(category->text(0), QStringLiteral("Пользовательские параметры"));
    QStringList captions;
    for (int i = 0; i < category->childCount(); ++i) captions << category->child(i)->text(0);
    QCOMPARE(captions, (QStringList{QStringLiteral("Примечание"), QStringLiteral("Ставка"), QStringLiteral("Дата акта"),
                                    QStringLiteral("Объект"), QStringLiteral("Итог")}));
    QCOMPARE(line(g, f.text)->text(), QStringLiteral("было"));
    QCOMPARE(line(g, f.num)->text(), QStringLiteral("20,00"));  // the default
    QVERIFY(editorOf<QDateEdit>(g, f.date));
    QVERIFY(!ui::dateOf(static_cast<QDateEdit*>(editorOf<QDateEdit>(g, f.date))).isValid());
    auto* pick = g.findChild<QPushButton*>(QStringLiteral("param_%1_pick").arg(f.spr));
    QVERIFY(pick);
    QCOMPARE(pick->toolTip(), QStringLiteral("Тип объекта"));
    QLineEdit* calc = line(g, f.calc);
    QCOMPARE(calc->text(), QStringLiteral("1 234,50"));
    QVERIFY(calc->isReadOnly());
    QCOMPARE(calc->grab().toImage().pixelColor(calc->width() / 2, 3), UserParamGrid::calcColour());

    QVERIFY(!g.isModified());
    const QList<UserParamRow> rows = g.rows();
    QCOMPARE(valueOf(rows, f.date), QStringLiteral("не дата"));  // not emptied by the date editor
    QCOMPARE(valueOf(rows, f.num), QStringLiteral("20"));
    QCOMPARE(valueOf(rows, f.calc), QStringLiteral("1234.5"));

    // A card the user may not save: nothing editable.
    g.setEditable(false);
    QVERIFY(line(g, f.text)->isReadOnly());
    QVERIFY(!pick->isEnabled());
  }

  // Typed values come back with their changes; a number retyped to the same value is no change.
  void editing() {
    GridDb f;
    UserParamGrid g;
    g.load(f.session, f.contract);
    g.show();
    QSignalSpy edited(&g, &UserParamGrid::edited);
    QLineEdit* num = line(g, f.num);
    num->selectAll();
    QTest::keyClicks(num, QStringLiteral("20,0"));
    QVERIFY(!g.isModified());
    QTest::keyClicks(num, QStringLiteral("5"));
    QVERIFY(g.isModified());
    QLineEdit* text = line(g, f.text);
    text->selectAll();
    QTest::keyClick(text, Qt::Key_Delete);
    QVERIFY(edited.count() > 0);
    auto* date = static_cast<QDateEdit*>(editorOf<QDateEdit>(g, f.date));
    ui::setDateOf(date, QDate(2026, 3, 4));

    const QList<UserParamRow> rows = g.rows();
    QCOMPARE(valueOf(rows, f.num), QStringLiteral("20,05"));
    QCOMPARE(valueOf(rows, f.text), QString());
    QCOMPARE(valueOf(rows, f.date), QStringLiteral("04.03.2026"));
    storeUserParams(f.db, f.contract, rows);
    const auto stored = [&](qint64 id) {
      return f.value(QStringLiteral("SELECT dopparam_val FROM DopParamVal WHERE DOG_ID = ? AND dopparam_id = ?"),
                     {f.contract, id});
    };
    QCOMPARE(stored(f.num).toString(), QStringLiteral("20,05"));
    QVERIFY(!stored(f.text).isValid());
    QCOMPARE(stored(f.date).toString(), QStringLiteral("04.03.2026"));
    QCOMPARE(stored(f.calc).toString(), QStringLiteral("1234.5"));
  }

  // The directory button puts the picked value in; a cancelled pick leaves the value.
  void directoryPick() {
    GridDb f;
    const qint64 store = f.db.insert(QStringLiteral("SPR"), {{QStringLiteral("SPR_TYPE"), QStringLiteral("Тип объекта")},
                                                             {QStringLiteral("SPR_VALUE"), QStringLiteral("Склад")}});
    UserParamGrid g;
    g.load(f.session, f.contract);
    g.show();
    auto* pick = g.findChild<QPushButton*>(QStringLiteral("param_%1_pick").arg(f.spr));
    onModal([store](QWidget* w) {
      auto* d = qobject_cast<counterparties::DirectoryValuesDialog*>(w);
      QVERIFY(d);
      d->list()->selectKey(store);
      d->choose();
    });
    pick->click();
    QCOMPARE(line(g, f.spr)->text(), QStringLiteral("Склад"));
    QVERIFY(g.isModified());
    onModal([](QWidget*) {});
    pick->click();
    QCOMPARE(line(g, f.spr)->text(), QStringLiteral("Склад"));
  }

  // After the definitions change, the rows that stay keep what was typed; a new definition
  // shows without its default, and a deleted one is gone.
  void rebuildKeepsTyping() {
    GridDb f;
    UserParamGrid g;
    g.load(f.session, f.contract);
    g.show();
    line(g, f.text)->selectAll();
    QTest::keyClicks(line(g, f.text), QStringLiteral("typed 7"));
    const qint64 added = f.param("Новый", "FLOAT", 0, {{QStringLiteral("DEF_VALUE"), 5.0}});
    f.db.exec(QStringLiteral("DELETE FROM DopParam WHERE ID = ?"), {f.spr});
    g.rebuild();
    QCOMPARE(g.tree()->topLevelItem(0)->child(0)->text(0), QStringLiteral("Новый"));
    QCOMPARE(line(g, added)->text(), QString());
    QVERIFY(!g.findChild<QWidget*>(QStringLiteral("param_%1").arg(f.spr)));
    QCOMPARE(line(g, f.text)->text(), QStringLiteral("typed 7"));
    QCOMPARE(line(g, f.num)->text(), QStringLiteral("20,00"));
    const QList<UserParamRow> rows = g.rows();
    QCOMPARE(valueOf(rows, f.text), QStringLiteral("typed 7"));
    QCOMPARE(valueOf(rows, added), QString());
    QVERIFY(g.isModified());
  }
};

KV_TEST(TestUserParamGrid)
#include "test_userparamgrid.moc"
