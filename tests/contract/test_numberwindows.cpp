#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>

#include "contract/contracttypes.h"
#include "contract/numbers.h"
#include "contract/ui/contracttypeswindow.h"
#include "contract/ui/numberdialogs.h"
#include "core/dialogs.h"
#include "core/ui/screenfit.h"
#include "core/shell/shellservices.h"
#include "core/ui/shapes/listform.h"
#include "sessionfixture.h"
#include "testregistry.h"

using namespace kv;
using namespace kv::contract;

namespace {

// Acts on each showing of a modal window of type W in turn, one action a showing; every action
// closes the window it gets.
template <typename W>
class ModalScript {
 public:
  explicit ModalScript(std::deque<std::function<void(W*)>> steps) : steps_(std::move(steps)) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* w = qobject_cast<W*>(QApplication::activeModalWidget());
      if (!w || steps_.empty()) return;
      auto step = std::move(steps_.front());
      steps_.pop_front();
      step(w);
    });
    timer_.start();
  }
  bool done() const { return steps_.empty(); }

 private:
  std::deque<std::function<void(W*)>> steps_;
  QTimer timer_;
};

void press(QWidget* w, const char* name) {
  auto* b = w->findChild<QPushButton*>(QString::fromLatin1(name));
  QVERIFY2(b, name);
  b->click();
}

// A click on the grid's current row, as the user makes it.
void clickCurrentRow(ui::ListForm* list) {
  QTableView* g = list->grid();
  QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(g->currentIndex()).center());
}

// A type "Подряд" (КР-, counter 16, 5 digits, /П-, with the year) and the contract "КР-1".
struct TypesDb : kvtest::SessionDb {
  qint64 type = 0;
  TypesDb() {
    type = db.insert(QStringLiteral("TYPE_DOG"), {{"TYPE_NAME", "Подряд"}, {"NOMER_SH", "КР-"}, {"NOMER_PP", 16},
                                                  {"NOMER_RAZAD", 5}, {"PNOMER_SH", "/П-"}, {"N_GOD", 1}});
    db.insert(QStringLiteral("Dogovor"), {{"Noner_doc", "КР-1"}});
  }
  int counter() const { return value(QStringLiteral("SELECT NOMER_PP FROM TYPE_DOG WHERE KOD = ?"), {type}).toInt(); }
};

QString expectedNumber(int counter) {
  return QStringLiteral("КР-%1/П-%2").arg(counter, 5, 10, QLatin1Char('0')).arg(QDate::currentDate().year());
}

}  // namespace

class TestNumberWindows : public QObject {
  Q_OBJECT
 private slots:
  // The settings window shows the stored flags and writes them back only with "Сохранить".
  void repeatSettings() {
    kvtest::SessionDb f;
    RepeatFlags stored;
    stored.refused[2] = true;
    writeRepeatFlags(f.db, stored);
    // The settings tab's button runs the registered command, which shows this window.
    registerContractNumbers();
    bool shown = false;
    ModalScript<TSettingNumber> fromTab({[&](TSettingNumber* d) {
      shown = d->box(3)->isChecked();
      press(d, "btnCancel");
    }});
    QVERIFY(shell::runShellCommand(shell::ShellCommand::NumberRepeat, f.session, nullptr));
    QVERIFY(shown);
    TSettingNumber dlg(f.session);
    dlg.show();
    QVERIFY(!dlg.box(1)->isChecked() && dlg.box(3)->isChecked());
    QCOMPARE(dlg.box(1)->text(), QStringLiteral("Запретить повторение номера договора "));
    dlg.box(1)->setChecked(true);
    dlg.box(3)->setChecked(false);
    press(&dlg, "btnCancel");
    QVERIFY(readRepeatFlags(f.db).forKind(3));
    dlg.show();
    dlg.box(1)->setChecked(true);
    dlg.box(3)->setChecked(false);
    press(&dlg, "btnSave");
    const RepeatFlags now = readRepeatFlags(f.db);
    QVERIFY(now.forKind(1) && !now.forKind(3));
    QVERIFY(!dlg.isVisible());
  }

