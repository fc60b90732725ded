#include "contract/addgroup.h"

#include <QDir>
#include <QHash>

#include "contract/contracttypes.h"
#include "contract/numbers.h"
#include "core/db/database.h"
#include "core/rights.h"
#include "core/session.h"
#include "contractregister/contractcommands.h"

namespace kv::contract {

namespace {

// A random number or one by type is taken again this often before the run gives up.
constexpr int kGroupNumberAttempts = 1000;

bool currentContractHasNumber(const db::Database& db, const QString& number) {
  return db.hasRows(QStringLiteral("SELECT 1 FROM Dogovor WHERE Noner_doc = ? AND (ORIGIN_ID IS NULL OR ORIGIN_ID = 0)"),
                    {number});
}

enum class RunFate { Create, Skip, Refuse };

RunFate groupRunFate(const db::Database& db, const GroupOptions& o, const QString& number) {
  if (o.skipExisting && currentContractHasNumber(db, number)) return RunFate::Skip;
  if (number.trimmed().isEmpty() || !isContractNumberFree(db, kContractNumber, 0, number)) return RunFate::Refuse;
  return RunFate::Create;
}

struct GroupNumber {
  QString number;
  RunFate fate = RunFate::Create;
};

// Inside the run's transaction, so a number by type is issued under the same lock as the row.
GroupNumber takeGroupNumber(const db::Database& db, const GroupOptions& o, const QString& key) {
  switch (o.numbering) {
    case GroupNumbering::FolderName: {
      const QString n = folderNameNumber(key);
      return {n, groupRunFate(db, o, n)};
    }
    case GroupNumbering::ByType:
      for (int attempt = 0; attempt < kGroupNumberAttempts; ++attempt) {
        const QString n = nextContractTypeNumber(db, o.typeName, 0);
        if (const RunFate fate = groupRunFate(db, o, n); fate != RunFate::Refuse) return {n, fate};
      }
      throw NumberRefusal(QStringLiteral("Не удалось подобрать свободный номер по шаблону типа «%1».").arg(o.typeName));
    case GroupNumbering::Random:
      // A random number is no document's own: one that a contract has is drawn again rather than
      // leaving the run out.
      for (int attempt = 0; attempt < kGroupNumberAttempts; ++attempt) {
        const QString n = randomContractNumber(db, {}, o.draw);
        if (groupRunFate(db, o, n) == RunFate::Create) return {n, RunFate::Create};
      }
      throw NumberRefusal(QStringLiteral("Не удалось подобрать свободный случайный номер."));
  }
  return {};
}

// The texts of a run's files, got before its transaction so a slow reader never holds the
// database.
QHash<QString, files::FileText> groupFileTexts(const GroupOptions& o, const files::ExtractGates& gates,
                                               const QStringList& paths) {
  QHash<QString, files::FileText> texts;
  for (const QString& p : paths) {
    if (texts.contains(p) || !files::willExtractText(p, gates)) continue;
    texts.insert(p, o.text.extract ? o.text.extract(p, gates) : files::extractFileText(p, gates));
  }
  return texts;
}

QString groupFailureText(const QString& key, const QString& cause, int created) {
  return QStringLiteral("Не удалось создать документ для «%1».\n%2\nСоздано документов до ошибки: %3.")
      .arg(QDir::toNativeSeparators(key), cause)
      .arg(created);
}

}  // namespace

QList<GroupRun> groupRuns(const QList<BulkFile>& rows, BulkVariant variant) {
  QList<GroupRun> runs;
  for (const BulkFile& f : rows) {
    const QString key = counterparties::bulkKey(f, variant);
    if (runs.isEmpty() || runs.last().key != key) runs.append(GroupRun{key, {}});
    runs.last().files << f.file;
  }
  return runs;
}

QString plannedGroupText(const QList<BulkFile>& rows, BulkVariant variant) {
  return QStringLiteral("Будет создано документов: %1").arg(groupRuns(rows, variant).size());
}

QString folderNameNumber(const QString& key) {
  return key.mid(std::max(key.lastIndexOf(u'/'), key.lastIndexOf(u'\\')) + 1);
}

QString GroupResult::message() const {
  QStringList lines{kGroupDoneMessage, QStringLiteral("Создано документов: %1.").arg(created)};
  if (skipped > 0)
    lines << QStringLiteral("Не созданы, так как документ с таким номером уже есть в базе: %1.").arg(skipped);
  if (!refused.isEmpty())
    lines << QStringLiteral("Не созданы, так как повторение номера договора запрещено: %1.").arg(refused.join(QStringLiteral(", ")));
  return lines.join(u'\n');
}

void checkGroupOptions(const Session& session, const GroupOptions& options) {
  requireRight(session, QStringLiteral("IS_DOG"));
  files::requireFileRight(session, files::FileTable::Contract, {});
  contractreg::newContractFolder(session, options.folderId);
  if (options.numbering == GroupNumbering::ByType) {
    if (options.typeName.trimmed().isEmpty()) throw Refusal(kGroupNoTypeMessage);
    if (!contractTypeExists(session.database(), options.typeName)) throw Refusal(kGroupTypeGoneMessage);
  }
  if (options.numbering == GroupNumbering::FolderName && options.variant == BulkVariant::PerFile)
    throw Refusal(kGroupFolderNumberingMessage);
}

GroupResult createContractsFromFiles(const Session& session, const QList<BulkFile>& rows, const GroupOptions& options,
                                     const std::function<void(int done, int total)>& progress) {
  checkGroupOptions(session, options);
  const db::Database& db = session.database();
  const int total = int(rows.size());
  int done = 0;
  auto advance = [&](int n) {
    done += n;
    if (progress) progress(done, total);
  };
  // The settings are read once for the whole call, not per run.
  const files::ExtractGates gates = files::extractGates(db, options.text.force);
  GroupResult r;
  for (const GroupRun& run : groupRuns(rows, options.variant)) {
    try {
      // A folder's own number is known before the transaction: a run that makes nothing reads no texts.
      const bool knownIdle = options.numbering == GroupNumbering::FolderName &&
                             groupRunFate(db, options, folderNameNumber(run.key)) != RunFate::Create;
      QHash<QString, files::FileText> texts = knownIdle ? QHash<QString, files::FileText>{}
                                                        : groupFileTexts(options, gates, run.files);
      db::Transaction t(db);
      const auto [number, fate] = takeGroupNumber(db, options, run.key);
      if (fate != RunFate::Create) {
        t.commit();  // keeps a type's counter moved for this run
        if (fate == RunFate::Skip)
          ++r.skipped;
        else
          r.refused << (number.trimmed().isEmpty() ? QDir::toNativeSeparators(run.key) : number);
        advance(int(run.files.size()));
        continue;
      }
      // Its holder went away since the look before the transaction: the texts are read now.
      if (knownIdle) texts = groupFileTexts(options, gates, run.files);
      const qint64 id = contractreg::insertNewContract(session, {number, options.typeName, options.folderId, true});
      for (const QString& path : run.files) {
        files::TextOptions text;
        text.extract = [got = texts.value(path)](const QString&, const files::ExtractGates&) { return got; };
        if (!files::AddContractFile(session, id, path, text))
          throw files::FileReadError(QStringLiteral("Файл «%1» не найден.").arg(QDir::toNativeSeparators(path)));
      }
      t.commit();
      ++r.created;
      r.attached += int(run.files.size());
      advance(int(run.files.size()));
    } catch (const Refusal& e) {
      throw GroupRunError(groupFailureText(run.key, e.message(), r.created), e.detail(), r);
    } catch (const std::runtime_error& e) {
      // Outside code's failures carry their text as UTF-8.
      throw GroupRunError(groupFailureText(run.key, QString::fromUtf8(e.what()), r.created), {}, r);
    }
  }
  return r;
}

}  // namespace kv::contract
