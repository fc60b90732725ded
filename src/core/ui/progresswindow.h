#pragma once
// The progress window a long update shows: the caller sets the maximum, starts it, advances it
// and finishes it.
#include <QDialog>
#include <functional>

class QProgressBar;

namespace kv::ui {

class TFrUpdate : public QDialog {
  Q_OBJECT
 public:
  explicit TFrUpdate(QWidget* parent = nullptr);

  // Position 0 of maximum, cancel flag cleared, shown centred on the main window.
  void start(int maximum);
  void finish();  // closes the window

  void setMaximum(int maximum);
  int maximum() const;
  void setPosition(int position);  // painted at once
  int position() const;
  void advance(int step = 1);

  // The user closed the window while the work was running. Seen only when the caller lets
  // events run between steps.
  bool cancelRequested() const { return cancel_; }

  void done(int r) override;

 private:
  QProgressBar* bar_;
  bool running_ = false;
  bool cancel_ = false;
};

// Long work under a progress dialog of `maximum` steps with "Отмена", modal to its window: the
// work calls `step` with the steps done, which lets events run and returns false once the user
// cancelled. A refusal or failure the work throws is shown as runAndReport shows it; false then.
using ProgressStep = std::function<bool(int done)>;
bool runWithProgress(QWidget* parent, const QString& label, int maximum,
                     const std::function<void(const ProgressStep& step)>& work);

}  // namespace kv::ui
