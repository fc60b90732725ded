#pragma once
// A date editor whose empty state (its minimum date, shown blank) stands for no date.
//
// A date is typed as "dd.MM.yyyy" (one-digit day and month too, or the eight digits alone) over
// the whole text, as in a line edit; Qt's own editor moves between its sections instead, so dots
// skip a section and an empty editor takes no digits. A date that does not exist (31.02) or is
// typed only in part is refused with a message when the editor is left or Enter is pressed: the
// typed text stays and the editor keeps the focus. Up and Down step a day; the calendar opens at
// the shown date, or at today when the editor is empty.
#include <QDate>
#include <QDateEdit>
#include <QString>
#include <QTimeEdit>
#include <optional>

class QWidget;

namespace kv::ui {

class DateEdit : public QDateEdit {
  Q_OBJECT
 public:
  explicit DateEdit(QWidget* parent = nullptr);

  // The date the text stands for: the empty editor's minimum for a blank text, nullopt when the
  // text is not a date the editor can take.
  std::optional<QDate> typedDate() const;
  // Shows why the typed text is refused and keeps the focus here; true when it was.
  bool refuseTyped();

 protected:
  QValidator::State validate(QString& input, int& pos) const override;
  void fixup(QString& input) const override;
  QDateTime dateTimeFromText(const QString& text) const override;
  void stepBy(int steps) override;
  StepEnabled stepEnabled() const override;
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  bool focusNextPrevChild(bool next) override;
  void mousePressEvent(QMouseEvent* e) override;

 private:
  // Qt's popup opens at the shown date, which is 1900 for an empty editor.
  void pageCalendarToToday();
  bool refusing_ = false;
};

// A time editor ("HH:mm") whose minimum, 00:00 shown blank, stands for no time. While it has the
// focus it shows 00:00 instead of the blank, so a time can be typed into an empty one. Tab leaves
// it, as it leaves the date editor; ":" moves to the minutes.
class TimeEdit : public QTimeEdit {
 public:
  explicit TimeEdit(QWidget* parent = nullptr);

 protected:
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool focusNextPrevChild(bool next) override;
};

DateEdit* makeDateEdit(const QString& objectName, QWidget* parent);
// A command button takes no focus, so a date typed wrong is still in its editor when a save or an
// add runs: the first shown editor inside `within` whose text is no date refuses it. True when one
// did; the command then writes nothing.
bool refuseUnreadDate(const QWidget* within);
QDate dateOf(const QDateEdit* e);  // invalid when empty
void setDateOf(QDateEdit* e, const QDate& d);

}  // namespace kv::ui
