#pragma once
// "Резервирование и восстановление базы данных" of the settings tab.
#include <QDialog>
#include <functional>

class QLineEdit;

namespace kv {
struct Session;
}

namespace kv::ui {

class TREZ : public QDialog {
  Q_OBJECT
 public:
  explicit TREZ(Session& session, QWidget* parent = nullptr);
  QLineEdit* fileEditor() const { return file_; }
  // "Создать резервную копию" for the name the save dialog gave (empty: nothing).
  void backupTo(const QString& chosen);
  // "Восстановить" of the file in the editor.
  void restore();

 private:
  Session& session_;
  QLineEdit* file_;
};

// What ends the program once its database was copied or replaced: the message loop stops at once
// (no closing question, no session settings saved). Tests put their own in.
void setProgramEnder(std::function<void()> ender);

void registerBackupWindow();

}  // namespace kv::ui
