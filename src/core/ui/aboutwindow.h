#pragma once
// The about window: the product, its version and the maker's contacts.
#include <QDialog>

#include "core/installsettings.h"

class QLabel;
class QToolButton;

namespace kv::ui {

class TForm4 : public QDialog {
  Q_OBJECT
 public:
  explicit TForm4(QWidget* parent = nullptr);

  // Fills the contacts from the installation and applies the user's font size and the skin;
  // done on every show.
  void prepare(const InstallSettings& settings, const QString& skinName);

 private:
  void setLink(QLabel* label, const QString& shown, const QString& address);
  void openSite();

  QLabel* phone_;
  QLabel* email_;
  QLabel* site_;
  QLabel* video_;
  QToolButton* copy_;
  QString emailText_;
  QString siteAddress_;
  QString videoAddress_;
};

// The one about window of the run, centred on parent and shown modally; parent stays shown.
void showAboutWindow(const InstallSettings& settings, const QString& skinName, QWidget* parent);

}  // namespace kv::ui
