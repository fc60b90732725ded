#pragma once
// What the help viewer may show: the topics the windows name, and the rule for links inside the
// help pages (no widgets here).
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

namespace kv::ui {

inline const QString kHelpStartPage = QStringLiteral("index.htm");
inline const QString kHelpChooseTopic = QStringLiteral("helpchoose.htm");
inline const QString kHelpFileStoreTopic = QStringLiteral("firebird_settings.htm");
inline const QString kHelpSettingsTopic = QStringLiteral("settings_modul.htm");
inline const QString kHelpTasksTopic = QStringLiteral("zadachi_modul.htm");

// The help buttons of the module tabs: the control's objectName and its topic ("" = start page).
struct ContextHelp {
  QString control;
  QString topic;
};
const QList<ContextHelp>& contextHelpTopics();
// The topic of a control of that table; nullopt for any other control.
std::optional<QString> contextHelpTopic(const QString& control);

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
