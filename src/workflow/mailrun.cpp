/*
 * Takes one received message through to an object of the main database and then marks the message
 * as processed. The message row is read first, then its text and files as the options ask, the
 * files going to temporary copies; after that an object is created or an existing one picked, and
 * last the mark and event line are written. The mail data is read before an object is touched, so
 * a failed read leaves nothing half done. The two databases share no transaction, so a failed mark
 * does not undo the object.
 */
#include "workflow/mailrun.h"

#include <QFile>

#include "core/dialogs.h"
#include "core/files/objectfiles.h"
#include "core/files/tempcopies.h"
#include "core/pickers.h"
#include "core/refusal.h"
#include "core/session.h"
#include "core/util/dates.h"
#include "workflow/letters.h"

namespace kv::workflow::mail {

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

QString shownDate(const QVariant& v) {
  const QDate d = dateOfValue(v);
  return d.isValid() ? toShownDate(d) : v.toString();
}

// Copies of the message's files in the user's own folder, removed when the run ends.
struct Copies {
  // The destructor runs on early returns as well, so the paths must not be used once
  // runMailToObject has ended.
  QStringList paths;
  ~Copies() {
    for (const QString& p : paths) QFile::remove(p);
  }
};

// Lets the user pick the object, then attaches the files to it. A cancelled picker or a key of 0
// or less gives nullopt, which the caller takes as nothing done. Files that could not be attached
// are told through problem, yet the object is still returned, so the message goes on to be marked.
std::optional<MadeObject> addToExisting(Session& session, MailObjectKind kind, QStringList files, QWidget* parent,
                                        QString* problem) {
  const std::optional<Picked> picked = runPicker(pickerOfKind(kind), session, {}, parent);
  if (!picked || picked->key <= 0) return std::nullopt;
  MadeObject made{picked->key, {}};
  files::AttachResult attached;
  switch (kind) {
    case MailObjectKind::Contract:
      made.description = contractDescription(session, made.key);
      if (!files.isEmpty()) attached = files::AddFilesToContract(session, made.key, files);
      break;
    case MailObjectKind::Counterparty:
      made.description = u("Контрагент");
      if (!files.isEmpty())
        attached = files::AttachFilesToObject(session, {files::kCounterpartyFileKind, files::counterpartyFileKey(made.key), {}}, files);
      break;
    case MailObjectKind::Letter: {
      made.description = letterDescription(session, made.key);
      // Letter files are attached under the letter's number, not its KOD, so the number is looked
      // up first.
      const QString number =
          session.database().scalar(u("SELECT NOMER FROM Letters WHERE KOD = ?"), {made.key}).toString();
      if (!files.isEmpty()) attached = files::AttachFilesToObject(session, {kLetterFileKind, number, {}}, files);
      break;
    }
    case MailObjectKind::Request:
      return std::nullopt;
  }
  if (!attached.failed.isEmpty() && problem) *problem = attached.failureMessage();
  return made;
}

}  // namespace

QString pickerOfKind(MailObjectKind kind) {
  switch (kind) {
    case MailObjectKind::Contract: return u("contract");
    case MailObjectKind::Counterparty: return u("counterparty");
    case MailObjectKind::Letter: return u("letter");
    case MailObjectKind::Request: return u("request");
  }
  return {};
}

QString contractDescription(const Session& session, qint64 contractId) {
  QSqlQuery q = session.database().exec(u("SELECT Noner_doc, Data_s, TYPE_DOG FROM Dogovor WHERE \"Код\" = ?"), {contractId});
  // A missing row gives an empty description, not an error.
  if (!q.next()) return {};
  return u("Договор № ") + q.value(0).toString() + u(" от ") + shownDate(q.value(1)) + u("; Тип: ") + q.value(2).toString();
}

QString letterDescription(const Session& session, qint64 letterId) {
  QSqlQuery q = session.database().exec(u("SELECT TYPE_LETTER, NOMER, DATE_START FROM Letters WHERE KOD = ?"), {letterId});
  if (!q.next()) return {};
  return u("Письмо. Тип: \"") + q.value(0).toString() + u("\", Номер: ") + q.value(1).toString() + u(", Дата: ") +
         shownDate(q.value(2));
}

RunResult runMailToObject(Session& session, const MailIntake& intake, qint64 messageId, const RunOptions& o,
                          QWidget* parent) {
  RunResult result;
  QString error;
  const std::optional<MailRow> row = intake.row(messageId, &error);
  if (!row) return result.message = error, result;
  Copies copies;
  QString bodyText;
  // One read of the detail serves both options: the text, and the list of files with the hasEml
  // flag.
  if (o.withText || o.withFiles) {
    const std::optional<MailDetail> detail = intake.detail(messageId, &error);
    if (!detail) return result.message = error, result;
    if (o.withText) bodyText = detail->bodyText;
    if (o.withFiles) {
      for (const MailAttachment& a : detail->attachments) {
        const std::optional<QByteArray> data = intake.attachmentData(a.id, &error);
        // One unreadable attachment ends the run before an object is made or picked; the copies
        // already written are removed.
        if (!data) return result.message = error, result;
        const QString path = files::writeTempCopy(attachmentFileName(a.name, a.format), *data, &error);
        if (path.isEmpty()) return result.message = error, result;
        copies.paths << path;
      }
      if (detail->hasEml) {
        const std::optional<QByteArray> eml = intake.eml(messageId, &error);
        if (!eml) return result.message = error, result;
        const QString path = files::writeTempCopy(u("письмо.eml"), *eml, &error);
        if (path.isEmpty()) return result.message = error, result;
        copies.paths << path;
      }
    }
  }
  QString problem;
  try {
    if (o.existing)
      result.made = addToExisting(session, o.kind, copies.paths, parent, &problem);
    else
      result.made = createObjectFromMail(o.kind, session, {bodyText, row->mailId, copies.paths}, parent);
  } catch (const Refusal& r) {
    // What the creating call or the file service refused; nothing is marked.
    result.message = r.message();
    return result;
  }
  // Without an object the result goes back with an empty message and nothing is marked. Otherwise
  // the kind's number is handed to the mark unchanged, so MailObjectKind and DocKind must use the
  // same codes, for example 3 for a letter.
  if (!result.made) return result;
  // The object exists in the main database whatever happens now; a failure of the marks leaves
  // the message unmarked and is told.
  if (intake.markProcessed(messageId, static_cast<DocKind>(int(o.kind)), result.made->key,
                           processingEventText(*row, result.made->description), &error)) {
    result.marked = true;
    result.message = problem;
  } else {
    result.message = u("Создано: ") + result.made->description +
                     u(". Письмо не удалось отметить обработанным в базе данных сервиса: ") + error;
    // Attaching and marking can both fail in one run, so the attach problem follows on a second
    // line.
    if (!problem.isEmpty()) result.message += u("\n") + problem;
  }
  return result;
}

}  // namespace kv::workflow::mail
