#include "contractregister/archives.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>

#include "core/contracts/contractops.h"
#include "core/db/database.h"
#include "core/db/schema.h"
#include "core/db/upgrade.h"
#include "core/files/tempcopies.h"
#include "core/html/htmlreport.h"
#include "core/refusal.h"
#include "core/rights.h"
#include "core/util/dates.h"
#include "core/util/money.h"

namespace kv::reg {

namespace {

const QString kExtension = QStringLiteral(".ARH");

QString folderOf(const Session& session) {
  if (session.dbFolder.isEmpty()) throw Refusal(QStringLiteral("Не задана папка базы данных."));
  return session.dbFolder;
}

// An archive path of the database folder: its own name, the archive extension, inside the folder.
QString checkedArchivePath(const Session& session, const QString& path) {
  const QFileInfo fi(path);
  const QString folder = QDir(folderOf(session)).canonicalPath();
  if (!fi.fileName().endsWith(kExtension, Qt::CaseInsensitive) || QDir(fi.absolutePath()).canonicalPath() != folder)
    throw Refusal(kArchiveMissing);
  return fi.absoluteFilePath();
}

// A stored value as the card shows it: dates as dd.MM.yyyy, yes-no columns as "Да"/"Нет".
QString shown(const db::Table* table, const QString& column, const QVariant& v) {
  if (v.isNull()) return {};
  if (table)
    for (const db::Column& c : table->columns)
      if (column.compare(QString::fromUtf8(c.name), Qt::CaseInsensitive) == 0) {
        if (c.type == db::ColType::Bit) return v.toInt() ? QStringLiteral("Да") : QStringLiteral("Нет");
        if (c.type == db::ColType::DateTime) {
          const QDate d = dateOfValue(v);
          return d.isValid() ? toShownDate(d) : v.toString();
        }
      }
  return html::yesNoText(v.toString());
}

QString money(const QVariant& v) {
  const std::optional<Money> m = Money::parse(v.toString());
  return (m ? *m : Money()).toText(true);
}

struct SectionColumn {
  const char* name;
  const char* caption;
  bool sum = false;
};
struct Section {
  const char* title;
  const char* table;
  std::vector<SectionColumn> columns;
};

// The sections of the card, in the order of the contract's tabs, with the columns of their grids.
const std::vector<Section>& sections() {
  static const std::vector<Section> list = {
      {"Контрагенты", "Spisok_agent", {{"Name_ag", "Контрагент"}, {"rol_contr", "Роль"}}},
      {"Согласования",
       "Soglas_tab",
       {{"name_sog", "Согласователь"},
        {"DATE_PEREDACHI", "Дата передачи на согласование"},
        {"data_soglas", "Дата окончания согласования"},
        {"DATE_VOZRAT", "Дата возврата с согласования"},
        {"Fact_sog", "Факт. дата согласования"},
        {"sost_soglas", "Состояние"},
        {"Coment", "Комментарий"}}},
      {"Файлы", "Files", {{"name_file", "Описание"}, {"file", "Файл"}, {"DATE_ADD", "Дата добавления"}}},
      {"Платежи",
       "Grafic_Plat",
       {{"nom_plat", "Номер"},
        {"sosot", "Состояние"},
        {"Data_graf", "Дата"},
        {"cursum", "Сумма", true},
        {"data_plat", "Факт. дата"},
        {"curplat", "Факт. сумма", true},
        {"raz_sum", "Остаток", true}}},
      {"Прочее", "Prochee", {{"Dop_name", "Наименование"}, {"Dop_com", "Значение"}}},
      {"Доп. соглашения",
       "Postavshik",
       {{"Name_Post", "Номер"}, {"Contact_post", "Дата"}, {"Dop1", "Описание"}, {"NOMER_SUB", "Субподряд"}}},
      {"Шаблоны", "tab_dop", {{"pole1", "Наименование"}, {"pole3", "Файл"}, {"DATE_ADD", "Дата добавления"}}},
      {"Пользователи", "Potrebitel", {{"Name_potr", "Пользователь"}}},
      {"Этапы",
       "Plateg",
       {{"Dop2", "Этап"}, {"data_plat", "Дата"}, {"Summa_plat", "Сумма", true}, {"STATUS_WORK", "Состояние"}}},
      {"Претензии",
       "pretenz",
       {{"NUMBERS", "Номер"},
        {"DATESTART", "Дата"},
        {"PREDMET", "Предмет"},
        {"STATUS", "Состояние"},
        {"SUMMS", "Сумма", true}}},
  };
  return list;
}

}  // namespace

void requireArchiveRight(const Session& session) { requireRight(session, QStringLiteral("IS_ARH")); }

QStringList listArchives(const Session& session) {
  QDir dir(folderOf(session));
  QStringList names;
  for (const QFileInfo& fi : dir.entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase))
    if (fi.fileName().endsWith(kExtension, Qt::CaseInsensitive)) names << fi.fileName();
  return names;
}

