#include "core/shell/sessionsave.h"

#include <QSqlQuery>
#include <QtNumeric>
#include <optional>
#include <utility>

#include "core/db/database.h"
#include "core/session.h"

namespace kv::shell {

namespace {

// A stored number: REAL or INTEGER as stored, text in either decimal mark. nullopt when empty or
// not a number.
std::optional<double> numberOf(const QVariant& v) {
  if (v.isNull()) return std::nullopt;
  QString text = v.toString().trimmed();
  text.replace(QLatin1Char(','), QLatin1Char('.'));
  bool ok = false;
  const double d = text.toDouble(&ok);
  if (!ok) return std::nullopt;
  return d;
}

int horizonOf(const QVariant& v, int fallback) {
  bool ok = false;
  const int n = v.toString().trimmed().toInt(&ok);
  return ok && n >= kHorizonMin && n <= kHorizonMax ? n : fallback;
}

// Writes fixed columns of the first Setings row, making the row when the table has none.
void writeSetingsRow(const Session& session, const std::vector<std::pair<const char*, QVariant>>& values) {
  const db::Database& db = session.database();
  QStringList sets, names, marks;
  QVariantList binds;
  for (const auto& [column, value] : values) {
    const QString name = db::quoteName(QString::fromLatin1(column));
    sets << name + QStringLiteral(" = ?");
    names << name;
    marks << QStringLiteral("?");
    binds << value;
  }
  db::Transaction t(db);
  QSqlQuery q = db.exec(QStringLiteral("UPDATE Setings SET %1 WHERE \"Код\" = (SELECT MIN(\"Код\") FROM Setings)")
                            .arg(sets.join(QStringLiteral(", "))),
                        binds);
  if (q.numRowsAffected() == 0)
    db.exec(QStringLiteral("INSERT INTO Setings (%1) VALUES (%2)")
                .arg(names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
            binds);
  t.commit();
}

QString missingUserMessage(int userId) {
  return QStringLiteral("Запись текущего пользователя не найдена (код %1).").arg(userId);
}

}  // namespace

ProgramSettings readProgramSettings(const db::Database& db) {
  ProgramSettings s;
  QSqlQuery q = db.exec(QStringLiteral(
      "SELECT NDS_DEFAULT, STAVKA_CB, KOF_NEUST, LOAD_TEXT_DATE_DOC, LOAD_TEXT_DATE_PDF, OPTIN_DOG_LIST, "
      "SERVER_MAIL_DB, PATH_MAIL_DB FROM Setings ORDER BY \"Код\" LIMIT 1"));
  if (!q.next()) return s;
  s.ndsDefault = qRound(numberOf(q.value(0)).value_or(0));
  const double stavka = numberOf(q.value(1)).value_or(0);
  s.stavkaCb = stavka == 0 ? 1 : stavka;
  const double kof = numberOf(q.value(2)).value_or(0);
  s.kofNeust = kof == 0 ? 300 : kof;
  s.loadTextDoc = q.value(3).toBool();
  s.loadTextPdf = q.value(4).toBool();
  s.optimDogList = q.value(5).toBool();
  s.serverMailDb = q.value(6).toString();
  s.pathMailDb = q.value(7).toString();
  return s;
}

void saveProgramSettings(const Session& session, const ProgramSettings& settings) {
  writeSetingsRow(session, {{"NDS_DEFAULT", settings.ndsDefault},
                            {"STAVKA_CB", settings.stavkaCb},
                            {"KOF_NEUST", settings.kofNeust},
                            {"OPTIN_DOG_LIST", int(settings.optimDogList)}});
}

void saveFileTextSettings(const Session& session, bool loadTextDoc, bool loadTextPdf) {
  writeSetingsRow(session, {{"LOAD_TEXT_DATE_DOC", int(loadTextDoc)}, {"LOAD_TEXT_DATE_PDF", int(loadTextPdf)}});
}

UserShellSettings readUserShellSettings(const db::Database& db, int userId) {
  QSqlQuery q = db.exec(QStringLiteral(
                            "SELECT nap1, nap2, nap3, nap4, nap5, nap6, nap7, nap8, nap9, nap10, nap11, nap12, "
                            "is_nap_false, IS_CREATE_TAST, FONT_SIZE FROM USERS WHERE \"Код\" = ?"),
                        {userId});
  if (!q.next()) throw db::DbError(missingUserMessage(userId));
  UserShellSettings s;
  for (int i = 0; i < kContractHorizonCount; ++i) s.contractHorizons[i] = horizonOf(q.value(i), kContractHorizonDefault);
  for (int i = 0; i < kTenderHorizonCount; ++i)
    s.tenderHorizons[i] = horizonOf(q.value(kContractHorizonCount + i), kTenderHorizonDefault);
  s.remindersOff = q.value(12).toBool();
  s.offerTask = q.value(13).toBool();
  const int font = q.value(14).toInt();
  s.fontSize = font < 1 ? kDefaultFontSize : font;
  return s;
}

void saveUserShellSettings(const Session& session, const UserShellSettings& settings) {
  if (settings.contractHorizons.size() != kContractHorizonCount ||
      settings.tenderHorizons.size() != kTenderHorizonCount)
    throw db::DbError(QStringLiteral("Неполный набор сроков напоминаний: настройки не сохранены."));
  const db::Database& db = session.database();
  QVariantList binds;
  // nap1..nap7 are text columns, nap8..nap12 integer ones.
  for (int days : settings.contractHorizons) binds << QString::number(days);
  for (int days : settings.tenderHorizons) binds << days;
  binds << int(settings.remindersOff) << int(settings.offerTask) << settings.fontSize << session.userId;
  db::Transaction t(db);
  QSqlQuery q = db.exec(QStringLiteral(
                            "UPDATE USERS SET nap1 = ?, nap2 = ?, nap3 = ?, nap4 = ?, nap5 = ?, nap6 = ?, nap7 = ?, "
                            "nap8 = ?, nap9 = ?, nap10 = ?, nap11 = ?, nap12 = ?, is_nap_false = ?, "
                            "IS_CREATE_TAST = ?, FONT_SIZE = ?, Dop5 = NULL WHERE \"Код\" = ?"),
                        binds);
  if (q.numRowsAffected() != 1) throw db::DbError(missingUserMessage(session.userId));
  t.commit();
}

int fontComboItem(int fontSize) { return fontSize == 12 ? 12 : 10; }

}  // namespace kv::shell
