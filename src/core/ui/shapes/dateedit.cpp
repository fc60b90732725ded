#include "core/ui/shapes/dateedit.h"

#include <QCalendarWidget>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTimer>

#include "core/dialogs.h"
#include "core/literals.h"

namespace kv::ui {

namespace {

const QDate kNoDate(1900, 1, 1);

// A whole date as typed: "d.M.yyyy" with one or two digits, or "ddMMyyyy". Invalid when the text
// has that shape but no such day exists; nullopt when it is not a whole date at all.
std::optional<QDate> wholeDate(const QString& t) {
  static const QRegularExpression dotted(QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})$"));
  static const QRegularExpression digits(QStringLiteral("^(\\d{2})(\\d{2})(\\d{4})$"));
  QRegularExpressionMatch m = dotted.match(t);
  if (!m.hasMatch()) m = digits.match(t);
  if (!m.hasMatch()) return std::nullopt;
  return QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
}

QDate today() { return QDate::currentDate(); }

}  // namespace

DateEdit::DateEdit(QWidget* parent) : QDateEdit(parent) {
  setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
  setCalendarPopup(true);
  setMinimumDate(kNoDate);
  setSpecialValueText(QStringLiteral(" "));
  setDate(kNoDate);
  // The text is edited as a whole: Qt's section tracking would move the cursor between sections
  // and put the last date back over a text it cannot read.
  disconnect(lineEdit(), SIGNAL(cursorPositionChanged(int, int)), this,
             SLOT(_q_editorCursorPositionChanged(int, int)));
}

std::optional<QDate> DateEdit::typedDate() const {
  const QString t = lineEdit()->text().trimmed();
  if (t.isEmpty()) return minimumDate();
  const auto d = wholeDate(t);
  if (!d || !d->isValid() || *d <= minimumDate() || *d > maximumDate()) return std::nullopt;
  return d;
}

QValidator::State DateEdit::validate(QString& input, int&) const {
  const QString t = input.trimmed();
  if (t.isEmpty()) return QValidator::Acceptable;
  if (const auto d = wholeDate(t); d && d->isValid() && *d > minimumDate() && *d <= maximumDate())
    return QValidator::Acceptable;
  // What can still become a date as more is typed; anything else is not taken.
  static const QRegularExpression shape(QStringLiteral("^\\d{0,2}(\\.\\d{0,2}(\\.\\d{0,4})?)?$|^\\d{0,8}$"));
  return shape.match(t).hasMatch() ? QValidator::Intermediate : QValidator::Invalid;
}

void DateEdit::fixup(QString&) const {}  // a text that is not a date stays as typed

QDateTime DateEdit::dateTimeFromText(const QString& text) const {
  const QString t = text.trimmed();
  if (t.isEmpty()) return QDateTime(minimumDate(), time());
  const auto d = wholeDate(t);
  return QDateTime(d && d->isValid() ? *d : date(), time());
}

void DateEdit::stepBy(int steps) {
  const auto typed = typedDate();
  const QDate from = typed ? *typed : date();
  QDate d = from == minimumDate() ? today() : from.addDays(steps);
  if (d <= minimumDate()) d = minimumDate().addDays(1);
  if (d > maximumDate()) d = maximumDate();
  setDate(d);
  lineEdit()->selectAll();
}

QAbstractSpinBox::StepEnabled DateEdit::stepEnabled() const {
  return isReadOnly() ? StepNone : (StepUpEnabled | StepDownEnabled);
}

void DateEdit::keyPressEvent(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (refuseTyped()) {
        e->accept();
        return;
      }
      QDateEdit::keyPressEvent(e);
      return;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      if (e->modifiers() & Qt::AltModifier) break;
      QAbstractSpinBox::keyPressEvent(e);
      return;
    case Qt::Key_Escape:
      QDateEdit::keyPressEvent(e);
      return;
    default:
      break;
  }
  if (e->modifiers() & Qt::AltModifier) QDateEdit::keyPressEvent(e);
  else static_cast<QObject*>(lineEdit())->event(e);
}