QString createArchive(const Session& session, const QString& typedName) {
  requireArchiveRight(session);
  QString name = typedName;
  name.remove(QLatin1Char('\'')).remove(QChar(0x2019));
  name = name.trimmed();
  if (name.isEmpty()) return {};
  if (files::safeFileName(name + kExtension) != name + kExtension)
    throw Refusal(QStringLiteral("Недопустимое имя архива: «%1». Имя не может содержать знаки / \\ : * ? \" < > |.")
                      .arg(name));
  const QString path = QDir(folderOf(session)).filePath(name + kExtension);
  if (QFileInfo::exists(path)) throw Refusal(QStringLiteral("Архив с данным именем уже существует!"));
  const QString source = QDir(session.programFolder).filePath(kArchiveTemplate);
  if (!QFileInfo::exists(source))
    throw Refusal(QStringLiteral("Не найден файл пустого архива %1 в папке программы.").arg(kArchiveTemplate));
  if (!QFile::copy(source, path)) throw Refusal(QStringLiteral("Не удалось создать архив %1.").arg(path));
  QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  return path;
}

void deleteArchive(const Session& session, const QString& path) {
  requireArchiveRight(session);
  const QString file = checkedArchivePath(session, path);
  if (!QFileInfo::exists(file)) throw Refusal(kArchiveMissing);
  if (!QFile::remove(file)) throw Refusal(QStringLiteral("Не удалось удалить архив %1.").arg(file));
  for (const char* side : {"-wal", "-shm", "-journal"}) QFile::remove(file + QString::fromLatin1(side));
}

ContractArchive::ContractArchive(const Session& main, const QString& path, const UpgradeQuestion& askUpgrade)
    : db_(std::make_unique<db::Database>()), session_(main) {
  requireArchiveRight(main);
  const QString file = checkedArchivePath(main, path);
  if (!QFileInfo::exists(file)) throw Refusal(kArchiveMissing);
  try {
    db_->open(file);
  } catch (const db::DbError& e) {
    throw Refusal(QStringLiteral("Файл %1 не является архивом договоров.").arg(file), e.fullText());
  }
  const db::VersionInfo v = db::checkSchemaVersion(*db_);
  if (v.state == db::VersionState::NoVersionTable)
    throw Refusal(QStringLiteral("Файл %1 не является архивом договоров.").arg(file));
  if (v.state == db::VersionState::Newer)
    throw Refusal(QStringLiteral("Архив %1 сделан более новой версией программы (версия базы %2). Обновите программу.")
                      .arg(file, v.found));
  if (v.state == db::VersionState::Older || !db::schemaIsComplete(*db_)) {
    if (!askUpgrade || !askUpgrade()) throw Refusal(QStringLiteral("Архив не обновлён и не открыт."));
    db::upgradeSchema(*db_);
  }
  session_.db = db_.get();
  // Bodies of an archive's files are kept in its rows, whatever store the working database uses.
  session_.install.fileStoreEnabled = false;
  // A move between the two files that a kill left half done is put right before anything is shown.
  try {
    contracts::recoverContractMoves(main, session_);
  } catch (const db::DbError& e) {
    qWarning("archive moves not checked: %s", qPrintable(e.fullText()));
  }
}

ContractArchive::~ContractArchive() = default;

QString ContractArchive::path() const { return db_->path(); }
const db::Database& ContractArchive::database() const { return *db_; }

const std::vector<ContractArchive::Column>& ContractArchive::listColumns() {
  static const std::vector<Column> list = {
      {"Noner_doc", "Номер", false},    {"Data_s", "Дата создания", false}, {"Data_z", "Дата заключения", false},
      {"Data_o", "Дата окончания", false}, {"Summa", "Сумма", true},       {"ostatok", "Остаток", true},
      {"valut", "Валюта", false},       {"agent1", "Контрагенты", false},   {"Ispoln", "Исполнитель", false},
      {"Sost", "Состояние", false},     {"Predmet", "Предмет", false},      {"Papka", "Папка", false},
  };
  return list;
}

