/*
 * Installs the Russian translation of Qt's own texts and reads the captions that a button box and
 * a message box then give their buttons. The widgets are built after the installation, so their
 * texts are looked up with the translator in place. The captions are copied out and the translator
 * is removed before they are compared, since a failed QCOMPARE returns at once and would leave it
 * installed for later tests.
 */
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTranslator>

#include "core/util/qttranslation.h"
#include "testregistry.h"

// Qt's own texts come in Russian once the programs' start-up line has run.
class QtTranslationTest : public QObject {
  Q_OBJECT
 private slots:
  void standardButtonsSpeakRussian();
  void detailButtonSaysPodrobnee();
};

void QtTranslationTest::standardButtonsSpeakRussian() {
  QTranslator* t = kv::installQtTranslation();
  QVERIFY2(t, "qtbase_ru.qm is missing from Qt's translations folder (package qt6-translations-l10n)");
  QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Save);
  QString cancel = box.button(QDialogButtonBox::Cancel)->text();
  QString save = box.button(QDialogButtonBox::Save)->text();
  // Taken off again so the other tests keep Qt's texts as they were.
  QCoreApplication::removeTranslator(t);
  delete t;
  // An ampersand in a caption marks its shortcut letter and is no part of the word.
  QCOMPARE(cancel.remove(u'&'), QStringLiteral("Отмена"));
  QCOMPARE(save.remove(u'&'), QStringLiteral("Сохранить"));
}

void QtTranslationTest::detailButtonSaysPodrobnee() {
  QTranslator* t = kv::installQtTranslation();
  QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Заголовок"), QStringLiteral("Текст"));
  // A detailed text makes the message box add the button that unfolds it.
  box.setDetailedText(QStringLiteral("no such table: X [SELECT ...]"));
  QStringList texts;
  for (const QPushButton* b : box.findChildren<QPushButton*>()) texts << b->text();
  if (t) {
    QCoreApplication::removeTranslator(t);
    delete t;
  }
  QVERIFY2(texts.contains(QStringLiteral("Подробнее")), qPrintable(texts.join(u'|')));
}

KV_TEST(QtTranslationTest)
#include "test_qttranslation.moc"
