#pragma once
// The reminder window TFormNap "Напоминания": one tab per kind of what falls due, each captioned
// with its count, "Обновить", "Отложить напоминания до" with a date and time, and the contract a
// row belongs to opened by a double click. And the reminder scan the main window's timers run.
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QPointer>
#include <QWidget>
#include <array>
#include <memory>

#include "core/shell/smtptest.h"
#include "core/util/money.h"
#include "reminders/notices.h"
#include "reminders/reminders.h"

class QDateTimeEdit;
class QLabel;
class QProgressBar;
class QStandardItemModel;
class QTabWidget;
class QTableView;
class QTimer;

namespace kv::shapes {
class ListRead;
}

namespace kv::reminders {

class TFormParamMail;
class ReminderRows;

class TFormNap : public QWidget {
  Q_OBJECT
 public:
  TFormNap(Session& session, QWidget* parent = nullptr);
  ~TFormNap() override;

  // RefreshReminders: every list read again with the horizons given, on the session's read
  // worker: the first rows are in the grids within a moment, the rest follow a few times a
  // second, each tab's caption counting them. A list whose statement fails keeps no rows, says
  // so on its tab and in the line under the tabs, and the others are still read. (Where the
  // lists' first rows wait for every reload, as in tests, every row is in when it returns.)
  void refresh(const QList<int>& horizons);
  void refresh();  // with the horizons of the last refresh
  const QList<int>& horizons() const { return horizons_; }
  // The rows of each list once its read has ended.
  const ReminderCounts& counts() const { return counts_; }
  // Rows of the last refresh are still coming.
  bool reading() const;
  // Waits for the rest of the rows (what an export or the notices of every row need).
  void readToEnd();

  QTabWidget* tabs() const { return tabs_; }
  QTableView* grid(ReminderKind kind) const { return grids_[int(kind)]; }
  QDateTimeEdit* postponeEdit() const { return postpone_; }
  QLabel* failureLine() const { return failures_; }
  // "Отложить напоминания до": the chosen moment kept, the window closed.
  void postpone();
  // "Отправить автом. уведомление (Текущая строка)" / "(Все)": the notices of the list sent with
  // the mail settings, each row marked once the server took its notice; the outcome said once
  // at the end, failures as failures. Returns the results in row order.
  QList<NoticeResult> sendNotices(ReminderKind kind, bool allRows);
  // "Добавить в рассылку уведомлений": the current row's notice, its recipients picked and its
  // text edited in TFormParamMail, joins the mailing list, one row per recipient.
  void addToMailing(ReminderKind kind);
  // The mailing tab: "Отправить" sends one message per row (the rows stay), the outcome said
  // once at the end, failures as failures; "Удалить" asks and drops the current row.
  QList<shell::SmtpSendResult> sendMailingList();
  void removeMailingRow();
  const QList<MailingRow>& mailing() const { return mailing_; }
  QTableView* mailingGrid() const { return mailingGrid_; }
  TFormParamMail* mailDialog() const { return mailDialog_; }
  // Shows the recipients dialog; true when the user pressed "Добавить" (replaceable in tests).
  std::function<bool(TFormParamMail&)> runMailDialog;
  // The mail settings the notices go with (the settings tab's, unless a caller sets its own) and
  // how one message goes (through libcurl off the window's thread, unless replaced).
  std::function<shell::SmtpTestSettings()> mailSettings;
  MailSender sender;
  // The rows of a list read so far, and one of them by its columns' names: those shown and the
  // keys and marks the notices need.
  int rowCount(ReminderKind kind) const;
  QVariantMap row(ReminderKind kind, int row) const;
  // Opens the contract of the row in its card.
  void openRow(ReminderKind kind, int row);
  // The key and the number of the row's contract (0 and empty when it has none).
  std::pair<qint64, QString> contractOf(ReminderKind kind, int row) const;

 signals:
  void postponed(const QDateTime& until);
  void closedByUser();

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  void rowsArrived();
  void takeRows();
  void endRead(int kind);
  void fitColumns(int kind);
  void stopReads();
  void clearRows(int kind);
  void showCaption(int kind, bool failed = false);
  void showFailures();
  void showEndingFooter();

  Session& session_;
  QList<int> horizons_;
  ReminderCounts counts_;
  QTabWidget* tabs_ = nullptr;
  std::array<QTableView*, kReminderKinds> grids_{};
  std::array<ReminderRows*, kReminderKinds> models_{};
  // The read of each list under way, and whether its columns were fitted to its first rows.
  std::array<std::shared_ptr<shapes::ListRead>, kReminderKinds> reads_{};
  std::array<bool, kReminderKinds> fitted_{};
  // The rows shown are of the refresh before, kept until the new read's first rows come.
  std::array<bool, kReminderKinds> stale_{};
  Money endingSum_;
  QTimer* drainTimer_ = nullptr;
  QElapsedTimer lastDrain_;
  void showMailing();
  QList<MailingRow> mailing_;
  QTableView* mailingGrid_ = nullptr;
  QStandardItemModel* mailingModel_ = nullptr;
  QProgressBar* progress_ = nullptr;
  TFormParamMail* mailDialog_ = nullptr;
  QLabel* endingFooter_ = nullptr;
  QLabel* failures_ = nullptr;
  QDateTimeEdit* postpone_ = nullptr;
  bool postponing_ = false;
};

// The scan the main window's timers run (ReminderScan with the reminder window), one per program.
class ReminderScanner : public QObject {
  Q_OBJECT
 public:
  explicit ReminderScanner(QObject* parent = nullptr);

  // One tick: unless postponed, the counts are read off the window's thread; when they come and
  // something is due that the user has not closed the window on today, the window is read again
  // and shown (after any modal dialog has closed). A failing kind is reported once.
  void tick(Session& session, const QList<int>& horizons);
  // The same, counted on the session's own connection before it returns (tests, benchmarks).
  ReminderCounts scanNow(Session& session, const QList<int>& horizons);
  // "Открыть напоминания": the window read and shown at once, whatever is postponed.
  void openByUser(Session& session, const QList<int>& horizons);

  bool windowShowing() const;
  TFormNap* window() const { return window_; }
  ReminderSchedule& schedule() { return schedule_; }
  bool scanning() const { return watcher_.isRunning(); }

 signals:
  void scanned(const kv::reminders::ReminderCounts& counts);

 private:
  void ensureWindow(Session& session);
  void counted(Session& session, const ReminderCounts& counts, const QList<int>& horizons);

  QPointer<TFormNap> window_;
  Session* windowSession_ = nullptr;
  ReminderSchedule schedule_;
  QFutureWatcher<ReminderCounts> watcher_;
  QStringList reported_;
  // The counts read again when the window was closed before its lists were all read; the
  // user dismissed them on `dismissedOn_`.
  void settleDismissal();
  QFutureWatcher<ReminderCounts> dismissal_;
  bool dismissalDue_ = false;
  QDate dismissedOn_;
};

ReminderScanner& reminderScanner();

// Wires the scan into the main window's timers and "Открыть напоминания".
void registerReminders();

}  // namespace kv::reminders
