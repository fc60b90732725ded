#pragma once
// What the help viewer may show: topic names and the rule for links inside the help pages
// (no widgets here).
#include <QString>
#include <QUrl>
#include <optional>

namespace kv::ui {

inline const QString kHelpStartPage = QStringLiteral("index.htm");
inline const QString kHelpChooseTopic = QStringLiteral("helpchoose.htm");
// The settings tab's own page (mail, SSL, the connection test, reminders).
inline const QString kHelpSettingsTopic = QStringLiteral("settings_modul.htm");

// A topic as windows name it: "page.htm" or "page.htm#anchor"; an empty page is the start page.
struct HelpTopicRef {
  QString page;
  QString anchor;
};
HelpTopicRef splitHelpTopic(const QString& topic);
// A page is named by a plain file name of the help folder, never a path or an address.
bool isPlainHelpPageName(const QString& page);

// Where a link clicked in a help page leads.
struct HelpLink {
  enum class Kind {
    Page,      // a page of the help folder: url is its file URL (with the anchor, if any)
    Anchor,    // a place on the page shown: url holds the fragment only
    External,  // http, https or mailto: url is handed to the desktop
    Missing,   // a page of the help folder that does not exist: name is what was asked for
    Refused,   // any other scheme, or a file outside the help folder
  };
  Kind kind = Kind::Refused;
  QUrl url;
  QString name;
};
// link as written in the page shown at current (empty: links resolve against the folder itself).
HelpLink classifyHelpLink(const QUrl& link, const QUrl& current, const QString& helpFolder);

// True when path is an existing file inside folder, after resolving links and "..".
bool isFileInsideFolder(const QString& path, const QString& folder);

}  // namespace kv::ui
