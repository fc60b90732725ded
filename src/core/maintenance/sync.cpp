#include "core/maintenance/sync.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QSqlQuery>
#include <QSqlRecord>
#include <memory>
#include <optional>
#include <vector>

#include "core/db/database.h"
#include "core/db/onlinecopy.h"
#include "core/files/bodystore.h"
#include "core/journal/journal.h"
#include "core/maintenance/backuprestore.h"
#include "core/refusal.h"
#include "core/rights.h"
#include "core/session.h"

namespace kv::maintenance {

namespace {

// How a dependent row names its parent.
enum class Link {
  Key,      // the parent's key
  KeyText,  // the parent's key as text (attached files' KOD_OBJ)
  Natural,  // the parent's natural key text
};

struct Ref {
  const char* column;
  const char* table;  // the table whose key the column holds (as a number or as text)
  // A table that is not copied: its key column, and the column naming a row alike in both files
  // (none: no row of the subordinate can be told to be the same, so the link is emptied).
  const char* outsideKey = nullptr;
  const char* outsideNatural = nullptr;
};

struct TableCopy {
  const char* kind;
  const char* table;
  const char* key;
  const char* natural;
  std::vector<Ref> refs;
  const char* where = nullptr;  // a fixed further condition
  const char* link = nullptr;   // dependent tables: the column naming the parent
  Link linkKind = Link::Key;
  // Folders: a missing one is added with its name and parent only, an existing one never changed.
  bool addOnly = false;
  std::optional<files::FileTable> bodies;  // file rows: their bodies go with them
};

struct Step {
  TableCopy top;
  std::vector<TableCopy> children;
};

// Keys of rows that are not copied: users and contract categories by their names, the rest emptied.
Ref userRef(const char* column) { return {column, "USERS", "Код", "NAME_US"}; }
Ref agentRef(const char* column) { return {column, "ContrAgent"}; }
Ref personRef(const char* column) { return {column, "ispoln"}; }

// In the order they are copied: directories and counterparties first, so every key that a later
// row holds has its subordinate's counterpart by then. Links between the registers (a claim's
// court case, a letter's reply) are turned once every table is copied.
std::vector<Step> makeSteps(SyncKind kind) {
  using files::FileTable;
  std::vector<Step> list = {
      {{"контрагент", "ContrAgent", "Код", "name_agent", {{"PAPKA", "PAPKI_AGENT", "ID", "NAMEPAPKA"}}}, {}},
      {{"значение справочника", "SPR", "Код", "SPR_VALUE", {}}, {}},
      {{"суд", "SPR_SUD", "KOD", "name_sud", {}}, {}},
      {{"валюта", "Valuta", "Код", "name_valuta", {}}, {}},
      {{"роль", "Roli", "Код", "name_rol", {}}, {}},
      {{"исполнитель", "ispoln", "Код", "name_ispoln", {agentRef("AGENT_ID")}}, {}},
      {{"папка", "Papki", "Код", "name_papka", {{"IS_PARENT", "Papki"}}, nullptr, nullptr, Link::Key, true}, {}},
      {{"договор", "Dogovor", "Код", "Noner_doc",
        {{"PAPK_ID", "Papki"}, personRef("IspolnID"), personRef("INICIATORID"), {"DOG_ID", "Dogovor"},
         {"KATEGORY_ID", "KAT_DOG", "ID", "KAT_NAME"}, {"ID_REQUEST", "REQUESTS", "ID", "NOMER"}},
        "COALESCE(ORIGIN_ID, 0) = 0"},
       {
           {"контрагент для договора", "Spisok_agent", "Код", "Name_ag", {agentRef("AGENT_ID"), {"BANK_ID", "BANK", "Код"}},
            nullptr, "DOG_ID"},
           {"этап для договора", "Plateg", "Код", "Dop2",
            {agentRef("AGENT_ID"), agentRef("CLIENT_ID"), {"DOG_SUB_ID", "Dogovor"}, {"IS_PARENT", "Plateg"},
             {"ACT_ID", "ACT", "ID"}, {"SHET_ID", "SHET", "ID"}},
            nullptr, "DOG_ID"},
           {"согласователь для договора", "Soglas_tab", "Код", "name_sog",
            {{"Dop6", "Plateg"}, personRef("ID_ISPOL"), {"DOP_SOG_ID", "Postavshik"}, {"LIST_ID", "LIST_SOG", "ID"},
             userRef("USER_ID"), userRef("CREATE_USER_ID")},
            nullptr, "DOG_ID"},
           {"платеж для договора", "Grafic_Plat", "Код", "nom_plat", {{"Dop_p5", "Plateg"}}, nullptr, "DOG_ID"},
           {"значение для договора", "Prochee", "Код", "Dop_name", {}, nullptr, "DOG_ID"},
           {"доп. соглашение для договора", "Postavshik", "Код", "Name_Post",
            {agentRef("CLIENT_ID"), personRef("ISPOL_ID"), {"IS_PARENT", "Postavshik"}}, nullptr, "DOG_ID"},
           {"шаблон для договора", "tab_dop", "Код", "pole3", {}, nullptr, "DOG_ID"},
           {"пользователь для договора", "Potrebitel", "Код", "Name_potr", {userRef("USER_ID")}, nullptr, "DOG_ID"},
           {"претензия для договора", "pretenz", "Код", "PREDMET",
            {{"SUD_DELO_ID", "sud_del"}, agentRef("FROM_ID"), agentRef("TO_ID"), personRef("ISPOLN_ID")}, nullptr, "DOG_ID"},
           {"файл для договора", "Files", "Код", "file",
            {{"is_pretenz", "pretenz"}, {"is_dop_sog", "Postavshik"}, {"is_sog", "Soglas_tab"}}, nullptr, "DOG_ID",
            Link::Key, false, FileTable::Contract},
           {"этап для задачи", "TASKS", "KOD", "NOMER_TASK", {userRef("ID_USER_TASK"), userRef("CREATOR_ID")},
            "USE_TASK = 'Договор'", "ID_DOC_TASK"},
           {"этап для движения", "MOVE_DOC", "KOD", "TYPE_MOVE", {agentRef("OTP_ID"), agentRef("POL_ID")}, "IS_DOC = 1", "ID_DOC"},
       }},
      // Letters' and court cases' files name their owner by its number.
      {{"письмо", "Letters", "KOD", "NOMER",
        {{"DOG_ID", "Dogovor"}, {"PARENT", "Letters"}, agentRef("OTP_ID"), agentRef("POL_ID"), personRef("ISPOLN_ID"),
         {"CAT_ID", "LETTER_KAT", "ID", "NAMEPKAT"}}},
       {{"файл для письма", "FILES_OTHE", "KOD", "NAME_FILES", {}, "IS_FILES = '2'", "KOD_OBJ", Link::Natural, false,
         FileTable::Object}}},
      {{"судебное дело", "sud_del", "KOD", "NOMER",
        {{"DOG_ID", "Dogovor"}, {"PRETENZ_ID", "pretenz"}, agentRef("ISTEC_ID"), agentRef("OTVET_ID")}},
       {{"этап для судебного дела", "DEL_ITAP", "KOD", "name_itap", {}, nullptr, "DEL_NOM", Link::Natural},
        {"файл для судебного дела", "FILES_OTHE", "KOD", "NAME_FILES", {}, "IS_FILES = '1'", "KOD_OBJ", Link::Natural,
         false, FileTable::Object}}},
      {{"копия нотарил. документа", "NOTDOC", "KOD", "NOMER", {}},
       {{"движение лицензии", "LIC_VID", "KOD", "NOMER_LIC", {}, nullptr, "NOMER_LIC", Link::Natural}}},
  };
  if (kind == SyncKind::LoadLocal)
    list.push_back({{"документы", "DOC", "KOD", "NOMER_DOC", {{"DOG_ID", "Dogovor"}, personRef("ISP_ID")}},
                    {{"этап для задачи", "TASKS", "KOD", "NOMER_TASK", {userRef("ID_USER_TASK"), userRef("CREATOR_ID")},
                      "USE_TASK = 'Документ'", "ID_DOC_TASK"},
                     {"этап для движения", "MOVE_DOC", "KOD", "TYPE_MOVE", {agentRef("OTP_ID"), agentRef("POL_ID")},
                      "IS_DOC = 2", "ID_DOC"},
                     {"файл для документа", "FILES_OTHE", "KOD", "NAME_FILES", {}, "IS_FILES = '4'", "KOD_OBJ",
                      Link::KeyText, false, FileTable::Object}}});
  return list;
}

QString u(const char* s) { return QString::fromUtf8(s); }
QString q(const char* s) { return db::quoteName(u(s)); }
QString andWhere(const char* where) { return where ? QStringLiteral(" AND (%1)").arg(u(where)) : QString(); }

// A key a copied row holds, to be turned to the subordinate's once every table is copied.
struct Pending {
  const char* table;
  const char* key;
  qint64 row;
  const Ref* ref;
  QVariant value;
};

// The store of a side's file bodies: the installation's own for the working database of the
// session, the rows' blob columns for any other file.
std::unique_ptr<files::BodyStore> storeOf(const Session& session, const db::Database& d) {
  if (session.db && QFileInfo(session.database().path()) == QFileInfo(d.path())) return files::bodyStoreFor(session);
  return std::make_unique<files::RowBodyStore>(d);
}

class Run {
 public:
  // `staged` stages in the subordinate's store.
  Run(const db::Database& master, const db::Database& sub, SyncKind kind, const SyncProgress& progress,
      SyncResult& result, files::BodyStore& masterBodies, files::StagedBodies& staged)
      : m_(master), s_(sub), steps_(makeSteps(kind)), progress_(progress), r_(result), staged_(staged),
        masterBodies_(masterBodies), bodiesInRows_(masterBodies.inRow() && staged.store->inRow()) {}

