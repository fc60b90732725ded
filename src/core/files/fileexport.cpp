#include "core/files/fileexport.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlQuery>

#include <filesystem>
#include <memory>

#include "core/db/database.h"
#include "core/files/bodystore.h"
#include "core/files/objectfiles.h"
#include "core/files/tempcopies.h"
#include "core/office/docxwriter.h"
#include "core/session.h"

namespace kv::files {

namespace {

// A kind of document hanging on a contract: the subfolder of its files and the query giving the
// KOD_OBJ of its rows (bound: the contract's key).
struct ContractGroup {
  const char* folder;
  const char* objectsSql;
  const char* fileKind;
};

const ContractGroup kContractGroups[] = {
    {"Внутренние документы", "SELECT CAST(KOD AS TEXT) FROM DOC WHERE DOG_ID = ?", "4"},
    {"Судебные дела", "SELECT NOMER FROM sud_del WHERE DOG_ID = ?", "1"},
    {"Счета", "SELECT CAST(ID AS TEXT) FROM ACT WHERE DOC_ID = ? AND TYPE_ACT = 2", "34"},
    {"Акты", "SELECT CAST(ID AS TEXT) FROM ACT WHERE DOC_ID = ? AND (TYPE_ACT IS NULL OR TYPE_ACT = 0)", "30"},
    {"Счет-фактуры", "SELECT CAST(ID AS TEXT) FROM SHET WHERE DOC_ID = ?", "31"},
    {"КС", "SELECT CAST(ID AS TEXT) FROM ACT WHERE DOC_ID = ? AND (TYPE_ACT = 1 OR TYPE_ACT BETWEEN 3 AND 10)", "33"},
    {"Спецификации", "SELECT CAST(ID AS TEXT) FROM DOC_SPECIF WHERE DOG_ID = ?", "36"},
    {"Доверенности", "SELECT CAST(KOD AS TEXT) FROM DOVER WHERE DOG_ID = ?", "7"},
};

// One file to write: where its body is, and the name it is stored under.
struct PendingFile {
  enum class Source { Contract, Object, Template } source;
  qint64 key;
  QString name;
};

enum class Prefix { Underscore, Direct };

QString prefixedName(Prefix how, int n, const QString& name) {
  return QString::number(n) + (how == Prefix::Underscore ? QStringLiteral("_ ") : QString()) + name;
}

void makeFolder(const QString& path) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path.toStdString()), ec);
  if (ec)
    throw FileReadError(QStringLiteral("Не удалось создать папку «%1»: %2")
                            .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(ec.message().c_str())));
}

// The stored files of a kind whose KOD_OBJ meets `owner`, a condition of the program's own
// with its values bound.
QList<PendingFile> objectFiles(const db::Database& db, const QString& kind, const QString& owner,
                               const QVariantList& ownerBinds) {
  QSqlQuery q = db.exec(QStringLiteral("SELECT KOD, NAME_FILES FROM FILES_OTHE WHERE IS_FILES = ? AND %1 "
                                       "AND COALESCE(IS_LINK, 0) = 0 AND COALESCE(NAME_FILES, '') <> '' ORDER BY KOD")
                            .arg(owner),
                        QVariantList{kind} + ownerBinds);
  QList<PendingFile> out;
  while (q.next()) out.push_back({PendingFile::Source::Object, q.value(0).toLongLong(), q.value(1).toString()});
  return out;
}

class Exporter {
 public:
  Exporter(const Session& session, const ExportHooks& hooks)
      : db_(session.database()), hooks_(hooks), store_(bodyStoreFor(session)) {}

  FolderExportResult result;