void DateEdit::focusInEvent(QFocusEvent* e) {
  // Qt's editor shows its date again on focus; a refused text stays until it is mended.
  const QString typed = lineEdit()->text();
  const bool refused = !typedDate();
  QDateEdit::focusInEvent(e);
  if (refused) lineEdit()->setText(typed);
  else if (date() == minimumDate() && lineEdit()->text() == specialValueText()) lineEdit()->clear();
  if (e->reason() != Qt::MouseFocusReason) lineEdit()->selectAll();
}

void DateEdit::focusOutEvent(QFocusEvent* e) {
  if (typedDate()) {
    QDateEdit::focusOutEvent(e);
    return;
  }
  // Qt's editor would put the last date back over the typed text: the text stays instead.
  static_cast<QObject*>(lineEdit())->event(e);
  QWidget::focusOutEvent(e);
  if (e->reason() == Qt::PopupFocusReason || e->reason() == Qt::ActiveWindowFocusReason) return;
  QTimer::singleShot(0, this, [this] {
    if (isVisible() && !hasFocus()) refuseTyped();
  });
}

bool DateEdit::focusNextPrevChild(bool next) { return QWidget::focusNextPrevChild(next); }

void DateEdit::mousePressEvent(QMouseEvent* e) {
  QDateEdit::mousePressEvent(e);
  pageCalendarToToday();
}

void DateEdit::pageCalendarToToday() {
  if (date() != minimumDate()) return;
  // The popup is made on first use; findChild does not make it.
  if (auto* c = findChild<QCalendarWidget*>(); c && c->isVisible()) c->setCurrentPage(today().year(), today().month());
}

bool DateEdit::refuseTyped() {
  if (refusing_ || typedDate()) return false;
  const QString t = lineEdit()->text().trimmed();
  const auto whole = wholeDate(t);
  QString why;
  if (!whole) why = u"Дата «%1» введена не полностью."_s.arg(t);
  else if (!whole->isValid()) why = u"Даты «%1» нет в календаре."_s.arg(t);
  else why = u"Дата «%1» раньше %2."_s.arg(t, minimumDate().addDays(1).toString(QStringLiteral("dd.MM.yyyy")));
  refusing_ = true;
  ShowInfo(why + u" Введите дату в виде ДД.ММ.ГГГГ, например 15.03.2026."_s);
  refusing_ = false;
  setFocus(Qt::OtherFocusReason);
  return true;
}

TimeEdit::TimeEdit(QWidget* parent) : QTimeEdit(parent) {
  setDisplayFormat(QStringLiteral("HH:mm"));
  setMinimumTime(QTime(0, 0));
  setSpecialValueText(QStringLiteral(" "));
  setTime(minimumTime());
}

void TimeEdit::focusInEvent(QFocusEvent* e) {
  // Qt's editor takes no digits over its blank text: the hours are typed over 00:00 instead.
  const bool empty = time() == minimumTime();
  if (empty) setSpecialValueText(QString());
  QTimeEdit::focusInEvent(e);
  if (empty) setSelectedSection(HourSection);
}

void TimeEdit::focusOutEvent(QFocusEvent* e) {
  QTimeEdit::focusOutEvent(e);
  setSpecialValueText(QStringLiteral(" "));
}

void TimeEdit::keyPressEvent(QKeyEvent* e) {
  // Qt's editor takes a digit only over a selected section; a click or Home leaves none selected.
  const bool digit = !e->text().isEmpty() && e->text().at(0).isDigit();
  const bool untouched = lineEdit()->text() == minimumTime().toString(displayFormat());
  if (digit && untouched && !lineEdit()->hasSelectedText()) setSelectedSection(HourSection);
  QTimeEdit::keyPressEvent(e);
}

bool TimeEdit::focusNextPrevChild(bool next) { return QWidget::focusNextPrevChild(next); }

bool refuseUnreadDate(const QWidget* within) {
  for (DateEdit* e : within->findChildren<DateEdit*>())
    if (e->isVisible() && e->isEnabled() && !e->isReadOnly() && e->refuseTyped()) return true;
  return false;
}

DateEdit* makeDateEdit(const QString& objectName, QWidget* parent) {
  auto* e = new DateEdit(parent);
  e->setObjectName(objectName);
  return e;
}

QDate dateOf(const QDateEdit* e) { return e->date() == e->minimumDate() ? QDate() : e->date(); }

void setDateOf(QDateEdit* e, const QDate& d) { e->setDate(d.isValid() ? d : e->minimumDate()); }

}  // namespace kv::ui
