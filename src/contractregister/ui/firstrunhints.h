#pragma once
// The register's first-run hints: small yellow panels beside the controls they explain, each
// closed for good by its cross. "help" + N = "1" in "userset.ini" beside the program marks hint
// N as seen; a hint shows while its window is in front and its control is shown (never without
// a program folder to keep the marks in).
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>

class QFrame;
class QWidget;

namespace kv::contractreg {

// True when "userset.ini" in the folder marks hint N as seen.
bool hintSeen(const QString& programFolder, int number);
// MarkHintShown: writes "help" + N = "1", the file's other lines kept. False when it cannot.
bool markHintShown(const QString& programFolder, int number);

class FirstRunHints : public QObject {
  Q_OBJECT
 public:
  FirstRunHints(const QString& programFolder, QWidget* host);
  ~FirstRunHints() override;
  enum class Where { Below, Above, Right, Inside };
  // A hint under, over, right of or inside `anchor` (a widget of the host's window), or at the
  // host's top right when there is none. The panels lie over the host's window, so a hint may
  // point at a control outside the host.
  void add(int number, const QString& text, QWidget* anchor, Where where = Where::Below);
  // The same with the anchor found when the hints are laid out (it may not exist before).
  void add(int number, const QString& text, std::function<QWidget*()> findAnchor, Where where = Where::Below);
  // ShowFirstRunHints: every hint not seen is shown and placed, the others hidden.
  void refresh();
  // The cross of hint N: marked as seen (for this run at least, when the file cannot be
  // written, which is said) and the hints laid out again.
  void close(int number);
  QFrame* panel(int number) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Hint {
    QPointer<QFrame> panel;
    QPointer<QWidget> anchor;
    std::function<QWidget*()> findAnchor;
    Where where = Where::Below;
  };
  QFrame* makePanel(int number, const QString& text, Where where, bool anchored);
  void place(const Hint& h, QWidget* top);
  QString folder_;
  QWidget* host_;
  QPointer<QWidget> watchedTop_;
  QMap<int, Hint> hints_;
  QSet<int> closed_;
  bool pending_ = false;
};

}  // namespace kv::contractreg