QString ContractArchive::listSql() const {
  QStringList cols{QStringLiteral("\"Код\"")};
  for (const Column& c : listColumns()) {
    const QString name = QString::fromUtf8(c.name);
    cols << ((c.sum && session_.hideContractSums) ? QStringLiteral("NULL AS ") + db::quoteName(name)
                                                   : db::quoteName(name));
  }
  return QStringLiteral("SELECT %1 FROM Dogovor WHERE COALESCE(ORIGIN_ID, 0) = 0 ORDER BY Noner_doc")
      .arg(cols.join(QStringLiteral(", ")));
}

bool ContractArchive::hasNumber(const QString& number) const {
  return db_->hasRows(QStringLiteral("SELECT 1 FROM Dogovor WHERE Noner_doc = ? AND COALESCE(ORIGIN_ID, 0) = 0"),
                      {number});
}

contracts::ContractMove ContractArchive::add(const Session& main, qint64 contractId, bool deleteFromMain) {
  requireArchiveRight(main);
  const QVariant number =
      main.database().scalar(QStringLiteral("SELECT Noner_doc FROM Dogovor WHERE \"Код\" = ?"), {contractId});
  if (!number.isValid()) throw Refusal(QStringLiteral("Договор не найден."));
  if (hasNumber(number.toString()))
    throw Refusal(QStringLiteral("В данном архиве уже существует договор с номером ") + number.toString() +
                  QStringLiteral(". Данный договор не добавлен в архив!"));
  return contracts::moveContract(main, session_, contractId, deleteFromMain, contracts::MoveWay::IntoArchive);
}

void ContractArchive::remove(qint64 archivedId) {
  requireArchiveRight(session_);
  contracts::DeleteContractCascade(session_, archivedId);
}

void ContractArchive::card(qint64 archivedId, html::HtmlReport& report) const {
  const db::Schema& schema = db::mainSchema();
  QSqlQuery head = db_->exec(QStringLiteral("SELECT * FROM Dogovor WHERE \"Код\" = ?"), {archivedId});
  if (!head.next()) throw Refusal(QStringLiteral("Договор не найден в архиве."));
  const db::Table* contractTable = schema.find(QStringLiteral("Dogovor"));
  report.title(QStringLiteral("Карточка договора № ") + head.value(QStringLiteral("Noner_doc")).toString());
  report.rule();
  for (const Column& c : listColumns()) {
    if (c.sum && session_.hideContractSums) continue;
    const QString name = QString::fromUtf8(c.name);
    const QString value = c.sum ? money(head.value(name)) : shown(contractTable, name, head.value(name));
    report.field(QString::fromUtf8(c.caption), value);
  }
  head.finish();

  for (const Section& s : sections()) {
    const QString table = QString::fromUtf8(s.table);
    const db::Table* decl = schema.find(table);
    QStringList header;
    std::vector<const SectionColumn*> shownColumns;
    for (const SectionColumn& c : s.columns) {
      if (c.sum && session_.hideContractSums) continue;
      header << QString::fromUtf8(c.caption);
      shownColumns.push_back(&c);
    }
    const bool payments = table == QLatin1String("Grafic_Plat");
    const QString select =
        payments ? QStringLiteral("SELECT *, COALESCE(CCUR(Summa_graf), 0) AS cursum, COALESCE(CCUR(plat_Sum), 0) AS curplat,"
                                  " COALESCE(CCUR(Summa_graf), 0) - COALESCE(CCUR(plat_Sum), 0) AS raz_sum")
                 : QStringLiteral("SELECT *");
    QSqlQuery q = db_->exec(select + QStringLiteral(" FROM %1 WHERE DOG_ID = ? ORDER BY %2")
                                         .arg(db::quoteName(table), db::quoteName(QString::fromUtf8(decl->columns[0].name))),
                            {archivedId});
    QList<QStringList> rows;
    while (q.next()) {
      QStringList cells;
      for (const SectionColumn* c : shownColumns) {
        const QString name = QString::fromUtf8(c->name);
        cells << (c->sum ? money(q.value(name)) : shown(decl, name, q.value(name)));
      }
      rows << cells;
    }
    db_->check(q);
    report.lineBreak();
    report.line(QString::fromUtf8(s.title));
    report.table(header, rows);
  }
}

}  // namespace kv::reg
