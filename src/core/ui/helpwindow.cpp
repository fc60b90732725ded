/*
 * Shows help pages from one folder in a single window. showTopic opens pages named by the program
 * and followLink handles clicks; both end in showPage, or in showMissing when the page doesn't
 * exist. The browser checks the folder again for each resource and each change of source, so
 * images and history steps obey the same limit. current_ is the base for resolving the next link
 * and must change together with the page shown.
 */
#include "core/ui/helpwindow.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QVBoxLayout>

#include "core/dialogs.h"
#include "core/ui/dialogwindows.h"
#include "core/ui/external.h"
#include "core/help/helppages.h"

namespace kv::ui {

namespace {

// The trailing slash matters: resolving a relative name replaces the last path segment, so without
// it "page.htm" would land beside the folder instead of in it.
QUrl folderBase(const QString& folder) {
  return QUrl::fromLocalFile(QDir(folder).absolutePath() + u'/');
}

}  // namespace

HelpBrowser::HelpBrowser(QWidget* parent) : QTextBrowser(parent) {
  // Every click goes through HelpWindow::followLink.
  setOpenLinks(false);
  setOpenExternalLinks(false);
}

QVariant HelpBrowser::loadResource(int type, const QUrl& name) {
  const QUrl base = source().isLocalFile() ? source() : folderBase(folder_);
  const QUrl url = name.isRelative() ? base.resolved(name) : name;
  // A file URL with a host names a network share, so it is refused even though it counts as a
  // local file.
  if (!url.isLocalFile() || !url.host().isEmpty() || !isFileInsideFolder(url.toLocalFile(), folder_))
    return {};
  return QTextBrowser::loadResource(type, url);
}

void HelpBrowser::doSetSource(const QUrl& name, QTextDocument::ResourceType type) {
  // History (back, forward, reload) lands here too, not only our own calls.
  if (!name.isLocalFile() || !isFileInsideFolder(name.toLocalFile(), folder_)) return;
  QTextBrowser::doSetSource(name, type);
}

HelpWindow::HelpWindow(const QString& folder, QWidget* parent)
    : QWidget(parent, Qt::Window), folder_(folder) {
  setObjectName(QStringLiteral("HelpWindow"));
  setWindowTitle(QStringLiteral("Справка"));
  browser_ = new HelpBrowser(this);
  browser_->setObjectName(QStringLiteral("HelpBrowser"));
  browser_->setFolder(folder_);
  connect(browser_, &QTextBrowser::anchorClicked, this, &HelpWindow::followLink);
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->addWidget(browser_);
  resize(820, 620);
}

void HelpWindow::setFolder(const QString& folder) {
  folder_ = folder;
  browser_->setFolder(folder);
  // Links must not resolve against a page of the former folder.
  current_.clear();
}

bool HelpWindow::showTopic(const QString& topic) {
  const HelpTopicRef ref = splitHelpTopic(topic);
  const QString path = QDir(folder_).filePath(ref.page);
  const bool found = isPlainHelpPageName(ref.page) && isFileInsideFolder(path, folder_);
  if (found) {
    // canonicalFilePath is empty for a file that doesn't exist, so this relies on the check above.
    QUrl page = QUrl::fromLocalFile(QFileInfo(path).canonicalFilePath());
    if (!ref.anchor.isEmpty()) page.setFragment(ref.anchor);
    showPage(page);
  } else {
    showMissing(topic);
  }
  present();
  return found;
}

void HelpWindow::followLink(const QUrl& link) {
  const HelpLink to = classifyHelpLink(link, current_, folder_);
  switch (to.kind) {
    case HelpLink::Kind::Page:
      showPage(to.url);
      return;
    case HelpLink::Kind::Anchor:
      browser_->scrollToAnchor(to.url.fragment());
      return;
    case HelpLink::Kind::External:
      openWebAddress(to.url.toString(QUrl::FullyEncoded));
      return;
    case HelpLink::Kind::Missing:
      showMissing(to.name);
      return;
    case HelpLink::Kind::Refused:
      ShowInfo(QStringLiteral("Эта ссылка не открывается из справки: %1")
                   .arg(link.toDisplayString()));
      return;
  }
}

void HelpWindow::showPage(const QUrl& page) {
  current_ = page;
  // The base is kept without its anchor, while the browser gets the full URL and scrolls to it.
  current_.setFragment(QString());
  browser_->setSource(page, QTextDocument::HtmlResource);
}

void HelpWindow::showMissing(const QString& name) {
  // With no current page, the link to the start page below resolves against the folder itself.
  current_.clear();
  browser_->clearHistory();
  // The name comes from a link or a caller and goes into HTML, so it is escaped to show as plain
  // text.
  QString html = QStringLiteral("<html><body><h2>Раздел справки не найден: %1</h2>")
                     .arg(name.toHtmlEscaped());
  // Offered only when the start page exists; otherwise the link would just lead back to this
  // message.
  if (isFileInsideFolder(QDir(folder_).filePath(kHelpStartPage), folder_))
    html += QStringLiteral("<p><a href=\"%1\">Содержание справки</a></p>").arg(kHelpStartPage);
  html += QStringLiteral("</body></html>");
  browser_->setHtml(html);
}

void HelpWindow::present() {
  // Shown from a modal window (a question's help button, the about window) the viewer has to be
  // modal too, or that window would keep it from taking any input.
  QWidget* modal = QApplication::activeModalWidget();
  // When the viewer itself is the active modal window, its modality stays as it is.
  if (modal != this) {
    const Qt::WindowModality want = modal ? Qt::ApplicationModal : Qt::NonModal;
    if (windowModality() != want) {
      // Qt applies a new modality only when a window is shown, so a visible one is hidden first
      // and shown again below.
      if (isVisible()) hide();
      setWindowModality(want);
    }
  }
  applyUiFont(this);
  show();
  raise();
  activateWindow();
}

HelpWindow& helpWindow() {
  // QPointer turns null if the window is deleted elsewhere, and the next call then creates a new
  // one.
  static QPointer<HelpWindow> w;
  if (!w) {
    w = new HelpWindow(helpFolder());
    if (auto* app = QCoreApplication::instance()) {
      QPointer<HelpWindow> p = w;
      // The window has no parent, and a widget must not outlive the application object, so it is
      // deleted while that still exists. If it is already gone, the pointer is null and the delete
      // does nothing.
      QObject::connect(app, &QCoreApplication::aboutToQuit, [p] { delete p.data(); });
    }
  } else if (w->folder() != helpFolder()) {
    w->setFolder(helpFolder());
  }
  return *w;
}

}  // namespace kv::ui