  // The callers' protocol: an empty number and a number in use are refused with their messages and
  // the dialog comes back with what the user typed; cancelling gives nothing.
  void askingForNumber() {
    TypesDb f;
    RepeatFlags flags;
    flags.refused[0] = true;
    writeRepeatFlags(f.db, flags);
    QStringList seen;
    ModalScript<TNomerForm> script({
        [](TNomerForm* d) { press(d, "btnContinue"); },
        [&](TNomerForm* d) {
          seen << d->numberEdit()->text();
          d->setType(QStringLiteral("Подряд"), QStringLiteral("КР-"));
          d->numberEdit()->setText(QStringLiteral("КР-1"));
          press(d, "btnContinue");
        },
        [&](TNomerForm* d) {
          seen << d->numberEdit()->text() << d->typeEdit()->text();
          d->numberEdit()->setText(QStringLiteral("КР-2"));
          press(d, "btnContinue");
        },
    });
    const auto got = askContractNumber(f.session);
    QVERIFY(script.done());
    QVERIFY(got);
    QCOMPARE(got->number, QStringLiteral("КР-2"));
    QCOMPARE(got->typeName, QStringLiteral("Подряд"));
    QCOMPARE(seen, (QStringList{QString(), QStringLiteral("КР-1"), QStringLiteral("Подряд")}));
    QCOMPARE(f.dialogs.calls().size(), 2);
    QCOMPARE(f.dialogs.calls().at(0).text, kNumberRequiredMessage);
    QCOMPARE(f.dialogs.calls().at(1).text, newContractNumberTakenMessage(QStringLiteral("КР-1")));

    ModalScript<TNomerForm> cancel({[](TNomerForm* d) {
      d->numberEdit()->setText(QStringLiteral("КР-3"));
      press(d, "btnCancel");
    }});
    QVERIFY(!askContractNumber(f.session));

    // Without the contract rule (internal documents) a number in use is taken as it is.
    ModalScript<TNomerForm> document({[](TNomerForm* d) {
      d->numberEdit()->setText(QStringLiteral("КР-1"));
      press(d, "btnContinue");
    }});
    const auto doc = askContractNumber(f.session, nullptr, NumberAskOptions{false});
    QVERIFY(doc && doc->number == QStringLiteral("КР-1"));
  }

  // At the user's size 12 the dialog made at another size shows its whole hint.
  void hintIsWholeAtTheUsersSize() {
    TypesDb f;
    ui::keepWindowsOnScreen();  // as the program runs
    // The other tests of this program keep their own sizes on the small offscreen screen.
    const auto stopFitting = qScopeGuard([] { delete qApp->findChild<QObject*>(QStringLiteral("kvScreenFit")); });
    TNomerForm form(f.session, true);
    ui::setUiFontSize(12);
    bool whole = false;
    ModalScript<TNomerForm> script({[&](TNomerForm* d) {
      auto* hint = d->findChild<QLabel*>(QStringLiteral("labelHint"));
      whole = hint && hint->font().pointSize() == 12 && hint->height() >= hint->heightForWidth(hint->width());
      press(d, "btnCancel");
    }});
    form.run(QString(), QString(), QString());
    ui::setUiFontSize(0);
    QVERIFY(script.done());
    QVERIFY(whole);
  }

  // "Случайный номер" builds on the chosen type's prefix and never takes a number in use where
  // repeats are refused; apostrophes are not taken by the editors.
  void randomAndApostrophe() {
    TypesDb f;
    TNomerForm dlg(f.session, true);
    dlg.show();
    dlg.randomNumber();
    QVERIFY2(QRegularExpression(QStringLiteral("^(0|[1-9][0-9]{0,4})$")).match(dlg.numberEdit()->text()).hasMatch(),
             qPrintable(dlg.numberEdit()->text()));
    dlg.setType(QStringLiteral("Подряд"), QStringLiteral("КР-"));
    QCOMPARE(dlg.typeEdit()->toolTip(), QStringLiteral("КР-"));
    dlg.randomNumber();
    QVERIFY(dlg.numberEdit()->text().startsWith(QStringLiteral("КР-")));
    dlg.numberEdit()->clear();
    QTest::keyClicks(dlg.numberEdit(), QStringLiteral("1'2"));
    QCOMPARE(dlg.numberEdit()->text(), QStringLiteral("12"));
  }

