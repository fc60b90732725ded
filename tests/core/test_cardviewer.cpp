#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QUrl>

#include "core/dialogs.h"
#include "core/files/fileopening.h"
#include "core/files/tempcopies.h"
#include "core/html/htmlreport.h"
#include "core/session.h"
#include "core/ui/cardviewer.h"
#include "screenroom.h"
#include "testregistry.h"

using namespace kv;

class TestCardViewer : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    files::setTempCopyRoot(root_.path());
    opened_.clear();
    files::setDesktopOpener([this](const QUrl& u) {
      opened_ << u;
      return true;
    });
    ui::setDialogs(&dialogs_);
  }
  void cleanup() {
    files::setDesktopOpener({});
    files::removeTempCopies();
    files::setTempCopyRoot({});
    ui::setDialogs(nullptr);
  }

  // Each report replaces the last in the user's own folder; copies get the extension once.
  void reportIsWrittenSavedAndCopied() {
    html::HtmlReport first;
    first.title("Первый");
    QString error;
    const QString path = html::writeReport(first, &error);
    QVERIFY2(!path.isEmpty(), qPrintable(error));
    QVERIFY(path.startsWith(root_.path()));
    html::HtmlReport second;
    second.title("Второй <отчёт>");
    second.table({"A & B"}, {{"<i>x</i>"}});
    QCOMPARE(html::writeReport(second), path);

    Session s;
    ui::TKAR viewer(s);
    QVERIFY(viewer.load(path));
    QCOMPARE(kvtest::tooLargeFor(&viewer, {1024, 768}), QStringList());
    QVERIFY(viewer.web()->toPlainText().contains("Второй <отчёт>"));
    QVERIFY(!viewer.web()->toPlainText().contains("Первый"));
    QVERIFY(viewer.web()->toPlainText().contains("<i>x</i>"));  // shown as text, not markup

    QTemporaryDir out;
    const struct {
      const char* chosen;
      const char* ext;
      const char* written;
    } cases[] = {{"отчёт", ".xls", "отчёт.xls"}, {"отчёт.xls", ".xls", "отчёт.xls"}, {"карточка.DOC", ".doc", "карточка.DOC"},
                 {"карточка.htm", ".doc", "карточка.htm.doc"}};
    for (const auto& c : cases) {
      const QString target = viewer.saveCopy(out.filePath(QString::fromUtf8(c.chosen)), QString::fromLatin1(c.ext));
      QCOMPARE(target, out.filePath(QString::fromUtf8(c.written)));
      QVERIFY(QFile::exists(target));
      QCOMPARE(opened_.last(), QUrl::fromLocalFile(target));
    }
  }

  void linksOpenByScheme() {
    const struct {
      const char* url;
      bool opens;
    } cases[] = {{"https://example.org/a", true}, {"http://example.org", true}, {"mailto:a@b.ru", true},
                 {"file:///etc/passwd", false}, {"javascript:alert(1)", false}, {"smb://srv/x", false}};
    for (const auto& c : cases) {
      opened_.clear();
      QCOMPARE(ui::TKAR::openOutsideLink(QUrl(QString::fromLatin1(c.url))), c.opens);
      QCOMPARE(opened_.size(), c.opens ? 1 : 0);
    }
  }

 private:
  QTemporaryDir root_;
  QList<QUrl> opened_;
  ui::ScriptedDialogs dialogs_;
};

KV_TEST(TestCardViewer)
#include "test_cardviewer.moc"
