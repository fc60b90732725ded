#pragma once
// The in-program help viewer: the HTML pages of one folder, links between them, web links handed
// to the desktop, everything else refused.
#include <QTextBrowser>
#include <QUrl>
#include <QWidget>

namespace kv::ui {

// A browser that reads nothing from outside its folder, whatever a page asks for.
class HelpBrowser : public QTextBrowser {
  Q_OBJECT
 public:
  explicit HelpBrowser(QWidget* parent = nullptr);
  void setFolder(const QString& folder) { folder_ = folder; }
  QVariant loadResource(int type, const QUrl& name) override;

 protected:
  void doSetSource(const QUrl& name, QTextDocument::ResourceType type) override;

 private:
  QString folder_;
};

class HelpWindow : public QWidget {
  Q_OBJECT
 public:
  explicit HelpWindow(const QString& folder, QWidget* parent = nullptr);

  QString folder() const { return folder_; }
  void setFolder(const QString& folder);

  // Shows the topic ("page.htm", "page.htm#anchor"; empty = the start page) and brings the window
  // up. When the folder has no such page, says so in the window and returns false.
  bool showTopic(const QString& topic);
  // What a click on link in the page shown does.
  void followLink(const QUrl& link);

  // The page shown; empty while the "not found" text is shown.
  QUrl currentPage() const { return current_; }
  HelpBrowser* browser() const { return browser_; }

 private:
  void showPage(const QUrl& page);
  void showMissing(const QString& name);
  void present();

  QString folder_;
  HelpBrowser* browser_;
  QUrl current_;
};

// The program's one viewer of helpFolder(), created on first use and kept for the run.
HelpWindow& helpWindow();

}  // namespace kv::ui
