#include "core/maintenance/sync.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QSqlQuery>
#include <QSqlRecord>
#include <vector>

#include "core/db/database.h"
#include "core/db/onlinecopy.h"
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
};

struct Spec {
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
};

struct Step {
  Spec top;
  std::vector<Spec> children;
};

// In the order they are copied: directories and counterparties first, so every key that a later
// row holds has its subordinate's counterpart by then.
const std::vector<Step>& steps() {
  static const std::vector<Step> list = {
      {{"контрагент", "ContrAgent", "Код", "name_agent", {}}, {}},
      {{"значение справочника", "SPR", "Код", "SPR_VALUE", {}}, {}},
      {{"суд", "SPR_SUD", "KOD", "name_sud", {}}, {}},
      {{"валюта", "Valuta", "Код", "name_valuta", {}}, {}},
      {{"роль", "Roli", "Код", "name_rol", {}}, {}},
      {{"исполнитель", "ispoln", "Код", "name_ispoln", {{"AGENT_ID", "ContrAgent"}}}, {}},
      {{"папка", "Papki", "Код", "name_papka", {{"IS_PARENT", "Papki"}}, nullptr, nullptr, Link::Key, true}, {}},
      {{"договор", "Dogovor", "Код", "Noner_doc",
        {{"PAPK_ID", "Papki"}, {"IspolnID", "ispoln"}, {"INICIATORID", "ispoln"}, {"DOG_ID", "Dogovor"}},
        "COALESCE(ORIGIN_ID, 0) = 0"},
       {
           {"контрагент для договора", "Spisok_agent", "Код", "Name_ag", {{"AGENT_ID", "ContrAgent"}}, nullptr, "DOG_ID"},
           {"этап для договора", "Plateg", "Код", "Dop2", {{"AGENT_ID", "ContrAgent"}, {"CLIENT_ID", "ContrAgent"}}, nullptr,
            "DOG_ID"},
           {"согласователь для договора", "Soglas_tab", "Код", "name_sog",
            {{"Dop6", "Plateg"}, {"ID_ISPOL", "ispoln"}, {"DOP_SOG_ID", "Postavshik"}}, nullptr, "DOG_ID"},
           {"платеж для договора", "Grafic_Plat", "Код", "nom_plat", {{"Dop_p5", "Plateg"}}, nullptr, "DOG_ID"},
           {"значение для договора", "Prochee", "Код", "Dop_name", {}, nullptr, "DOG_ID"},
           {"доп. соглашение для договора", "Postavshik", "Код", "Name_Post",
            {{"CLIENT_ID", "ContrAgent"}, {"ISPOL_ID", "ispoln"}}, nullptr, "DOG_ID"},
           {"шаблон для договора", "tab_dop", "Код", "pole3", {}, nullptr, "DOG_ID"},
           {"пользователь для договора", "Potrebitel", "Код", "Name_potr", {}, nullptr, "DOG_ID"},
           {"претензия для договора", "pretenz", "Код", "PREDMET", {}, nullptr, "DOG_ID"},
           {"файл для договора", "Files", "Код", "file",
            {{"is_pretenz", "pretenz"}, {"is_dop_sog", "Postavshik"}, {"is_sog", "Soglas_tab"}}, nullptr, "DOG_ID"},
           {"этап для задачи", "TASKS", "KOD", "NOMER_TASK", {}, "USE_TASK = 'Договор'", "ID_DOC_TASK"},
           {"этап для движения", "MOVE_DOC", "KOD", "TYPE_MOVE", {}, "IS_DOC = 1", "ID_DOC"},
       }},
      {{"письмо", "Letters", "KOD", "NOMER", {{"DOG_ID", "Dogovor"}}},
       {{"файл для письма", "FILES_OTHE", "KOD", "NAME_FILES", {}, "IS_FILES = '2'", "KOD_OBJ", Link::KeyText}}},
      {{"судебное дело", "sud_del", "KOD", "NOMER", {{"DOG_ID", "Dogovor"}, {"PRETENZ_ID", "pretenz"}}},
       {{"этап для судебного дела", "DEL_ITAP", "KOD", "name_itap", {}, nullptr, "DEL_NOM", Link::Natural},
        {"файл для судебного дела", "FILES_OTHE", "KOD", "NAME_FILES", {}, "IS_FILES = '1'", "KOD_OBJ", Link::KeyText}}},
      {{"копия нотарил. документа", "NOTDOC", "KOD", "NOMER", {}},
       {{"движение лицензии", "LIC_VID", "KOD", "NOMER_LIC", {}, nullptr, "NOMER_LIC", Link::Natural}}},
  };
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
  const char* column;
  const char* target;
  QVariant value;
};

class Run {
 public:
  Run(const db::Database& master, const db::Database& sub, const SyncProgress& progress, SyncResult& result)
      : m_(master), s_(sub), progress_(progress), r_(result) {}

  void all() {
    const int n = int(steps().size());
    for (int i = 0; i < n; ++i) {
      if (progress_.overall) progress_.overall(i, n);
      const Step& step = steps()[size_t(i)];
      copyTable(step.top, nullptr, 0, {}, [&](qint64 masterKey, qint64 subKey, const QSqlQuery& row) {
        for (const Spec& c : step.children) {
          const QVariant parentValue = c.linkKind == Link::Natural ? row.value(u(step.top.natural)) : QVariant(masterKey);
          copyTable(c, &step.top, subKey, parentValue, {});
        }
      });
    }
    resolve();
    if (progress_.overall) progress_.overall(n, n);
  }

