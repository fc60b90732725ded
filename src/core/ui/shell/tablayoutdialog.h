#pragma once
// "Настройка порядка вкладок и их отображения": the user drags the module tabs into order and
// ticks which are shown. Built once; every show takes the order and ticks from the main tabs.
#include <QDialog>
#include <QPointer>
#include <QSet>
#include <QStringList>

class QCheckBox;
class QTabWidget;

namespace kv {
struct Session;
}

namespace kv::shell {

class TFormSettingsGUI : public QDialog {
  Q_OBJECT
 public:
  TFormSettingsGUI(Session& session, QTabWidget* mainTabs, QString programFolder, QWidget* parent = nullptr);

  // Order and ticks from the main tabs; the tabs hidden from the user (SETTINGSTAB) or by the
  // department are unticked and locked. False, with the reason shown, when the user's hidden tabs
  // cannot be read (the dialog must not open then: saving could not tell them apart).
  bool refresh();

  void save();            // "Сохранить": writes, applies, closes
  // "По умолчанию": writes and applies the default order at once; the dialog stays open with its
  // list in that order.
  void resetToDefault();

  QTabWidget* pages() const { return pages_; }
  QCheckBox* checkBox(const QString& tabName) const;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void followMainOrder();  // the dialog's tabs in the main tabs' order

  Session& session_;
  QPointer<QTabWidget> mainTabs_;
  QString programFolder_;
  QTabWidget* pages_;
  QStringList remembered_;  // dialog tab names, in the order of creation or of the last save
  QSet<QString> locked_;
};

// Creates the one dialog on first use, refreshes it and shows it modally.
void openTabLayoutDialog(Session& session, QTabWidget* mainTabs, QWidget* parent);

}  // namespace kv::shell
