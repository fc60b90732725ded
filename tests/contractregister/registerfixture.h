#pragma once
// A small register: the two system folders, a folder A with a sub-folder B, a folder D denied to
// the ordinary user 7, and contracts that each fall to one rule of what a user may see.
#include <QSet>
#include <QSqlQuery>

#include "core/db/database.h"
#include "sessionfixture.h"

namespace kvtest {

inline QString u(const char* s) { return QString::fromUtf8(s); }

struct RegisterDb : SessionDb {
  qint64 all = 0, deleted = 0, a = 0, b = 0, denied = 0;

  RegisterDb() : SessionDb(7, QStringLiteral("Петров")) {
    all = value(QStringLiteral("SELECT \"Код\" FROM Papki WHERE name_papka = 'Все'")).toLongLong();
    deleted = value(QStringLiteral("SELECT \"Код\" FROM Papki WHERE name_papka = 'Удалённые'")).toLongLong();
    a = folder(QStringLiteral("A"));
    b = folder(QStringLiteral("B"), a);
    denied = folder(QStringLiteral("D"));
    db.insert(QStringLiteral("SETPAPK"), {{QStringLiteral("IDPAPK"), denied}, {QStringLiteral("USER_ID"), 7}});
  }

  qint64 folder(const QString& name, qint64 parent = 0) {
    QVariantMap v{{QStringLiteral("name_papka"), name}, {QStringLiteral("NAME_STR"), name}};
    if (parent) v.insert(QStringLiteral("IS_PARENT"), parent);
    return db.insert(QStringLiteral("Papki"), v);
  }
  QString folderName(qint64 id) const {
    return value(QStringLiteral("SELECT name_papka FROM Papki WHERE \"Код\" = ?"), {id}).toString();
  }
  qint64 contract(const QString& number, qint64 folderId, const QVariantMap& more = {}) {
    QVariantMap v{{QStringLiteral("Noner_doc"), number}, {QStringLiteral("PAPK_ID"), folderId},
                  {QStringLiteral("Papka"), folderName(folderId)}, {QStringLiteral("Sost"), QStringLiteral("Открыт")},
                  {QStringLiteral("Summa"), QStringLiteral("1000")}};
    for (auto it = more.begin(); it != more.end(); ++it) v.insert(it.key(), it.value());
    return db.insert(QStringLiteral("Dogovor"), v);
  }
  // An access-list row naming a user; the key (USERS."Код") is what grants access.
  void accessList(qint64 contractId, const QString& user, qint64 userId = 0) {
    QVariantMap v{{QStringLiteral("DOG_ID"), contractId}, {QStringLiteral("Name_potr"), user}};
    if (userId) v.insert(QStringLiteral("USER_ID"), userId);
    db.insert(QStringLiteral("Potrebitel"), v);
  }

  // The visibility fixture: one contract per rule.
  void fillVisibility() {
    const qint64 inA = contract(QStringLiteral("inA"), a);
    contract(QStringLiteral("inB"), b);
    contract(QStringLiteral("inDeleted"), deleted);
    contract(QStringLiteral("snapshot"), a, {{QStringLiteral("ORIGIN_ID"), inA}});
    contract(QStringLiteral("inDenied"), denied);
    // A contract whose folder name says "Все" stays visible whatever its folder key.
    contract(QStringLiteral("deniedButAll"), denied, {{QStringLiteral("Papka"), QStringLiteral("Все")}});
    accessList(contract(QStringLiteral("othersOnly"), a), QStringLiteral("Сидоров"));
    accessList(contract(QStringLiteral("mine"), a), QStringLiteral("Петров"), 7);
    contract(QStringLiteral("otherDept"), a, {{QStringLiteral("TYPE_DOC_KELMAR"), QStringLiteral("Юридическое бюро")}});
    contract(QStringLiteral("ourDept"), a, {{QStringLiteral("TYPE_DOC_KELMAR"), QStringLiteral("Корпоративное управление")}});
  }

