#pragma once
// The database location dialog: shows "BASE.pat", lets the user pick the database file and connect.
#include <QDialog>
#include <functional>

class QListWidget;

namespace kv {
class DatabaseLocation;
}

namespace kv::ui {

class TForm7 : public QDialog {
  Q_OBJECT
 public:
  // `connect` runs the connect step on the location's folder; it returns true when the database
  // is open and throws DbError (reported here) when it is not. Returning false ends the program.
  using ConnectFn = std::function<bool(const QString& dbFolder)>;
  TForm7(DatabaseLocation& location, ConnectFn connect, QWidget* parent = nullptr);

  bool databaseOpened() const { return databaseOpened_; }
  bool exitRequested() const { return exitRequested_; }
  // Picks the file without the file dialog (the dialog's own button ends here too).
  void chooseFile(const QString& path);
  void connectDatabase();

 private:
  void refreshList();
  DatabaseLocation& location_;
  ConnectFn connect_;
  QListWidget* lb_;
  bool databaseOpened_ = false;
  bool exitRequested_ = false;
};

}  // namespace kv::ui
