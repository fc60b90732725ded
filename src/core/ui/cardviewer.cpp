/*
 * Shows an HTML report file in a text browser, prints it and exports it by copying the file itself
 * under another extension. load remembers the path that saveCopy later copies from, so nothing can
 * be saved before a load has succeeded. Clicked links never navigate inside the window;
 * openOutsideLink decides which of them go to the desktop.
 */
#include "core/ui/cardviewer.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "core/dialogs.h"
#include "core/files/fileopening.h"
#include "core/session.h"
#include "core/ui/skins.h"
#include "core/util/shellcopy.h"
#include "core/ui/filedialogs.h"

namespace kv::ui {

TKAR::TKAR(Session& session, QWidget* parent) : QDialog(parent), session_(session) {
  setObjectName(QStringLiteral("TKAR"));
  setWindowTitle(QStringLiteral("Карточка договора"));
  auto* lay = new QVBoxLayout(this);
  auto* bar = new QHBoxLayout;
  auto button = [&](const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(QString::fromLatin1(name));
    // Buttons in a QDialog are auto-default otherwise, and Enter would press one of them.
    b->setAutoDefault(false);
    bar->addWidget(b);
    return b;
  };
  connect(button("btnPrint", QStringLiteral("Печать")), &QPushButton::clicked, this, &TKAR::print);
  connect(button("btnExcel", QStringLiteral("Excel")), &QPushButton::clicked, this,
          [this] { saveAs(QStringLiteral("Excel (*.xls)"), QStringLiteral(".xls")); });
  connect(button("btnWord", QStringLiteral("Word")), &QPushButton::clicked, this,
          [this] { saveAs(QStringLiteral("Word (*.doc)"), QStringLiteral(".doc")); });
  bar->addStretch(1);
  connect(button("btnClose", QStringLiteral("Закрыть")), &QPushButton::clicked, this, &QDialog::reject);
  lay->addLayout(bar);
  web_ = new QTextBrowser(this);
  web_->setObjectName(QStringLiteral("web"));
  // With this off a click no longer replaces the report in the browser, but anchorClicked is still
  // emitted.
  web_->setOpenLinks(false);
  connect(web_, &QTextBrowser::anchorClicked, this, [](const QUrl& url) { openOutsideLink(url); });
  lay->addWidget(web_, 1);
  resize(900, 640);
}

// On failure the earlier page and path_ stay as they were. The bytes are decoded as UTF-8,
// whatever charset the page itself declares.
bool TKAR::load(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    ShowInfo(QStringLiteral("Не удалось открыть отчёт %1: %2").arg(path, f.errorString()));
    return false;
  }
  path_ = path;
  web_->setHtml(QString::fromUtf8(f.readAll()));
  ApplySkin(session_.skinName, this);
  if (session_.fontSize > 0) applyFontSize(this, session_.fontSize);
  return true;
}

// The scheme alone decides: a file: link or a relative one matches none of the three and gets the
// message.
bool TKAR::openOutsideLink(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto"))
    return files::openWithDesktop(url);
  ShowInfo(QStringLiteral("Ссылка не открыта: программа открывает из отчёта только адреса http, https и mailto."));
  return false;
}

// For ".xls" the name "card" becomes "card.xls", while "CARD.XLS" is kept because the comparison
// ignores case. The content is not converted: the target holds the same HTML as the report.
QString TKAR::saveCopy(const QString& chosen, const QString& extension) {
  if (chosen.isEmpty() || path_.isEmpty()) return {};
  const QString target =
      chosen.endsWith(extension, Qt::CaseInsensitive) ? chosen : chosen + extension;
  if (!ShellCopyFile(path_, target)) {
    ShowInfo(QStringLiteral("Не удалось сохранить файл %1.").arg(target));
    return {};
  }
  files::openWithDesktop(QUrl::fromLocalFile(target));
  return target;
}

void TKAR::saveAs(const QString& filter, const QString& extension) {
  const QString chosen = kv::ui::saveFileName(this, QStringLiteral("Сохранить как"), QDir::homePath(), filter);
  // A cancelled dialog gives an empty name, which saveCopy ignores without a message.
  saveCopy(chosen, extension);
}

void TKAR::print() {
  QPrinter printer;
  QPrintDialog dialog(&printer, this);
  // The dialog writes the user's choices into printer, so the document is printed only after it
  // was accepted.
  if (dialog.exec() == QDialog::Accepted) web_->document()->print(&printer);
}

void showHtmlReport(Session& session, const QString& path, QWidget* parent) {
  TKAR viewer(session, parent);
  // When load fails it has already told the user, and the viewer is never shown.
  if (viewer.load(path)) viewer.exec();
}

}  // namespace kv::ui
