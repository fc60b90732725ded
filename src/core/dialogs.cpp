#include "core/dialogs.h"

#include "core/refusal.h"

#include "core/db/database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <cstdio>

#include "core/help/helppages.h"

namespace kv::ui {

namespace {

Dialogs* g_installed = nullptr;
int g_fontSize = 0;
FileTextSettings g_fileText;
QString g_helpFolder;

Dialogs* g_default = nullptr;
std::function<bool(const QString&)> g_helpViewer;

// Before the windows are wired (or in a program without them) nobody can answer: every question
// is refused, so nothing goes ahead that a person did not agree to.
class NobodyDialogs : public Dialogs {
 public:
  void showInfo(const QString& text, const QString& detail = {}) override {
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    if (!detail.isEmpty()) std::fprintf(stderr, "  %s\n", detail.toUtf8().constData());
  }
  int askYesNo(const QString& question, const QString&, const QString&, bool) override {
    showInfo(question);
    return kNo;
  }
  int askYesNoCancel(const QString& question) override {
    showInfo(question);
    return kYncCancel;
  }
  InputResult inputText(const QString&, const QString& prompt, const QString&, bool) override {
    showInfo(prompt);
    return {};
  }
  bool suppressChecked() const override { return false; }
};

}  // namespace

Dialogs& dialogs() {
  static NobodyDialogs nobody;
  if (g_installed) return *g_installed;
  return g_default ? *g_default : nobody;
}
void setDialogs(Dialogs* d) { g_installed = d; }
void setDefaultDialogs(Dialogs* d) { g_default = d; }
void setHelpViewer(std::function<bool(const QString&)> viewer) { g_helpViewer = std::move(viewer); }

void setUiFontSize(int pointSize) { g_fontSize = pointSize > 0 ? pointSize : 0; }
int uiFontSize() { return g_fontSize; }

void setFileTextSettings(bool doc, bool pdf) { g_fileText = {doc, pdf}; }
FileTextSettings fileTextSettings() { return g_fileText; }
bool fileTextLoadingOn() { return g_fileText.doc || g_fileText.pdf; }

QString fileTextHint() {
  return QStringLiteral(
      "Включена настройка сохранения содержимого файлов, что может вызывать замедление "
      "добавления файлов.");
}

// ---- scripted answers ----

void ScriptedDialogs::answer(int code, bool suppress) { queue_.append({code, suppress, {}}); }

void ScriptedDialogs::answerInput(bool accepted, std::optional<QString> text) {
  queue_.append({accepted ? kYes : kNo, false, std::move(text)});
}

void ScriptedDialogs::clear() {
  queue_.clear();
  calls_.clear();
  unanswered_ = 0;
  suppress_ = false;
}

std::optional<ScriptedDialogs::Scripted> ScriptedDialogs::next() {
  if (queue_.isEmpty()) {
    ++unanswered_;
    return std::nullopt;
  }
  return queue_.takeFirst();
}

void ScriptedDialogs::showInfo(const QString& text, const QString& detail) {
  calls_.append({Kind::Info, text, detail, {}, {}, {}, {}, false, false});
}

int ScriptedDialogs::askYesNo(const QString& question, const QString& helpTopic,
                              const QString& hintText, bool offerSuppress) {
  calls_.append({Kind::YesNo, question, {}, helpTopic, hintText, {}, {}, offerSuppress, false});
  auto a = next();
  // The box is cleared on every show and can only be ticked where it is offered.
  suppress_ = a && offerSuppress && a->suppress;
  return a && a->code == kYes ? kYes : kNo;
}

int ScriptedDialogs::askYesNoCancel(const QString& question) {
  calls_.append({Kind::YesNoCancel, question, {}, {}, {}, {}, {}, false, false});
  auto a = next();
  if (a && (a->code == kYncYes || a->code == kYncNo)) return a->code;
  return kYncCancel;
}

InputResult ScriptedDialogs::inputText(const QString& caption, const QString& prompt,
                                       const QString& initial, bool showIcon) {
  calls_.append({Kind::Input, prompt, {}, {}, {}, caption, initial, false, showIcon});
  auto a = next();
  if (!a || a->code != kYes) return {false, {}};
  return {true, a->text ? *a->text : initial};
}

// ---- help ----

QString helpFolder() {
  if (!g_helpFolder.isEmpty()) return g_helpFolder;
  return QCoreApplication::applicationDirPath() + QStringLiteral("/resources/help");
}

void setHelpFolder(const QString& folder) { g_helpFolder = folder; }

std::optional<QString> helpTopicPath(const QString& topic) {
  if (!isPlainHelpPageName(topic)) return std::nullopt;
  QFileInfo fi(QDir(helpFolder()).filePath(topic));
  if (!fi.isFile()) return std::nullopt;
  return fi.absoluteFilePath();
}

// The viewer, not the desktop: nothing here changes the current directory, on which relative
// paths of the program rely.
bool openHelpTopic(const QString& topic) { return g_helpViewer && g_helpViewer(topic); }

// ---- the calls every window makes ----

void ShowInfo(const QString& text, const QString& detail) { dialogs().showInfo(text, detail); }

void ShowRefusal(const Refusal& e) { ShowInfo(e.message(), e.detail()); }

bool runAndReport(const std::function<void()>& work) {
  try {
    work();
    return true;
  } catch (const Refusal& e) {
    ShowRefusal(e);
  } catch (const std::runtime_error& e) {
    // Outside code's failures carry their text as UTF-8.
    ShowInfo(QString::fromUtf8(e.what()));
  }
  return false;
}

bool runAndReport(const QString& heading, const std::function<void()>& work) {
  return runAndReport([&] {
    try {
      work();
    } catch (const Refusal& e) {
      throw Refusal(heading + QLatin1Char('\n') + e.message(), e.detail());
    }
  });
}

int AskYesNo(const QString& question, const QString& helpTopic, const QString& hintText,
             bool offerSuppress) {
  return dialogs().askYesNo(question, helpTopic, hintText, offerSuppress);
}

int AskYesNoCancel(const QString& question) { return dialogs().askYesNoCancel(question); }

int InputText(const QString& caption, const QString& prompt, QString& out, const QString& initial,
              bool showIcon) {
  InputResult r = dialogs().inputText(caption, prompt, initial, showIcon);
  out = r.accepted ? r.text : QString();
  return r.accepted ? kYes : kNo;
}

bool LastSuppressChecked() { return dialogs().suppressChecked(); }

// ---- per-user flags ----

const QStringList& userFlagColumns() {
  static const QStringList names = {
      QStringLiteral("NOSHOW_SEND_TODATE"), QStringLiteral("TASK_DELO"),
      QStringLiteral("TASK_PRETEN"),        QStringLiteral("TASK_LIC"),
      QStringLiteral("TASK_DOPSOG"),        QStringLiteral("TASK_ITAP"),
  };
  return names;
}

bool isUserFlagColumn(const QString& column) { return userFlagColumns().contains(column); }


namespace {

// The column as SQL text; only names from the fixed list ever get here. Brackets, not double
// quotes: SQLite reads an unknown double-quoted name as a string literal, which is "true".
QString flagColumn(const char* column) {
  const QString name = QString::fromUtf8(column ? column : "");
  if (!isUserFlagColumn(name))
    throw UserFlagError(QStringLiteral("Неизвестная настройка пользователя: \"%1\".").arg(name));
  return u'[' + name + u']';
}

QSqlQuery run(const QSqlDatabase& db, const QString& sql, const QVariantList& binds) {
  QSqlQuery q(db);
  if (!q.prepare(sql))
    throw UserFlagError(QStringLiteral("Ошибка базы данных при работе с настройкой пользователя."),
                        q.lastError().text());
  for (const QVariant& v : binds) q.addBindValue(v);
  if (!q.exec())
    throw UserFlagError(QStringLiteral("Ошибка базы данных при работе с настройкой пользователя."),
                        q.lastError().text());
  return q;
}

// The stored value may be 0/1, Jet's -1 for true, or NULL.
bool flagValue(QSqlQuery& q) { return q.next() && !q.value(0).isNull() && q.value(0).toBool(); }

}  // namespace

int AskYesNoOnce(const QSqlDatabase& db, int userId, const QString& question, const char* column,
                 const QString& helpTopic) {
  const QString col = flagColumn(column);
  QSqlQuery q = run(db, QStringLiteral("SELECT %1 FROM USERS WHERE [Код] = ?").arg(col), {userId});
  if (flagValue(q)) return kNo;
  q.finish();
  const int answer = dialogs().askYesNo(question, helpTopic, {}, true);
  if (answer == kYes) WriteUserFlag(db, userId, column, dialogs().suppressChecked());
  return answer;
}

bool ReadUserFlag(const QSqlDatabase& db, const QString& userName, const char* column) {
  const QString col = flagColumn(column);
  QSqlQuery q = run(
      db, QStringLiteral("SELECT %1 FROM USERS WHERE NAME_US = ? ORDER BY [Код] LIMIT 1").arg(col),
      {userName});
  return flagValue(q);
}

void SetUserFlag(const QSqlDatabase& db, const QString& userName, const char* column) {
  const QString col = flagColumn(column);
  run(db,
      QStringLiteral("UPDATE USERS SET %1 = 1 WHERE [Код] = "
                     "(SELECT [Код] FROM USERS WHERE NAME_US = ? ORDER BY [Код] LIMIT 1)")
          .arg(col),
      {userName});
}

void WriteUserFlag(const QSqlDatabase& db, int userId, const char* column, bool value) {
  const QString col = flagColumn(column);
  run(db, QStringLiteral("UPDATE USERS SET %1 = ? WHERE [Код] = ?").arg(col),
      {value ? 1 : 0, userId});
}

}  // namespace kv::ui