 private:
  // The subordinate's columns that the master has too, but the key.
  const QStringList& columnsOf(const Spec& s) {
    auto it = columns_.find(u(s.table));
    if (it != columns_.end()) return *it;
    const QStringList masterCols = m_.columns(u(s.table));
    if (masterCols.isEmpty()) throw db::DbError(QStringLiteral("В главной базе нет таблицы %1.").arg(u(s.table)));
    QStringList cols;
    for (const QString& c : s_.columns(u(s.table)))
      if (c.compare(u(s.key), Qt::CaseInsensitive) != 0 && masterCols.contains(c, Qt::CaseInsensitive)) cols << c;
    if (cols.isEmpty()) throw db::DbError(QStringLiteral("В подчинённой базе нет таблицы %1.").arg(u(s.table)));
    return *columns_.insert(u(s.table), cols);
  }

  // The link value a subordinate row of `s` holds for its parent.
  static QVariant subLink(const Spec& s, qint64 subParent, const QVariant& parentValue) {
    switch (s.linkKind) {
      case Link::Key: return subParent;
      case Link::KeyText: return QString::number(subParent);
      case Link::Natural: return parentValue.toString();
    }
    return {};
  }

  // Copies the master rows of `s` (all of them, or those of one parent) and calls `after` per row.
  void copyTable(const Spec& s, const Spec* parent, qint64 subParent, const QVariant& parentValue,
                 const std::function<void(qint64, qint64, const QSqlQuery&)>& after) {
    QString sql = QStringLiteral("SELECT * FROM %1 WHERE 1 = 1%2").arg(q(s.table), andWhere(s.where));
    QVariantList binds;
    if (parent) {
      sql += QStringLiteral(" AND %1 = ?").arg(q(s.link));
      binds << (s.linkKind == Link::KeyText ? QVariant(parentValue.toString()) : parentValue);
    }
    sql += QStringLiteral(" ORDER BY %1").arg(q(s.key));
    QSqlQuery rows = m_.exec(sql, binds);
    QList<QSqlQuery> none;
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
        r_.log << (parent ? QStringLiteral("Добавлен %1 - %2 %3").arg(natural.toString(), u(s.kind), parentValue.toString())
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
        r_.log << (parent ? QStringLiteral("Изменен %1 - %2 %3").arg(natural.toString(), u(s.kind), parentValue.toString())
                          : QStringLiteral("Изменен %1 %2").arg(u(s.kind), natural.toString()));
      }
      maps_[u(s.table)].insert(masterKey, subKey);
      for (const Ref& ref : s.refs)
        pending_.push_back({s.table, s.key, subKey, ref.column, ref.table, rows.value(u(ref.column))});
      if (after) after(masterKey, subKey, rows);
      if (!parent && progress_.table) progress_.table(u(s.kind), ++done, total);
    }
    m_.check(rows);
  }

  // Every key that a copied row holds, turned to the subordinate's row of the same natural key.
  void resolve() {
    for (const Pending& p : pending_) {
      const QString text = p.value.toString().trimmed();
      if (p.value.isNull() || text.isEmpty() || text == QLatin1String("0")) continue;
      bool ok = false;
      const qint64 masterKey = text.toLongLong(&ok);
      const auto& map = maps_.value(u(p.target));
      QVariant now;
      if (ok && map.contains(masterKey)) {
        const qint64 subKey = map.value(masterKey);
        now = p.value.typeId() == QMetaType::QString ? QVariant(QString::number(subKey)) : QVariant(subKey);
      } else {
        // The master's row it named is not there (deleted long ago): the link is emptied, not kept
        // pointing at an unrelated row of the subordinate.
        r_.log << QStringLiteral("Не найдена запись %1 = %2 для %3: ссылка очищена").arg(u(p.column), text, u(p.table));
      }
      s_.exec(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?").arg(q(p.table), q(p.column), q(p.key)), {now, p.row});
    }
  }

  const db::Database& m_;
  const db::Database& s_;
  const SyncProgress& progress_;
  SyncResult& r_;
  QHash<QString, QStringList> columns_;
  QHash<QString, QHash<qint64, qint64>> maps_;
  std::vector<Pending> pending_;
};

}  // namespace

SyncResult synchronise(const Session& session, const db::Database& master, const db::Database& subordinate,
                       const SyncProgress& progress) {
  if (session.role == kRoleUser) throw RightError(kNoRightMessage);
  if (master.path() == subordinate.path())
    throw Refusal(QStringLiteral("Главная и подчинённая базы данных — один и тот же файл."));
  SyncResult r;
  r.safetyCopy = safetyCopyPath(subordinate.path());
  db::copyDatabaseTo(subordinate, r.safetyCopy);
  {
    db::Transaction t(subordinate);
    Run(master, subordinate, progress, r).all();
    t.commit();
  }
  AddJournalEntry(session, QStringLiteral("Синхронизация"),
                  QStringLiteral("Результат синхронизации : ") + r.log.join(QLatin1Char('\n')) + QLatin1Char('\n'));
  return r;
}

}  // namespace kv::maintenance