  // "Выбрать" of the number dialog: the types window shows the type's next number in it, taken
  // only with "Продолжить", so a cancelled dialog uses up no number; "Выбрать без автонумерации"
  // sets only the type.
  void typeAsNumberSource() {
    TypesDb f;
    auto chooseType = [&](const char* button) {
      return [&f, button](TTypeDogForm* w) {
        QVERIFY(w->list()->selectKey(f.type));
        press(w, button);
      };
    };
    ModalScript<TTypeDogForm> script({chooseType("btnChoose"), chooseType("btnChooseNoNumber"), chooseType("btnChoose"),
                                      chooseType("btnChoose")});
    {
      TNomerForm dlg(f.session, true);
      dlg.show();
      dlg.pickType();
      QCOMPARE(dlg.numberEdit()->text(), expectedNumber(17));
      QCOMPARE(dlg.typeEdit()->text(), QStringLiteral("Подряд"));
      QCOMPARE(dlg.typePrefix(), QStringLiteral("КР-"));
      QCOMPARE(f.counter(), 16);
      dlg.numberEdit()->setText(QStringLiteral("свой"));
      dlg.pickType();
      QCOMPARE(dlg.numberEdit()->text(), QStringLiteral("свой"));
      // A number typed over the preview is the user's own: no counter moves.
      dlg.proceed();
      QCOMPARE(dlg.confirmed, 1);
      QCOMPARE(f.counter(), 16);
    }
    {
      TNomerForm dlg(f.session, true);
      dlg.show();
      dlg.pickType();
      press(&dlg, "btnCancel");
      QCOMPARE(f.counter(), 16);
    }
    TNomerForm dlg(f.session, true);
    dlg.show();
    dlg.pickType();
    nextContractTypeNumber(f.db, {}, f.type);  // another user takes 17 meanwhile
    press(&dlg, "btnContinue");
    QVERIFY(script.done());
    QCOMPARE(dlg.confirmed, 1);
    QCOMPARE(dlg.numberEdit()->text(), expectedNumber(18));
    QCOMPARE(f.counter(), 18);
  }

  // A counterparty's prefix stands in for the template's for one numbering; as a plain picker the
  // window numbers nothing.
  void counterpartyPrefixAndPicker() {
    TypesDb f;
    TTypeDogForm w(f.session, true);
    w.show();
    QVERIFY(w.list()->selectKey(f.type));
    w.setCounterparty(5, QStringLiteral("ООО Ромашка"), QStringLiteral("РОМ-"));
    w.choose(true);
    QVERIFY(w.choice() && w.choice()->number && w.choice()->issue);
    QVERIFY(w.choice()->number->startsWith(QStringLiteral("РОМ-00017")));
    QCOMPARE(issueNumber(f.db, *w.choice()->issue), *w.choice()->number);
    QVERIFY(w.counterpartyEdit()->text().isEmpty());
    w.show();
    QVERIFY(!w.choice());
    QVERIFY(w.list()->selectKey(f.type));
    w.choose(true);
    QCOMPARE(*w.choice()->number, expectedNumber(18));
    QCOMPARE(issueNumber(f.db, *w.choice()->issue), expectedNumber(18));

    TTypeDogForm picker(f.session, false);
    picker.show();
    QVERIFY(picker.list()->selectKey(f.type));
    picker.choose(true);
    QCOMPARE(picker.pickedTypeName(), QStringLiteral("Подряд"));
    QVERIFY(!picker.choice()->number);
    QCOMPARE(f.counter(), 18);
  }

  // "Заменить" writes what the editors hold when it is pressed, the counter typed but not yet
  // committed included, and does not take back numbers issued meanwhile by someone else.
  void replaceReadsTheEditors() {
    TypesDb f;
    TTypeDogForm w(f.session, false);
    w.show();
    QVERIFY(w.list()->selectKey(f.type));
    clickCurrentRow(w.list());
    QCOMPARE(w.nameEdit()->text(), QStringLiteral("Подряд"));
    QCOMPARE(w.counterEdit()->value(), 16);
    nextContractTypeNumber(f.db, {}, f.type);  // another user issues 17
    w.nameEdit()->setText(QStringLiteral("Подряд строительный"));
    w.replaceType();
    QCOMPARE(f.counter(), 17);
    QCOMPARE(readContractType(f.db, f.type)->name, QStringLiteral("Подряд строительный"));
    QVERIFY(w.nameEdit()->text().isEmpty());

    clickCurrentRow(w.list());
    QCOMPARE(w.counterEdit()->value(), 17);
    auto* spinText = w.counterEdit()->findChild<QLineEdit*>();
    spinText->selectAll();
    QTest::keyClicks(spinText, QStringLiteral("40"));
    w.replaceType();
    QCOMPARE(f.counter(), 40);
  }