  void contract(qint64 key, const QString& root) {
    QSqlQuery row = db_.exec(QStringLiteral("SELECT Noner_doc FROM Dogovor WHERE \"Код\" = ?"), {key});
    if (!row.next()) return;
    const QString number = row.value(0).toString();
    // Not held open while the files are written: an open read keeps other users from writing.
    row.finish();
    const QString folder = objectFolder(root, number);

    QList<PendingFile> files;
    QSqlQuery q = db_.exec(QStringLiteral("SELECT \"Код\", file FROM Files WHERE DOG_ID = ? AND COALESCE(IS_LINK, 0) = 0 "
                                          "ORDER BY \"Код\""),
                           {key});
    while (q.next()) files.push_back({PendingFile::Source::Contract, q.value(0).toLongLong(), q.value(1).toString()});
    q.finish();
    writeGroup(QStringLiteral("Файлы договора"), folder, files);

    files.clear();
    q = db_.exec(QStringLiteral("SELECT \"Код\", pole3 FROM tab_dop WHERE DOG_ID = ? ORDER BY \"Код\""), {key});
    while (q.next()) files.push_back({PendingFile::Source::Template, q.value(0).toLongLong(), q.value(1).toString()});
    q.finish();
    // A generated document is named by what its bytes are: a package or the older format.
    for (PendingFile& f : files)
      f.name += office::wordExtensionFor(
          readRowBlobHead(db_, QStringLiteral("tab_dop"), QStringLiteral("Код"), QStringLiteral("FILE_DATA"), f.key, 4));
    writeGroup(QStringLiteral("Файлы шаблонов договора"), folder, files);

    for (const ContractGroup& g : kContractGroups) {
      const QList<PendingFile> groupFiles =
          objectFiles(db_, QString::fromLatin1(g.fileKind),
                      QStringLiteral("KOD_OBJ IN (%1)").arg(QString::fromUtf8(g.objectsSql)), {key});
      if (groupFiles.isEmpty()) continue;
      const QString sub = QDir(folder).filePath(QString::fromUtf8(g.folder));
      makeFolder(sub);
      writeGroup(QString::fromUtf8(g.folder), sub, groupFiles);
    }
  }

  void counterparty(qint64 key, const QString& root) {
    QSqlQuery row = db_.exec(QStringLiteral("SELECT name_agent, INN FROM ContrAgent WHERE \"Код\" = ?"), {key});
    if (!row.next()) return;
    QString name = exportFolderName(row.value(0).toString().trimmed());
    const QString inn = row.value(1).toString().trimmed();
    row.finish();
    if (!inn.isEmpty()) name += QLatin1Char(' ') + inn;
    const QString folder = objectFolder(root, name);
    writeGroup(QStringLiteral("Файлы контрагента"), folder,
               objectFiles(db_, kCounterpartyFileKind, QStringLiteral("KOD_OBJ = ?"), {counterpartyFileKey(key)}));
  }

  void other(qint64 key, const QString& root, const OtherExportKind& kind) {
    QString columns = db::quoteName(kind.nameColumn);
    if (!kind.name2Column.isEmpty()) columns += QStringLiteral(", ") + db::quoteName(kind.name2Column);
    QSqlQuery row = db_.exec(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                                 .arg(columns, db::quoteName(kind.table), db::quoteName(kind.keyColumn)),
                             {key});
    if (!row.next()) return;
    QString name = row.value(0).toString().trimmed();
    if (!kind.name2Column.isEmpty()) name += QLatin1Char(' ') + row.value(1).toString().trimmed();
    row.finish();
    const QString folder = objectFolder(root, name);
    writeGroup(kind.caption, folder, objectFiles(db_, kind.fileKind, QStringLiteral("KOD_OBJ = ?"), {QString::number(key)}));
  }

 private:
  QString objectFolder(const QString& root, const QString& name) {
    const QString folder = QDir(root).filePath(exportFolderName(name));
    makeFolder(folder);
    ++result.objects;
    return folder;
  }

  void writeGroup(const QString& label, const QString& folder, const QList<PendingFile>& files) {
    if (hooks_.groupStarted) hooks_.groupStarted(label, int(files.size()));
    for (int i = 0; i < files.size(); ++i) {
      if (hooks_.fileStep) hooks_.fileStep(i);
      write(folder, files[i]);
    }
    if (hooks_.groupFinished) hooks_.groupFinished();
  }

  void write(const QString& folder, const PendingFile& f) {
    const QString target = QDir(folder).filePath(freeStoredFileName(folder, f.name, f.source == PendingFile::Source::Contract));
    bool written = false;
    switch (f.source) {
      case PendingFile::Source::Contract:
        written = writeBodyFile(target, [&](QIODevice& out) { return store_->readTo(FileTable::Contract, f.key, out); });
        break;
      case PendingFile::Source::Object:
        written = writeBodyFile(target, [&](QIODevice& out) { return store_->readTo(FileTable::Object, f.key, out); });
        break;
      case PendingFile::Source::Template:
        // Generated documents are kept in their row whatever the installation's store.
        written = writeBodyFile(target, [&](QIODevice& out) {
          return readRowBlobTo(db_, QStringLiteral("tab_dop"), QStringLiteral("Код"), QStringLiteral("FILE_DATA"), f.key,
                               out);
        });
        break;
    }
    if (written)
      ++result.written;
    else
      ++result.missing;
  }

