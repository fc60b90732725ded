#pragma once
// Handing work to the outside from a window: a program run while the window waits without
// freezing, and web addresses given to the desktop.
#include <QDialog>
#include <QString>
#include <QStringList>

#include "core/util/externalprogram.h"

class QLabel;

namespace kv::ui {

// The small window shown while an outside program runs; it cannot be closed until it ends.
class TFormExternalProgram : public QDialog {
  Q_OBJECT
 public:
  explicit TFormExternalProgram(const QString& program, QWidget* parent = nullptr);
  void finish();  // the program has ended: closes the window
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  bool finished_ = false;
};

// Runs the program with its arguments while the modal wait window shows: the calling window
// takes no input but keeps painting. waitMs < 0 waits without limit; a program still running at
// the limit is stopped. The result as runAndWait gives it; nothing is shown here.
ProgramRun runWithWaitWindow(const QString& program, const QStringList& args, QWidget* parent,
                             int waitMs = -1);
// The same, and a failure (missing program, failed start, time limit, crash) is told to the user.
// The exit code, or -1 after a failure.
int runExternalProgramModal(const QString& program, const QStringList& args, QWidget* parent,
                            int waitMs = -1);

// The Excel/1C import-export module: "KVImportExcel/KVImportExport" in the program folder, run
// without arguments or time limit; its result is not read.
QString importExportModulePath(const QString& programFolder);
void runImportExportModule(const QString& programFolder, QWidget* parent);

// Opens an http, https or mailto address with the desktop; any other address is refused (false).
bool openWebAddress(const QString& url);

}  // namespace kv::ui
