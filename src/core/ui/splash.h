#pragma once
// The window shown while start-up creates the program's windows.
#include <QWidget>

class QLabel;
class QProgressBar;

namespace kv::ui {

class TSplashScreen : public QWidget {
  Q_OBJECT
 public:
  explicit TSplashScreen(QWidget* parent = nullptr);

  void showCentred();              // on the primary screen
  void setProgress(int percent);   // 0..100, painted at once
  void advance(int step = 1);
  int progress() const;

 private:
  QLabel* image_;
  QLabel* label_;
  QProgressBar* bar_;
};

}  // namespace kv::ui