  void all() {
    const int n = int(steps_.size());
    for (int i = 0; i < n; ++i) {
      if (progress_.overall) progress_.overall(i, n);
      const Step& step = steps_[size_t(i)];
      copyTable(step.top, nullptr, 0, {}, {}, [&](qint64 masterKey, qint64 subKey, const QSqlQuery& row) {
        for (const TableCopy& c : step.children) {
          const QVariant parentValue = c.linkKind == Link::Natural ? row.value(u(step.top.natural)) : QVariant(masterKey);
          copyTable(c, &step.top, subKey, parentValue, row.value(u(step.top.natural)).toString(), {});
        }
      });
    }
    resolve();
    if (progress_.overall) progress_.overall(n, n);
  }

 private:
  // The subordinate's columns that the master has too, but the key (and the body when a side
  // keeps its bodies in a store of its own).
  const QStringList& columnsOf(const TableCopy& s) {
    auto it = columns_.find(u(s.table));
    if (it != columns_.end()) return *it;
    const QStringList masterCols = m_.columns(u(s.table));
    if (masterCols.isEmpty()) throw db::DbError(QStringLiteral("В главной базе нет таблицы %1.").arg(u(s.table)));
    const QString body = s.bodies && !bodiesInRows_ ? files::fileTableInfo(*s.bodies).body : QString();
    QStringList cols;
    for (const QString& c : s_.columns(u(s.table)))
      if (c.compare(u(s.key), Qt::CaseInsensitive) != 0 && c.compare(body, Qt::CaseInsensitive) != 0 &&
          masterCols.contains(c, Qt::CaseInsensitive))
        cols << c;
    if (cols.isEmpty()) throw db::DbError(QStringLiteral("В подчинённой базе нет таблицы %1.").arg(u(s.table)));
    return *columns_.insert(u(s.table), cols);
  }

