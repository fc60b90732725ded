#pragma once
#include <QDateTime>
#include <QWidget>
#include <functional>

#include "recovery/logic/repair.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QThread;

namespace kv::recovery {

// The recovery tool's one window. The repair runs on a worker thread so the window stays live;
// the button is off until it ends.
class TForm1 : public QWidget {
  Q_OBJECT
 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // Where messages go instead of a box (tests); the save dialog's answer for selectCopy (tests).
  std::function<void(const QString& text)> messageHook;
  std::function<QString()> saveDialogHook;
  RepairOptions options;

  bool repairInProgress() const { return worker_ != nullptr; }

 signals:
  // After a repair has ended and the status shows its outcome (a RepairOutcome value).
  void repairFinished(int outcome);

 public slots:
  void selectBDClick();
  void selectCopyClick();
  void Button1Click();

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  void setStatus(const QString& text, const char* colour);
  void onRepairFinished(const RepairResult& r);
  void message(const QString& text);

  QLineEdit* eBD = nullptr;
  QPushButton* selectBD = nullptr;
  QLineEdit* eCopy = nullptr;
  QPushButton* selectCopy = nullptr;
  QLabel* ls = nullptr;
  QPushButton* Button1 = nullptr;
  QThread* worker_ = nullptr;
  QDateTime started_;
  bool closePending_ = false;
};

}  // namespace kv::recovery
