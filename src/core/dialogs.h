#pragma once
// The message, question and input boxes every window talks to the user through, and the per-user
// "don't ask again" flags kept in USERS.
//
// Windows call the free functions (ShowInfo, AskYesNo, ...). They go to one Dialogs object:
// the widget one once the windows are wired, a ScriptedDialogs in tests, so nothing waits for a
// person there.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <stdexcept>

#include "core/refusal.h"

class QSqlDatabase;

namespace kv::ui {

// Answers as every caller compares them.
enum : int {
  kNo = 0,   // AskYesNo, InputText: "Нет" or the window was closed
  kYes = 1,  // "Да"
};
enum : int {  // AskYesNoCancel
  kYncYes = 1,
  kYncNo = 2,
  kYncCancel = 3,  // "Отмена" or the window was closed
};

struct InputResult {
  bool accepted = false;  // "Да" (or Enter in the edit)
  QString text;           // the edit's text when accepted, else empty
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // `detail` (the engine's text, a path, the statement) is shown only on request, behind
  // "Подробнее", never in the message itself.
  virtual void showInfo(const QString& text, const QString& detail = {}) = 0;
  // kYes or kNo. helpTopic shows the help button; hintText is the bottom line (shown only while a
  // file-text setting is on); offerSuppress shows "Больше не показывать", read with suppressChecked().
  virtual int askYesNo(const QString& question, const QString& helpTopic = {},
                       const QString& hintText = {}, bool offerSuppress = false) = 0;
  // kYncYes, kYncNo or kYncCancel.
  virtual int askYesNoCancel(const QString& question) = 0;
  virtual InputResult inputText(const QString& caption, const QString& prompt,
                                const QString& initial, bool showIcon = false) = 0;
  // The "Больше не показывать" box after the last askYesNo (false when it was not offered).
  virtual bool suppressChecked() const = 0;
};

// The implementation in use: the widget one unless a test installed another.
Dialogs& dialogs();
// Installs d (not owned); nullptr goes back to the default.
void setDialogs(Dialogs* d);
// The default the windows library sets at start (installWidgetDialogs); without one every
// question is answered "Нет" and messages go to the error output.
void setDefaultDialogs(Dialogs* d);
// The help viewer openHelpTopic shows topics in (set with the windows).
void setHelpViewer(std::function<bool(const QString&)> viewer);

// Answers from a queue, for tests. Every question is recorded. An empty queue answers as if the
// window had been closed with the title-bar button (kNo, kYncCancel, not accepted).
class ScriptedDialogs : public Dialogs {
 public:
  enum class Kind { Info, YesNo, YesNoCancel, Input };
  struct Call {
    Kind kind;
    QString text;      // message, question or prompt
    QString detail;    // Info: what "Подробнее" shows
    QString helpTopic;
    QString hintText;
    QString caption;   // Input
    QString initial;   // Input
    bool offerSuppress = false;
    bool showIcon = false;
  };

  // For askYesNo / askYesNoCancel: the code returned; suppress is the state of the check box.
  void answer(int code, bool suppress = false);
  // For inputText: accepted with text, or with the initial text left as it was (nullopt).
  void answerInput(bool accepted, std::optional<QString> text = std::nullopt);

  const QList<Call>& calls() const { return calls_; }
  int pending() const { return int(queue_.size()); }
  int unanswered() const { return unanswered_; }  // questions asked with an empty queue
  void clear();

  void showInfo(const QString& text, const QString& detail = {}) override;
  int askYesNo(const QString& question, const QString& helpTopic, const QString& hintText,
               bool offerSuppress) override;
  int askYesNoCancel(const QString& question) override;
  InputResult inputText(const QString& caption, const QString& prompt, const QString& initial,
                        bool showIcon) override;
  bool suppressChecked() const override { return suppress_; }

 private:
  struct Scripted {
    int code = 0;
    bool suppress = false;
    std::optional<QString> text;
  };
  std::optional<Scripted> next();

  QList<Scripted> queue_;
  QList<Call> calls_;
  int unanswered_ = 0;
  bool suppress_ = false;
};

// Font size of every dialog, set by the login from the user's settings (0 leaves Qt's default).
void setUiFontSize(int pointSize);
int uiFontSize();

// The two file-text settings of the settings tab; the hint line of AskYesNo shows while either is on.
struct FileTextSettings {
  bool doc = false;
  bool pdf = false;
};
void setFileTextSettings(bool doc, bool pdf);
FileTextSettings fileTextSettings();
// Either setting is on: adding files reads their text, so windows warn that it is slower.
bool fileTextLoadingOn();

// The hint that callers asking before adding files pass to AskYesNo.
QString fileTextHint();

// Help pages are HTML files in resources/help beside the program (another folder when set; an
// empty one goes back to that).
QString helpFolder();
void setHelpFolder(const QString& folder);
// The path of a page, or nullopt when the name is not a plain file name or there is no such file.
std::optional<QString> helpTopicPath(const QString& topic);
// Shows the topic ("page.htm", "page.htm#anchor"; empty = the start page) in the help viewer.
// False when there is no such page; the viewer then says so itself.
bool openHelpTopic(const QString& topic);

// ---- the calls every window makes ----
// Runs a window's command. A refusal or failure carrying its Russian message (DbError with its
// cause, RightError and the other refusals of the logic) is shown with ShowInfo; false then.
bool runAndReport(const std::function<void()>& work);
// The same with the refusal shown under a heading of the command's own ("Не удалось прочитать
// список."), its message and detail below.
bool runAndReport(const QString& heading, const std::function<void()>& work);

void ShowInfo(const QString& text, const QString& detail = {});
// A refusal or failure: its Russian message, with its detail behind "Подробнее".
void ShowRefusal(const Refusal& e);
int AskYesNo(const QString& question, const QString& helpTopic = {}, const QString& hintText = {},
             bool offerSuppress = false);
int AskYesNoCancel(const QString& question);
// kYes with out = the edited text, or kNo with out emptied.
int InputText(const QString& caption, const QString& prompt, QString& out,
              const QString& initial = {}, bool showIcon = false);
// State of "Больше не показывать" after the last AskYesNo that offered it.
bool LastSuppressChecked();

// ---- per-user flags: BIT columns of the current user's USERS row ----
// Only these column names are accepted; any other is refused with UserFlagError before any SQL.
const QStringList& userFlagColumns();
bool isUserFlagColumn(const QString& column);

// Every database failure of the calls below (and a refused column name) is thrown as this, with a
// Russian message; nothing is caught here, the caller reports it.
class UserFlagError : public Refusal {
 public:
  explicit UserFlagError(const QString& message, const QString& detail = {}) : Refusal(message, detail) {}
};

// Asks once per user: when the user's flag column is true answers kNo at once without a window;
// otherwise asks with "Больше не показывать" and, on "Да", writes the box's state to the column.
int AskYesNoOnce(const QSqlDatabase& db, int userId, const QString& question, const char* column,
                 const QString& helpTopic = {});
// The flag of the user's row found by name; false when there is no such row.
bool ReadUserFlag(const QSqlDatabase& db, const QString& userName, const char* column);
// Sets the flag of the user's row found by name; does nothing when there is no such row.
void SetUserFlag(const QSqlDatabase& db, const QString& userName, const char* column);
// Writes the flag of the user's row found by id.
void WriteUserFlag(const QSqlDatabase& db, int userId, const char* column, bool value);

}  // namespace kv::ui
