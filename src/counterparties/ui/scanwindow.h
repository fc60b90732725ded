#pragma once
// TSCANDOC "Распознавание реквизитов ": scanned files recognised one by one (PDF pages, pictures)
// off the window's thread with progress and "Отмена", the requisites found in the text, and
// their loading into a counterparty: a new one or the current one by taxpayer number, a bank by
// its code, an e-mail, a telephone, an account of one of its banks.
#include <QDialog>
#include <QList>
#include <QStringList>

#include "counterparties/scan/recognition.h"

class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace kv::counterparties {

struct ScanTarget {
  qint64 agentId = 0;  // the counterparty loaded into; 0 = none yet
  QString agentName;
  qint64 folderId = 0;  // PAPKI_AGENT.ID a counterparty loaded by taxpayer number is filed under
  QString folderName;
};

class ScanWindow : public QDialog {
  Q_OBJECT
 public:
  ScanWindow(Session& session, const ScanTarget& target, QWidget* parent = nullptr);

  // Files in the list, each once (a PDF of several pages is one file).
  void addFiles(const QStringList& paths);
  const QStringList& files() const { return files_; }
  // "Сканировать": every file recognised in turn; the texts appended in file order.
  void scan();
  // The texts as recognised (tests set them instead of running the OCR program).
  void setRecognisedText(const QString& text);
  // Finds the requisites in the text as it stands (the toolbar's button after an edit).
  void extract();
  const QList<FoundValue>& found() const { return found_; }
  // The load items that fit the row, in menu order.
  QStringList loadItems(int row) const;
  void runLoadItem(int row, const QString& item);

  const ScanTarget& target() const { return target_; }
  QTableWidget* fileGrid() const { return fileGrid_; }
  QTableWidget* foundGrid() const { return foundGrid_; }
  QPlainTextEdit* textEdit() const { return text_; }

 private:
  void showFound();
  void showTarget();
  void addByHand(const QString& kind);
  void loadCounterparty(int row, bool update);
  void offerFiles();
  std::optional<qint64> chooseBank();

  Session& session_;
  ScanTarget target_;
  QStringList files_;
  QList<FoundValue> found_;
  QTableWidget* fileGrid_ = nullptr;
  QTableWidget* foundGrid_ = nullptr;
  QPlainTextEdit* text_ = nullptr;
  QLabel* agentLabel_ = nullptr;
  QLabel* folderLabel_ = nullptr;
  QPushButton* loadBtn_ = nullptr;
};

// Shown modally; returns the counterparty the data went to (the target's own when none was loaded).
qint64 runScanWindow(Session& session, const ScanTarget& target, const QStringList& files = {},
                     QWidget* parent = nullptr);

}  // namespace kv::counterparties