  // The link value a subordinate row of `s` holds for its parent.
  static QVariant subLink(const TableCopy& s, qint64 subParent, const QVariant& parentValue) {
    switch (s.linkKind) {
      case Link::Key: return subParent;
      case Link::KeyText: return QString::number(subParent);
      case Link::Natural: return parentValue.toString();
    }
    return {};
  }

  // The body of a copied file row, from the master's store into the subordinate's.
  void copyBody(const TableCopy& s, const QSqlQuery& row, qint64 masterKey, qint64 subKey, bool newRow) {
    const files::FileTableInfo& f = files::fileTableInfo(*s.bodies);
    if (row.value(QStringLiteral("IS_LINK")).toBool()) return;
    const bool there = bodiesInRows_ ? !row.isNull(f.body)
                                     : files::copyBody(masterBodies_, staged_, *s.bodies, masterKey, subKey, newRow);
    if (!there)
      r_.log << QStringLiteral("Файл %1: содержимого нет в главной базе").arg(row.value(f.name).toString());
  }

  // Copies the master rows of `s` (all of them, or those of one parent, logged by its natural key
  // `parentName`) and calls `after` per row.
  void copyTable(const TableCopy& s, const TableCopy* parent, qint64 subParent, const QVariant& parentValue,
                 const QString& parentName, const std::function<void(qint64, qint64, const QSqlQuery&)>& after) {
    QString sql = QStringLiteral("SELECT * FROM %1 WHERE 1 = 1%2").arg(q(s.table), andWhere(s.where));
    QVariantList binds;
    if (parent) {
      sql += QStringLiteral(" AND %1 = ?").arg(q(s.link));
      binds << (s.linkKind == Link::Key ? parentValue : QVariant(parentValue.toString()));
    }
    sql += QStringLiteral(" ORDER BY %1").arg(q(s.key));
    QSqlQuery rows = m_.exec(sql, binds);
    int total = 0;
    if (!parent && progress_.table) {
      total = m_.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE 1 = 1%2").arg(q(s.table), andWhere(s.where))).toInt();
      progress_.table(u(s.kind), 0, total);
    }
    const QStringList& cols = columnsOf(s);
    const QVariant link = parent ? subLink(s, subParent, parentValue) : QVariant();
    int done = 0;
    while (rows.next()) {
      const qint64 masterKey = rows.value(u(s.key)).toLongLong();
      const QVariant natural = rows.value(u(s.natural));
      // The subordinate's row of the same natural key (and parent): the first one.
      QString find = QStringLiteral("SELECT %1 FROM %2 WHERE %3 IS ?%4")
                         .arg(q(s.key), q(s.table), q(s.natural), andWhere(s.where));
      QVariantList fb{natural.isNull() ? QVariant() : QVariant(natural.toString())};
      if (parent) {
        find += QStringLiteral(" AND %1 = ?").arg(q(s.link));
        fb << link;
      }
      const QVariant found = s_.scalar(find + QStringLiteral(" ORDER BY %1 LIMIT 1").arg(q(s.key)), fb);
      QVariantMap values;
      for (const QString& c : cols)
        if (!s.addOnly || c == u(s.natural) || s.refs.front().column == c) values.insert(c, rows.value(c));
      if (parent) values.insert(u(s.link), link);
      qint64 subKey = 0;
      if (!found.isValid()) {
        subKey = s_.insert(u(s.table), values);
        ++r_.added;
        r_.log << (parent ? QStringLiteral("Добавлен %1 - %2 %3").arg(natural.toString(), u(s.kind), parentName)
                          : QStringLiteral("Добавлен %1 %2").arg(u(s.kind), natural.toString()));
      } else if (s.addOnly) {
        // Kept as it is; its key still stands for the master's row of that name.
        maps_[u(s.table)].insert(masterKey, found.toLongLong());
        if (after) after(masterKey, found.toLongLong(), rows);
        if (!parent && progress_.table) progress_.table(u(s.kind), ++done, total);
        continue;
      } else {
        subKey = found.toLongLong();
        QStringList sets;
        QVariantList vb;
        for (auto it = values.begin(); it != values.end(); ++it) {
          sets << db::quoteName(it.key()) + QStringLiteral(" = ?");
          vb << it.value();
        }
        vb << subKey;
        s_.exec(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?").arg(q(s.table), sets.join(QStringLiteral(", ")), q(s.key)), vb);
        ++r_.changed;
        r_.log << (parent ? QStringLiteral("Изменен %1 - %2 %3").arg(natural.toString(), u(s.kind), parentName)
                          : QStringLiteral("Изменен %1 %2").arg(u(s.kind), natural.toString()));
      }
      maps_[u(s.table)].insert(masterKey, subKey);
      if (s.bodies) copyBody(s, rows, masterKey, subKey, !found.isValid());
      for (const Ref& ref : s.refs) pending_.push_back({s.table, s.key, subKey, &ref, rows.value(u(ref.column))});
      if (after) after(masterKey, subKey, rows);
      if (!parent && progress_.table) progress_.table(u(s.kind), ++done, total);
    }
    m_.check(rows);
  }

  // The subordinate's key of a row of a table that is not copied, by the column naming it alike in
  // both files; 0 when there is none.
  qint64 outside(const Ref& ref, qint64 masterKey) {
    if (!ref.outsideNatural) return 0;
    auto& cache = outside_[u(ref.table)];
    auto it = cache.find(masterKey);
    if (it != cache.end()) return *it;
    const QVariant name = m_.scalar(
        QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(q(ref.outsideNatural), q(ref.table), q(ref.outsideKey)), {masterKey});
    qint64 subKey = 0;
    if (name.isValid() && !name.isNull() && !name.toString().trimmed().isEmpty())
      subKey = s_.scalar(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? ORDER BY %1 LIMIT 1")
                             .arg(q(ref.outsideKey), q(ref.table), q(ref.outsideNatural)),
                         {name.toString()})
                   .toLongLong();
    cache.insert(masterKey, subKey);
    return subKey;
  }

  // Every key that a copied row holds, turned to the subordinate's row of the same natural key.
  void resolve() {
    for (const Pending& p : pending_) {
      const QString text = p.value.toString().trimmed();
      if (p.value.isNull() || text.isEmpty() || text == QLatin1String("0")) continue;
      bool ok = false;
      const qint64 masterKey = text.toLongLong(&ok);
      qint64 subKey = 0;
      if (ok && p.ref->outsideKey) {
        subKey = outside(*p.ref, masterKey);
      } else if (ok) {
        subKey = maps_.value(u(p.ref->table)).value(masterKey);
      }
      QVariant now;
      if (subKey) {
        now = p.value.typeId() == QMetaType::QString ? QVariant(QString::number(subKey)) : QVariant(subKey);
      } else {
        // The master's row it named is not there (deleted long ago), or is one the subordinate
        // has no counterpart of: the link is emptied, not kept pointing at an unrelated row.
        r_.log << QStringLiteral("Не найдена запись %1 = %2 для %3: ссылка очищена").arg(u(p.ref->column), text, u(p.table));
      }
      s_.exec(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?").arg(q(p.table), q(p.ref->column), q(p.key)), {now, p.row});
    }
  }

  const db::Database& m_;
  const db::Database& s_;
  const std::vector<Step> steps_;
  const SyncProgress& progress_;
  SyncResult& r_;
  files::StagedBodies& staged_;
  files::BodyStore& masterBodies_;
  const bool bodiesInRows_;
  QHash<QString, QStringList> columns_;
  QHash<QString, QHash<qint64, qint64>> maps_, outside_;
  std::vector<Pending> pending_;
};

}  // namespace

SyncResult synchronise(const Session& session, const db::Database& master, const db::Database& subordinate,
                       const SyncProgress& progress, SyncKind kind) {
  requireDatabaseCommandRole(session);
  if (QFileInfo(master.path()) == QFileInfo(subordinate.path()))
    throw Refusal(QStringLiteral("Главная и подчинённая базы данных — один и тот же файл."));
  SyncResult r;
  r.safetyCopy = safetyCopyPath(subordinate.path());
  db::copyDatabaseTo(subordinate, r.safetyCopy);
  {
    const std::unique_ptr<files::BodyStore> masterBodies = storeOf(session, master);
    const std::unique_ptr<files::BodyStore> subBodies = storeOf(session, subordinate);
    // Bodies staged in a file store are dropped again unless the run commits.
    files::StagedBodies staged;
    staged.store = subBodies.get();
    db::Transaction t(subordinate);
    Run(master, subordinate, kind, progress, r, *masterBodies, staged).all();
    t.commit();
    staged.committed = true;
  }
  AddJournalEntry(session, QStringLiteral("Синхронизация"),
                  QStringLiteral("Результат синхронизации : ") + r.log.join(QLatin1Char('\n')) + QLatin1Char('\n'));
  return r;
}

}  // namespace kv::maintenance