  // Add and delete through the window; a category binding numbers from the category's counter.
  void addDeleteAndCategory() {
    TypesDb f;
    const qint64 cat = f.db.insert(QStringLiteral("KAT_DOG"), {{"KAT_NAME", "Строительство"}, {"NOMER_PP", 3}});
    TTypeDogForm w(f.session, true);
    w.show();
    w.byCategoryBox()->setChecked(true);
    w.nameEdit()->setText(QStringLiteral("Субподряд"));
    w.addType();
    QCOMPARE(f.dialogs.calls().last().text, kNoCategoryMessage);
    w.setCategory(cat, QStringLiteral("Строительство"));
    // A category without numbering by it is not kept, and the window says so while it is chosen.
    QVERIFY(w.categoryNote()->isHidden());
    w.byCategoryBox()->setChecked(false);
    QVERIFY(!w.categoryNote()->isHidden());
    w.byCategoryBox()->setChecked(true);
    QVERIFY(w.categoryNote()->isHidden());
    w.addType();
    const qint64 sub = f.value(QStringLiteral("SELECT KOD FROM TYPE_DOG WHERE TYPE_NAME = 'Субподряд'")).toLongLong();
    QVERIFY(sub > 0);
    QVERIFY(w.list()->selectKey(sub));
    clickCurrentRow(w.list());
    QVERIFY(w.byCategoryBox()->isChecked());
    QCOMPARE(w.categoryEdit()->text(), QStringLiteral("Строительство"));
    w.choose(true);
    QCOMPARE(*w.choice()->number, QStringLiteral("4"));
    QCOMPARE(f.value(QStringLiteral("SELECT NOMER_PP FROM KAT_DOG WHERE ID = ?"), {cat}).toInt(), 3);
    QCOMPARE(issueNumber(f.db, *w.choice()->issue), QStringLiteral("4"));
    QCOMPARE(f.value(QStringLiteral("SELECT NOMER_PP FROM KAT_DOG WHERE ID = ?"), {cat}).toInt(), 4);
    QCOMPARE(f.counter(), 16);

    w.show();
    QVERIFY(w.list()->selectKey(sub));
    f.dialogs.answer(ui::kYes);
    w.deleteType();
    QVERIFY(!contractTypeExists(f.db, QStringLiteral("Субподряд")));
  }

  // A user without the numbering right picks and numbers but edits no type.
  void numberingRight() {
    TypesDb f;
    f.restrict({kNumberingBan});
    TTypeDogForm w(f.session, true);
    w.show();
    for (QWidget* c : std::initializer_list<QWidget*>{w.addButton(), w.replaceButton(), w.deleteButton(), w.nameEdit(),
                                                      w.counterEdit(), w.byCategoryBox()})
      QVERIFY(!c->isEnabled());
    QVERIFY(w.list()->selectKey(f.type));
    w.choose(true);
    QCOMPARE(*w.choice()->number, expectedNumber(17));
  }

  void categoriesWindow() {
    kvtest::SessionDb f;
    TKatDogForm w(f.session);
    w.show();
    w.choose();
    QCOMPARE(w.pickedCategoryId, 0);
    w.nameEdit()->setText(QStringLiteral("Услуги"));
    w.addCategory();
    const qint64 id = f.value(QStringLiteral("SELECT ID FROM KAT_DOG")).toLongLong();
    QVERIFY(w.list()->selectKey(id));
    w.choose();
    QCOMPARE(w.pickedCategoryId, id);
    QCOMPARE(w.pickedCategoryName, QStringLiteral("Услуги"));
  }
};

KV_TEST(TestNumberWindows)
#include "test_numberwindows.moc"
