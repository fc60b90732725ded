#pragma once
// The four long-lived dialog windows behind the Dialogs interface, and the widget implementation
// that shows them. Windows do not use these directly: they call ShowInfo, AskYesNo, ... (dialogs.h).
#include <QDialog>
#include <memory>

#include "core/dialogs.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace kv::ui {

// Moves w to the centre of the visible main window (else the active window, else the screen).
void centreOnMainWindow(QWidget* w);
// Resizes w to `want`, made smaller where the screen it is on is smaller (room left for the
// frame and the panel).
void resizeWithinScreen(QWidget* w, const QSize& want);
// Sets w's font to the user's font size (uiFontSize), done each time a window is shown.
void applyUiFont(QWidget* w);

// Information box: the text and "Закрыть"; with a detail, "Подробнее" shows it below.
class TQMESS : public QDialog {
  Q_OBJECT
 public:
  explicit TQMESS(QWidget* parent = nullptr);
  void showText(const QString& text, const QString& detail = {});  // modal; returns when closed
  // Sets the texts without showing the box (showText does this, then waits).
  void prepareText(const QString& text, const QString& detail);

 private:
  QLabel* label_;
  QPushButton* details_;
  QPlainTextEdit* detailText_;
};

// Yes/no question with an optional help button, hint line and "Больше не показывать".
class TMessageYN : public QDialog {
  Q_OBJECT
 public:
  explicit TMessageYN(QWidget* parent = nullptr);
  // Modal; kYes after "Да", kNo after "Нет" or closing.
  int ask(const QString& question, const QString& helpTopic, const QString& hintText,
          bool offerSuppress);
  int answer() const { return answer_; }
  // Kept until the next question, so the caller can read it afterwards.
  bool suppressChecked() const;

  void done(int r) override;

 private:
  QLabel* question_;
  QToolButton* help_;
  QLabel* hint_;
  QCheckBox* suppress_;
  QString helpTopic_;
  int answer_ = kNo;
};

// Yes/no/cancel question.
class TMessageYNC : public QDialog {
  Q_OBJECT
 public:
  explicit TMessageYNC(QWidget* parent = nullptr);
  int ask(const QString& question);  // modal; kYncYes, kYncNo, kYncCancel (also when closed)
  int answer() const { return answer_; }

 private:
  QLabel* question_;
  int answer_ = kYncCancel;
};

// One-line text input; the caption is set by each call.
class TMessageInput : public QDialog {
  Q_OBJECT
 public:
  explicit TMessageInput(QWidget* parent = nullptr);
  InputResult ask(const QString& caption, const QString& prompt, const QString& initial,
                  bool showIcon);  // modal
  int answer() const { return answer_; }

  void done(int r) override;

 private:
  void yes();
  QLabel* prompt_;
  QLineEdit* edit_;
  QToolButton* image_;
  int answer_ = kNo;
  QString inputText_;
};

// Shows the four windows, each created once on first use and reused, centred on the main window.
class WidgetDialogs : public Dialogs {
 public:
  WidgetDialogs();
  ~WidgetDialogs() override;

  void showInfo(const QString& text, const QString& detail = {}) override;
  int askYesNo(const QString& question, const QString& helpTopic, const QString& hintText,
               bool offerSuppress) override;
  int askYesNoCancel(const QString& question) override;
  InputResult inputText(const QString& caption, const QString& prompt, const QString& initial,
                        bool showIcon) override;
  bool suppressChecked() const override;

  TQMESS& infoWindow();
  TMessageYN& yesNoWindow();
  TMessageYNC& yesNoCancelWindow();
  TMessageInput& inputWindow();
  void destroyWindows();  // before the application object goes away

 private:
  std::unique_ptr<TQMESS> info_;
  std::unique_ptr<TMessageYN> yn_;
  std::unique_ptr<TMessageYNC> ync_;
  std::unique_ptr<TMessageInput> input_;
  bool lastSuppress_ = false;  // the check box of the question that returned last
};

// Makes the widget dialogs and the help viewer the defaults of ShowInfo, AskYesNo, ... and
// openHelpTopic; every program with windows calls it once at start. The windows go before the
// application object does.
void installWidgetDialogs();

}  // namespace kv::ui
