#include "core/shapes/register.h"

#include <QRandomGenerator>

#include "core/db/database.h"
#include "core/dialogs.h"
#include "core/files/objectfiles.h"
#include "core/journal/journal.h"
#include "core/records/record.h"
#include "core/rights.h"
#include "core/session.h"

namespace kv::shapes {

std::optional<QString> askRegisterNumber(const RegisterDeclaration& r) {
  const RegisterDeclaration::NumberQuestion& q = r.number;
  if (!q.randomQuestion.isEmpty() && ui::AskYesNo(q.randomQuestion) == ui::kYes)
    return QString::number(QRandomGenerator::global()->bounded(100000));
  for (;;) {
    QString number;
    if (ui::InputText(q.caption, q.prompt, number) != ui::kYes) return std::nullopt;
    number.remove(QLatin1Char('\''));
    if (!number.trimmed().isEmpty()) return number;
    ui::ShowInfo(q.emptyMessage);
  }
}

qint64 addRegisterRecord(const Session& s, const RegisterDeclaration& r, const QString& number, qint64 folder,
                         const contracts::ContractContext& contract) {
  requireRight(s, r.list.editBan);
  QVariantMap values{{r.numberColumn, number}};
  if (r.list.folders) values.insert(r.list.folders->memberColumn, folder);
  if (contract.id > 0) {
    values.insert(r.contractColumn, contract.id);
    values.insert(r.contractNumberColumn, contract.number);
  }
  const db::Database& db = s.database();
  db::Transaction t(db);
  const qint64 key = db.insert(r.record->table, values);
  AddJournalEntry(s, r.added.first, r.added.second.arg(number));
  t.commit();
  return key;
}

QList<qint64> deleteRegisterRecord(const Session& s, const RegisterDeclaration& r, qint64 key) {
  requireRight(s, r.list.editBan);
  const db::Database& db = s.database();
  const QString table = db::quoteName(r.record->table), keyColumn = db::quoteName(r.record->key);
  db::Transaction t(db);
  const QString number = db.scalar(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                                       .arg(db::quoteName(r.numberColumn), table, keyColumn), {key}).toString();
  AddJournalEntry(s, r.deleted.first, r.deleted.second.arg(number));
  db.exec(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(table, keyColumn), {key});
  QList<qint64> files;
  if (!r.fileKind.isEmpty()) files = files::deleteObjectFileRows(s, r.fileKind, QString::number(key));
  t.commit();
  return files;
}

}  // namespace kv::shapes
