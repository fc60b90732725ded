/*
 * Builds the text of reminder e-mails from a table of definitions by kind, works out their
 * recipients from the contract, and sends them through a sender passed in by the caller. The
 * automatic path goes from a row to its contract, then to number, recipients and text, and marks
 * the row in the database only after a successful send. The manual path is separate: mailPicks()
 * proposes recipients and sendMailing() sends finished rows without marking anything.
 */
#include "reminders/notices.h"

#include <QRegularExpression>
#include <QSqlQuery>

#include "core/db/database.h"
#include "core/session.h"
#include "core/util/dates.h"
#include "references/requisitesline.h"

namespace kv::reminders {

namespace {

// Labels and headings are decoded as UTF-8 but column names as Latin-1, so a column listed here
// must have a plain ASCII name.
struct NoticeDef {
  const char* subject;
  const char* firstLine;
  const char* secondLine;
  QList<std::pair<const char*, const char*>> lines;  // label, column
};

// The definitions are static, so the returned pointer stays valid. Their lines appear in the body
// in the order given here. A kind without a definition gives nullptr, which is also what
// hasNotices() tests.
const NoticeDef* noticeDef(ReminderKind kind) {
  static const NoticeDef payments{"Предстоящий платеж", "Предстоящий платеж по договору ", "Данные платежа : ",
                                  {{"Номер - ", "nom_plat"}, {"Дата платежа - ", "Data_graf"}, {"Сумма платежа - ", "Summa_graf"}}};
  static const NoticeDef approvals{"Предстоящие согласование", "Предстоящие согласование по договору ",
                                   "Данные согласования : ",
                                   {{"Дата согласования - ", "data_soglas"}, {"Согласователь - ", "name_sog"}, {"Комментарий - ", "Coment"}}};
  static const NoticeDef stages{"Предстоящий этап договора", "Предстоящий этап договора ", "Данные этапа : ",
                                {{"Этап - ", "Dop2"}, {"Дата начала - ", "data_plat"}, {"Дата окончания - ", "data_plat_e"},
                                 {"Исполнитель - ", "Dop3"}, {"Описание этапа - ", "TEXT_MEMO"}}};
  static const NoticeDef claims{"Предстоящие рассмотрение претензии", "Предстоящие рассмотрение претензии по договору ",
                                "Данные претензии : ",
                                {{"Предмет претензиии - ", "PREDMET"}, {"Срок рассмотрения с - ", "PERIOD_S"},
                                 {"Срок рассмотрения по - ", "PERIOD_PO"}, {"Дата рассмотрения (планируемая) - ", "DATE_SMOTR"}}};
  static const NoticeDef agreements{"Окончание доп. соглашения", "Окончание доп. соглашения по договору ",
                                    "Данные доп. соглашения : ",
                                    {{"Номер - ", "Name_Post"}, {"Дата - ", "Contact_post"}, {"Дата окончания - ", "DOP_END"},
                                     {"Описание - ", "Dop1"}}};
  static const NoticeDef ending{"Заканчивается договор", "Заканчивается договор № ", "Краткие данные по договору : ",
                                {{"Номер - ", "Noner_doc"}, {"Дата заключения - ", "Data_z"}, {"Дата окончания - ", "Data_o"},
                                 {"Пролонгация - ", "Dop3"}, {"Сумма - ", "summa"}, {"Контрагенты - ", "agent1"},
                                 {"Исполнитель - ", "Ispoln"}, {"Состояние - ", "Sost"}, {"Предмет - ", "Predmet"}}};
  switch (kind) {
    case ReminderKind::Payments: return &payments;
    case ReminderKind::Approvals: return &approvals;
    case ReminderKind::Stages: return &stages;
    case ReminderKind::Claims: return &claims;
    case ReminderKind::Agreements: return &agreements;
    case ReminderKind::EndingContracts: return &ending;
    default: return nullptr;
  }
}

// Must name a column of the table that tableOf() gives for the same kind, since sendAutoNotice()
// puts both into one UPDATE.
const char* markColumn(ReminderKind kind) { return kind == ReminderKind::EndingContracts ? "IS_MAIL_SET" : "TRUE_SEND"; }

const char* tableOf(ReminderKind kind) {
  switch (kind) {
    case ReminderKind::Payments: return "Grafic_Plat";
    case ReminderKind::Approvals: return "Soglas_tab";
    case ReminderKind::Stages: return "Plateg";
    case ReminderKind::Claims: return "pretenz";
    case ReminderKind::Agreements: return "Postavshik";
    case ReminderKind::EndingContracts: return "Dogovor";
    default: return nullptr;
  }
}

// A row's value by column name as SQL spells it, in any case (the notices name "summa", the
// contract table has "Summa").
QVariant columnValue(const QVariantMap& row, const QString& name) {
  // An exact match wins; only then are the keys scanned without regard to case, so "summa" finds
  // "Summa". A missing column gives an invalid value, which prints as empty text.
  if (const auto it = row.constFind(name); it != row.constEnd()) return *it;
  for (auto it = row.constBegin(); it != row.constEnd(); ++it)
    if (it.key().compare(name, Qt::CaseInsensitive) == 0) return *it;
  return {};
}

}  // namespace

// Recognises a date by its dashes at positions 4 and 7, so "2024-03-05 10:00" becomes "05.03.2024"
// and the time is dropped. The length is tested first because at() needs a valid index. Text that
// has the dashes but does not parse as a date is returned unchanged.
QString reminderValueText(const QVariant& v) {
  const QString text = v.toString();
  if (text.size() >= 10 && text.at(4) == QLatin1Char('-') && text.at(7) == QLatin1Char('-'))
    if (const auto d = parseDate(text.left(10))) return toShownDate(*d);
  return text;
}

bool hasNotices(ReminderKind kind) { return noticeDef(kind) != nullptr; }

// Joins the two heading lines and one line per listed column with line breaks. A kind without a
// definition gives an empty notice. A column without a value still gets its label, apart from the
// case handled in the loop.
Notice composeNotice(ReminderKind kind, const QVariantMap& row, const QString& contractNumber, bool full) {
  const NoticeDef* d = noticeDef(kind);
  if (!d) return {};
  QStringList lines{QString::fromUtf8(d->firstLine) + contractNumber, QString::fromUtf8(d->secondLine)};
  for (const auto& [label, column] : d->lines) {
    const QString name = QString::fromLatin1(column);
    const QVariant value = columnValue(row, name);
    // The kind is tested as well because stages also use a column Dop3, for something else, and
    // that line must stay. For an ending contract the line appears only in the full text and only
    // when it is not blank.
    if (kind == ReminderKind::EndingContracts && name == QLatin1String("Dop3") &&
        (!full || value.toString().trimmed().isEmpty()))
      continue;
    lines << QString::fromUtf8(label) + reminderValueText(value);
  }
  return {QString::fromUtf8(d->subject), lines.join(QLatin1Char('\n'))};
}

// Unlike columnValue() this lookup needs the exact spelling of the key; a row without it gives 0.
qint64 noticeContract(ReminderKind kind, const QVariantMap& row) {
  return (kind == ReminderKind::EndingContracts ? row.value(QStringLiteral("Код")) : row.value(QStringLiteral("DOG_ID")))
      .toLongLong();
}

QString noticeContractNumber(const db::Database& db, qint64 contractId) {
  return db.scalar(QStringLiteral("SELECT Noner_doc FROM Dogovor WHERE \"Код\" = ?"), {contractId}).toString();
}

// Each text is split at commas and semicolons and each part adds at most its first address, so "A;
// B, A" gives A and B. Repeats are dropped by exact comparison, also between the executor and the
// parties. The result is empty when nobody is marked for mailing.
QStringList noticeRecipients(const db::Database& db, qint64 contractId) {
  QStringList out;
  auto take = [&](const QString& text) {
    for (const QString& part : text.split(QRegularExpression(QStringLiteral("[,;]")))) {
      if (const auto a = shell::mailAddresses(part); a && !a->isEmpty() && !out.contains(a->first())) out << a->first();
    }
  };
  QSqlQuery c = db.exec(QStringLiteral("SELECT COALESCE(IS_MAIL_CHECK, 0), MAIL_ISPOLN FROM Dogovor WHERE \"Код\" = ?"),
                        {contractId});
  if (c.next() && c.value(0).toInt() == 1) take(c.value(1).toString());
  QSqlQuery p = db.exec(QStringLiteral("SELECT name_mail FROM Spisok_agent WHERE DOG_ID = ? AND COALESCE(is_mail, 0) = 1"
                                       " ORDER BY \"Код\""),
                        {contractId});
  while (p.next()) take(p.value(0).toString());
  return out;
}

// The outcome starts as Failed, so the early returns for a kind without a table and for a refused
// message need not set it. In the first of these cases the message stays empty.
NoticeResult sendAutoNotice(const Session& session, ReminderKind kind, const QVariantMap& row, const MailSender& send,
                            bool oncePerDay) {
  NoticeResult r;
  const char* table = tableOf(kind);
  if (!table) return r;
  const db::Database& db = session.database();
  const QDate today = session.now().date();
  if (oncePerDay) {
    const auto sent = parseDate(row.value(QStringLiteral("date_send")).toString().left(10));
    // Decided from the row as passed in, before any query. A row sent on 10 March is skipped that
    // day and due again on 11 March; a later date_send skips it too, and an empty or unreadable
    // one does not.
    if (sent && *sent >= today) {
      r.outcome = NoticeOutcome::Skipped;
      return r;
    }
  }
  const qint64 contractId = noticeContract(kind, row);
  const QString number = noticeContractNumber(db, contractId);
  const QStringList to = noticeRecipients(db, contractId);
  if (to.isEmpty()) {
    // The row stays unmarked, so a later run tries it again once an address has been entered.
    r.outcome = NoticeOutcome::NoRecipients;
    return r;
  }
  // The once-a-day run sends the short text; a call without that limit sends the full one.
  const Notice n = composeNotice(kind, row, number, !oncePerDay);
  const shell::SmtpSendResult sent = send({to, n.subject, n.body});
  if (!sent.ok) {
    r.message = sent.message;
    return r;
  }
  // Runs only after the sender reported success, so a failed message can be tried again. Table and
  // column names cannot be bound as parameters and are inserted from the fixed names above. The
  // caller's row is not changed and shows the old date_send until it is read again.
  db.exec(QStringLiteral("UPDATE %1 SET %2 = 1, date_send = ? WHERE \"Код\" = ?")
              .arg(QString::fromLatin1(table), QString::fromLatin1(markColumn(kind))),
          {toDbDate(today), row.value(QStringLiteral("Код"))});
  r.outcome = NoticeOutcome::Sent;
  return r;
}

QList<MailPick> mailPicks(const db::Database& db, qint64 contractId) {
  QList<MailPick> out;
  const QString ispoln = db.scalar(QStringLiteral("SELECT Ispoln FROM Dogovor WHERE \"Код\" = ?"), {contractId}).toString();
  MailPick executor;
  executor.type = QStringLiteral("Исполнитель по договору");
  // An Ispoln of "A / B" gives the name "A". If several executors share that name, the query below
  // takes the one with the lowest key.
  executor.name = ispoln.section(QLatin1Char('/'), 0, 0).trimmed();
  if (!executor.name.isEmpty())
    executor.email = db.scalar(QStringLiteral("SELECT EMAIL FROM ispoln WHERE name_ispoln = ? ORDER BY \"Код\" LIMIT 1"),
                               {executor.name})
                         .toString()
                         .trimmed();
  if (!executor.name.isEmpty()) out << executor;  // a contract without an executor has no such row
  // A party without AGENT_ID is looked up by its name, again taking the lowest key. If that finds
  // nothing the third column is null, and the party is still listed, with no e-mail and not
  // chosen.
  QSqlQuery p = db.exec(QStringLiteral("SELECT s.Name_ag, s.rol_contr, COALESCE(s.AGENT_ID, "
                                       "(SELECT c.\"Код\" FROM ContrAgent c WHERE c.name_agent = s.Name_ag ORDER BY c.\"Код\" LIMIT 1)) "
                                       "FROM Spisok_agent s WHERE s.DOG_ID = ? ORDER BY s.\"Код\""),
                        {contractId});
  while (p.next()) {
    MailPick pick;
    pick.type = QStringLiteral("Контрагент ") + p.value(1).toString();
    pick.name = p.value(0).toString();
    if (!p.value(2).isNull())
      pick.email = references::buildAgentRequisites(db, p.value(2).toLongLong()).fields.value(21).trimmed();
    pick.chosen = !pick.email.isEmpty();
    out << pick;
  }
  return out;
}

// Each row adds exactly one result, sent or not, so the result at index i belongs to the row at
// index i.
QList<shell::SmtpSendResult> sendMailing(const QList<MailingRow>& rows, const MailSender& send) {
  QList<shell::SmtpSendResult> out;
  for (const MailingRow& r : rows) {
    const auto to = shell::mailAddresses(r.email);
    // The whole cell is parsed at once, unlike in noticeRecipients(), so a row with several
    // addresses gives one message to all of them. Both a failed parse and an empty list count as a
    // wrong address.
    if (!to || to->isEmpty()) {
      out << shell::SmtpSendResult{false, QStringLiteral("Не удалось отправить письмо: неверный адрес \"%1\"").arg(r.email)};
      continue;
    }
    out << send({*to, r.type, r.text});
  }
  return out;
}

}  // namespace kv::reminders
