/*
 * Decides what a topic name or a clicked link may open, without loading a page itself. Links are
 * sorted in stages: a bare anchor, then web and mail addresses, then files, which must be existing
 * HTML pages inside the help folder. The result starts as Refused, so each early return that sets
 * no kind is a refusal.
 */
#include "core/help/helppages.h"

#include <QDir>
#include <QFileInfo>

#include "core/util/externalprogram.h"

namespace kv::ui {

HelpTopicRef splitHelpTopic(const QString& topic) {
  HelpTopicRef r;
  // The split is at the first "#": "a.htm#b" gives page a.htm and anchor b, while "#b" gives the
  // start page with anchor b.
  const qsizetype hash = topic.indexOf(u'#');
  r.page = hash < 0 ? topic : topic.left(hash);
  if (hash >= 0) r.anchor = topic.mid(hash + 1);
  if (r.page.isEmpty()) r.page = kHelpStartPage;
  return r;
}

bool isPlainHelpPageName(const QString& page) {
  return !page.isEmpty() && !page.contains(u'/') && !page.contains(u'\\') &&
         !page.contains(QLatin1String("..")) && !page.contains(u':') && !page.contains(QChar(0));
}

bool isFileInsideFolder(const QString& path, const QString& folder) {
  // Both sides are made canonical, which resolves links and ".." and gives an empty string for
  // something that does not exist.
  const QString root = QDir(folder).canonicalPath();
  const QFileInfo fi(path);
  const QString file = fi.canonicalFilePath();
  if (root.isEmpty() || file.isEmpty() || !QFileInfo(file).isFile()) return false;
  // The added slash keeps a sibling out: "/srv/help2/a.htm" starts with "/srv/help" but not with
  // "/srv/help/".
  return file.startsWith(root + u'/');
}

HelpLink classifyHelpLink(const QUrl& link, const QUrl& current, const QString& helpFolder) {
  HelpLink r;
  if (!link.isValid()) return r;
  const QString scheme = link.scheme().toLower();

  if (scheme.isEmpty() && link.path().isEmpty() && link.host().isEmpty() && link.hasFragment()) {
    r.kind = HelpLink::Kind::Anchor;
    r.url.setFragment(link.fragment());
    return r;
  }
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
      scheme == QLatin1String("mailto")) {
    if (isWebAddress(link)) {
      r.kind = HelpLink::Kind::External;
      r.url = link;
    }
    return r;
  }
  if (!scheme.isEmpty() && scheme != QLatin1String("file")) return r;

  // The trailing slash matters: without it, resolving "a.htm" would replace the folder's own name
  // instead of going inside it.
  const QUrl base = current.isLocalFile()
                        ? current
                        : QUrl::fromLocalFile(QDir(helpFolder).absolutePath() + u'/');
  const QUrl target = scheme.isEmpty() ? base.resolved(link) : link;
  // A host in a file URL names another machine's share, so it is refused.
  if (!target.isLocalFile() || !target.host().isEmpty()) return r;
  const QString path = target.toLocalFile();
  const QFileInfo fi(path);
  const QString suffix = fi.suffix().toLower();
  if (suffix != QLatin1String("htm") && suffix != QLatin1String("html")) return r;

  if (!isFileInsideFolder(path, helpFolder)) {
    // A page the folder lacks is worth saying so; anything elsewhere is simply refused.
    const QString root = QDir(helpFolder).canonicalPath();
    // A missing file has no canonical path, so its parent folder is compared instead. The match is
    // exact: a missing page in a subfolder is refused, not reported as missing.
    if (!fi.exists() && !root.isEmpty() && QDir(fi.absolutePath()).canonicalPath() == root) {
      r.kind = HelpLink::Kind::Missing;
      r.name = fi.fileName();
    }
    return r;
  }
  r.kind = HelpLink::Kind::Page;
  r.url = QUrl::fromLocalFile(fi.canonicalFilePath());
  if (target.hasFragment()) r.url.setFragment(target.fragment());
  return r;
}

}  // namespace kv::ui
