#pragma once
// "Карточка договора": the viewer of the program's one-page HTML reports (the contract card, its
// profitability, an archived contract). It prints the page and saves copies for Excel and Word.
#include <QDialog>
#include <QString>

class QTextBrowser;
class QUrl;

namespace kv {
struct Session;
}

namespace kv::ui {

class TKAR : public QDialog {
  Q_OBJECT
 public:
  explicit TKAR(Session& session, QWidget* parent = nullptr);
  // Shows the report file; false with a message when it cannot be read.
  bool load(const QString& path);
  QTextBrowser* web() const { return web_; }
  // "Excel" / "Word" after the file dialog: the report copied to `chosen` with `extension` (".xls",
  // ".doc") added unless it ends so already, and the copy opened. The copy's path, empty on failure
  // (told with ShowInfo).
  QString saveCopy(const QString& chosen, const QString& extension);
  // A link of the page: web addresses and mail only, to the desktop; anything else is refused.
  static bool openOutsideLink(const QUrl& url);

 private:
  void print();
  void saveAs(const QString& filter, const QString& extension);

  Session& session_;
  QTextBrowser* web_;
  QString path_;
};

// Writes nothing: shows the report file in a viewer, modally.
void showHtmlReport(Session& session, const QString& path, QWidget* parent);

}  // namespace kv::ui
