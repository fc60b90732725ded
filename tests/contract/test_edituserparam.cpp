/*
 * Drives the dialog that edits one user parameter, finding its widgets by object name and clicking
 * its buttons directly, without a modal loop. A table runs four types through the same path: the
 * stored value goes in, the editor shows it, new text is typed, and saving must give back the
 * stored form. The second test covers the outcomes that must leave no value: cancelling, closing,
 * unreadable input and a calculated type.
 */
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "contract/ui/edituserparam.h"
#include "core/ui/shapes/dateedit.h"
#include "sessionfixture.h"
#include "testregistry.h"

using kv::contract::TEditUserParam;
using kv::contract::UserParamRow;

class EditUserParamTest : public QObject {
  Q_OBJECT
 private slots:
  void types_data();
  void types();
  void cancelAndClose();
};

void EditUserParamTest::types_data() {
  QTest::addColumn<QString>("type");
  QTest::addColumn<QString>("value");
  QTest::addColumn<QString>("editor");
  QTest::addColumn<QString>("shown");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("stored");
  QTest::newRow("text") << "TEXT" << "Склад" << "editText" << "Склад" << "Склад 2" << "Склад 2";
  // The stored form, not the shown text.
  QTest::newRow("float") << "FLOAT" << "1234,5" << "editFloat" << "1 234,50" << "2 500,75" << "2500,75";
  // The typed column is empty because the test does not edit the date; saving must return it
  // unchanged.
  QTest::newRow("date") << "DATE" << "05.03.2024" << "editDate" << "05.03.2024" << "" << "05.03.2024";
  QTest::newRow("directory") << "SPR" << "Москва" << "editSpr" << "Москва" << "Тула" << "Тула";
}

void EditUserParamTest::types() {
  QFETCH(QString, type);
  QFETCH(QString, value);
  QFETCH(QString, editor);
  QFETCH(QString, shown);
  QFETCH(QString, typed);
  QFETCH(QString, stored);
  kvtest::SessionDb f;
  UserParamRow row;
  row.name = "Параметр";
  row.type = type;
  row.value = value;
  row.directoryKind = "Города";
  TEditUserParam dlg(f.session, row);
  // Only the type's own editor, holding the value given.
  for (const char* name : {"editText", "editFloat", "editDate", "editSpr"})
    QCOMPARE(dlg.findChild<QWidget*>(name) != nullptr, editor == name);
  QCOMPARE(dlg.findChild<QPushButton*>("btnChoose") != nullptr, type == "SPR");
  // Looked up as a QDateEdit, the three line editors give null and take the other branch. The
  // fixed date matches the table's 05.03.2024.
  if (auto* d = dlg.findChild<QDateEdit*>(editor)) {
    QCOMPARE(kv::ui::dateOf(d), QDate(2024, 3, 5));
  } else {
    auto* line = dlg.findChild<QLineEdit*>(editor);
    QCOMPARE(line->text(), shown);
    line->setText(typed);
  }
  // click() runs directly connected slots before it returns, so the result and value can be read
  // at once.
  dlg.findChild<QPushButton*>("btnSave")->click();
  QCOMPARE(dlg.result(), int(QDialog::Accepted));
  QCOMPARE(dlg.value(), std::optional<QString>(stored));
}

void EditUserParamTest::cancelAndClose() {
  kvtest::SessionDb f;
  UserParamRow row;
  row.name = "Сумма";
  row.type = "FLOAT";
  row.value = "10";
  {
    TEditUserParam dlg(f.session, row);
    dlg.findChild<QLineEdit*>("editFloat")->setText("20");
    dlg.findChild<QPushButton*>("btnCancel")->click();
    QVERIFY(!dlg.value());
  }
  {
    TEditUserParam dlg(f.session, row);
    // Shown first so that close() acts on a visible window.
    dlg.show();
    dlg.findChild<QLineEdit*>("editFloat")->setText("30");
    dlg.close();
    QVERIFY(!dlg.value());
  }
  {
    // Not a number: said, and the dialog stays.
    TEditUserParam dlg(f.session, row);
    dlg.findChild<QLineEdit*>("editFloat")->setText("много");
    dlg.findChild<QPushButton*>("btnSave")->click();
    QVERIFY(!dlg.value());
    QVERIFY(f.dialogs.calls().last().text.contains("должно быть числом"));
  }
  // A calculated parameter is not opened.
  row.type = "CALC";
  // The row still holds the valid value 10, so the empty result comes from the type alone.
  QVERIFY(!TEditUserParam::edit(f.session, row));
}

KV_TEST(EditUserParamTest)
#include "test_edituserparam.moc"