  const db::Database& db_;
  const ExportHooks& hooks_;
  std::unique_ptr<BodyStore> store_;
};

void checkOtherKind(const db::Database& db, const OtherExportKind& kind) {
  const QStringList columns = db.columns(kind.table);
  bool known = !columns.isEmpty() && columns.contains(kind.keyColumn) && columns.contains(kind.nameColumn) &&
               (kind.name2Column.isEmpty() || columns.contains(kind.name2Column));
  if (!known)
    throw FileReadError(QStringLiteral("Таблица «%1» не подходит для выгрузки файлов.").arg(kind.table));
}

}  // namespace

const OtherExportKind& powerOfAttorneyExportKind() {
  static const OtherExportKind kind{QStringLiteral("Выгрузка файлов доверенностей"), QStringLiteral("DOVER"),
                                    QStringLiteral("KOD"), QStringLiteral("NOMER"), QString(), QStringLiteral("7")};
  return kind;
}

QString exportFolderName(const QString& text) {
  QString name;
  name.reserve(text.size());
  for (const QChar c : text)
    if (c != u'"' && c != u'\\' && c != u'/' && c != u'|' && c.unicode() != 0) name += c;
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return QStringLiteral("_");
  return name;
}

QString makeExportFolder(const QString& parent, const QString& name) {
  if (name.contains(u'/') || name.contains(u'\\') || name.contains(QChar(0)) || name == QLatin1String(".") ||
      name == QLatin1String(".."))
    throw FileReadError(
        QStringLiteral("Название папки не может содержать знаки «/» и «\\» и не может быть «.» или «..»."));
  const QString path = QDir(parent).filePath(name);
  makeFolder(path);
  return path;
}

QString freeExportName(const QString& folder, const QString& name, const std::function<QString(int)>& prefixed) {
  const QDir dir(folder);
  auto taken = [&](const QString& n) { return QFileInfo::exists(dir.filePath(n)); };
  if (!taken(name)) return name;
  // Random draws first, as the numbers were always given; a nearly full range is walked in turn.
  for (int i = 0; i < 1000; ++i) {
    const QString n = prefixed(int(QRandomGenerator::global()->bounded(100000)));
    if (!taken(n)) return n;
  }
  for (int n = 0; n < 100000; ++n)
    if (!taken(prefixed(n))) return prefixed(n);
  throw FileReadError(QStringLiteral("В папке «%1» нет свободного имени для файла «%2».")
                          .arg(QDir::toNativeSeparators(folder), name));
}

FolderExportResult exportFilesToFolders(const Session& session, ExportMode mode, const QList<qint64>& keys,
                                        const QString& root, const ExportHooks& hooks, const OtherExportKind* other) {
  if (root.isEmpty() || !QFileInfo(root).isDir())
    throw FileReadError(QStringLiteral("Папка «%1» не найдена.").arg(QDir::toNativeSeparators(root)));
  if (mode == ExportMode::Other) {
    if (!other) throw FileReadError(QStringLiteral("Не задан вид объектов для выгрузки файлов."));
    checkOtherKind(session.database(), *other);
  }
  Exporter ex(session, hooks);
  for (int i = 0; i < keys.size(); ++i) {
    if (hooks.objectStep) hooks.objectStep(i, int(keys.size()));
    switch (mode) {
      case ExportMode::Contract: ex.contract(keys[i], root); break;
      case ExportMode::Counterparty: ex.counterparty(keys[i], root); break;
      case ExportMode::Other: ex.other(keys[i], root, *other); break;
    }
  }
  if (hooks.objectStep) hooks.objectStep(int(keys.size()), int(keys.size()));
  return ex.result;
}

QString freeStoredFileName(const QString& folder, const QString& storedName, bool contractFile) {
  const Prefix how = contractFile ? Prefix::Underscore : Prefix::Direct;
  const QString base = safeFileName(storedName);
  return freeExportName(folder, base, [&](int n) { return safeFileName(prefixedName(how, n, base)); });
}

QString exportDoneMessage(const FolderExportResult& r) {
  QString text = QStringLiteral("Экспорт завершен!");
  if (r.missing > 0)
    text += QStringLiteral("\nНе найдено в хранилище файлов: %1.").arg(r.missing);
  return text;
}

}  // namespace kv::files