  // The totals fixture: a contract "T" (income, 1000) with one document of each kind and mark,
  // costs of its own and of an agreement, a sub-contract with a snapshot, a goods schedule and a
  // payment; and a contract "E" with nothing on it and no kind. Returns T's key.
  qint64 fillTotals() {
    const qint64 t = contract(QStringLiteral("T"), a, {{QStringLiteral("Dop_d3"), u("Доходный")}});
    contract(QStringLiteral("E"), a, {{QStringLiteral("Summa"), QStringLiteral("500")}});
    const qint64 sub = contract(QStringLiteral("Tsub"), a, {{QStringLiteral("DOG_ID"), t}, {QStringLiteral("Summa"), QStringLiteral("200")},
                                                            {QStringLiteral("Dop_d3"), QString(u(""))}});
    contract(QStringLiteral("TsubCopy"), a, {{QStringLiteral("DOG_ID"), t}, {QStringLiteral("ORIGIN_ID"), sub},
                                             {QStringLiteral("Summa"), QStringLiteral("200")}});
    auto act = [&](QVariant type, double sum, QVariant mark, QVariant subKind, int side = 1, QVariantMap more = {}) {
      QVariantMap v{{QStringLiteral("DOC_ID"), t}, {QStringLiteral("TYPE_ACT"), type}, {QStringLiteral("SUMM_ACT"), sum},
                    {QStringLiteral("CHECK_ACT"), mark}, {QStringLiteral("PODVID_ID"), subKind}, {QStringLiteral("VIDDOC_ID"), side}};
      for (auto it = more.begin(); it != more.end(); ++it) v.insert(it.key(), it.value());
      db.insert(QStringLiteral("ACT"), v);
    };
    const QVariant none;
    act(0, 100, u("подписан"), 0);
    act(none, 20, u("черновик"), 2);
    act(0, 5, none, none);  // no mark, no sub-kind: an unsigned actual act
    act(0, 7, u("подписан"), 1);  // planned
    act(0, 1000, u("подписан"), 0, 2);  // an expense document
    act(2, 300, none, 0, 1, {{QStringLiteral("SUM_OPLAT"), 120}, {QStringLiteral("SUM_DOLG"), 180}});
    act(11, 50, u("подписан"), 0, 1, {{QStringLiteral("SUM_OPLAT"), 10}});
    act(10, 40, u("подписан"), 0);
    act(12, 60, u("черновик"), 0);
    db.insert(QStringLiteral("SHET"), {{QStringLiteral("DOC_ID"), t}, {QStringLiteral("SUMM_SHET"), 200}, {QStringLiteral("PLAT_YES"), u("Да")},
                                       {QStringLiteral("SUM_OPLAT"), 200}, {QStringLiteral("VIDDOC_ID"), 1}});
    db.insert(QStringLiteral("SHET"), {{QStringLiteral("DOC_ID"), t}, {QStringLiteral("SUMM_SHET"), 30}, {QStringLiteral("VIDDOC_ID"), 1}});
    db.insert(QStringLiteral("TRAT"), {{QStringLiteral("DOG_ID"), t}, {QStringLiteral("SUMMA_FACT"), 70}, {QStringLiteral("SUMMA_PLAN"), 90},
                                       {QStringLiteral("IDDOPSOG"), 0}});
    db.insert(QStringLiteral("TRAT"), {{QStringLiteral("DOG_ID"), t}, {QStringLiteral("SUMMA_FACT"), 5}, {QStringLiteral("IDDOPSOG"), 3}});
    db.insert(QStringLiteral("DOC_SPECIF"), {{QStringLiteral("DOG_ID"), t}, {QStringLiteral("SUMM_SALE_NDS"), 33}});
    db.insert(QStringLiteral("Grafic_Plat"), {{QStringLiteral("DOG_ID"), t}, {QStringLiteral("Summa_graf"), QStringLiteral("400")},
                                              {QStringLiteral("plat_sum"), QStringLiteral("150")}});
    return t;
  }

  QSet<QString> numbers(const QString& sql, const QVariantList& binds) const {
    QSet<QString> out;
    QSqlQuery q = db.exec(sql, binds);
    const int col = q.record().indexOf(QStringLiteral("Noner_doc"));
    while (q.next()) out.insert(q.value(col).toString());
    return out;
  }
};

}  // namespace kvtest
