#pragma once
// The progress window a long update shows: the caller sets the maximum, starts it, advances it
// and finishes it.
#include <QDialog>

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

}  // namespace kv::ui
