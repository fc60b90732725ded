#include "contract/cardlogic.h"

#include <QDir>
#include <QSettings>
#include <QSqlQuery>
#include <functional>

#include "core/contracts/visibility.h"
#include "core/db/database.h"
#include "core/rights.h"
#include "core/session.h"
#include "core/shapes/foldertree.h"
#include "core/shell/doctabs.h"
#include "core/util/dates.h"
#include "contractregister/contractlist.h"

namespace kv::contract {

namespace {

QString iniPath(const QString& programFolder) { return QDir(programFolder).filePath(kPageDogTabFile); }

bool iniBool(const QVariant& v, bool fallback) {
  if (!v.isValid()) return fallback;
  const QString s = v.toString().trimmed().toLower();
  if (s == QLatin1String("0") || s == QLatin1String("false")) return false;
  if (s == QLatin1String("1") || s == QLatin1String("true") || s == QLatin1String("-1")) return true;
  return fallback;
}

}  // namespace

std::optional<LoadedContract> openContractTarget(const Session& session, const CardTarget& target) {
  const db::Database& db = session.database();
  QVariant id;
  if (target.id != 0)
    id = db.scalar(QStringLiteral("SELECT \"Код\" FROM Dogovor WHERE \"Код\" = ?"), {target.id});
  else if (!target.number.isEmpty())
    id = db.scalar(QStringLiteral("SELECT \"Код\" FROM Dogovor WHERE Noner_doc = ? ORDER BY \"Код\" LIMIT 1"), {target.number});
  if (!id.isValid() || id.isNull()) return std::nullopt;
  // The access check comes before any data of the contract is read.
  if (!contracts::mayViewContract(session, id.toLongLong())) throw RightError(kNoContractAccessMessage);
  QSqlQuery q = db.exec(QStringLiteral("SELECT \"Код\", Noner_doc, PAPK_ID, Papka FROM Dogovor WHERE \"Код\" = ?"), {id});
  if (!q.next()) return std::nullopt;
  LoadedContract c;
  c.id = q.value(0).toLongLong();
  c.number = target.number.isEmpty() ? q.value(1).toString() : target.number;
  c.folderId = q.value(2).toLongLong();
  c.folderName = q.value(3).toString();
  return c;
}

const QList<CardTabDef>& cardTabs() {
  static const QList<CardTabDef> tabs = {
      {QStringLiteral("TabSheet1"), QStringLiteral("Основные")},
      {QStringLiteral("TabSheet2"), QStringLiteral("Контрагенты")},
      {QStringLiteral("TabSheet3"), QStringLiteral("Платежи и неустойка")},
      {QStringLiteral("TabSheet4"), QStringLiteral("Согласования")},
      {QStringLiteral("TabSheet6"), QStringLiteral("Файлы и Шаблоны")},
      {QStringLiteral("TabSheet25"), QStringLiteral("Документы/Спецификации ")},
      {QStringLiteral("TabSheet33"), QStringLiteral("Этапы и виды работ")},
      {QStringLiteral("TabSheet23"), QStringLiteral("Судебные дела")},
      {QStringLiteral("TabSheet17"), QStringLiteral("Претензии")},
      {QStringLiteral("TabSheet11"), QStringLiteral("Прочее")},
      {QStringLiteral("TabSheet8"), QStringLiteral("Доп. соглашения")},
      {QStringLiteral("TabSheet18"), QStringLiteral("Субподряды")},
      {QStringLiteral("TabSheet22"), QStringLiteral("Задачи")},
      {QStringLiteral("TabSheet24"), QStringLiteral("Затраты")},
      {QStringLiteral("TabSheet34"), QStringLiteral("Письма")},
      {QStringLiteral("TabSheet35"), QStringLiteral("Права доступа")},
      {QStringLiteral("TabSheet37"), QStringLiteral("Движения")},
      {QStringLiteral("TabSheet38"), QStringLiteral("Доверенности")},
      {QStringLiteral("TabSheet28"), QStringLiteral("Пропуска")},
  };
  return tabs;
}

const QList<DocTabDef>& documentTabs() {
  static const QList<DocTabDef> tabs = {
      {QStringLiteral("tabSPECF"), QStringLiteral("Спецификации"), 8},
      {QStringLiteral("tabSHET"), QStringLiteral("Счета"), 4},
      {QStringLiteral("tabACT"), QStringLiteral("Акты"), 3},
      {QStringLiteral("tabUPD"), QStringLiteral("УПД"), 9},
      {QStringLiteral("tabSHETF"), QStringLiteral("Счет-фактуры"), 5},
      {QStringLiteral("tabKS"), QStringLiteral("КС"), 7},
      {QStringLiteral("tabTORG12"), QStringLiteral("ТОРГ-12"), 10},
      {QStringLiteral("tabPATH"), QStringLiteral("Путевые листы"), 11},
      {QStringLiteral("tabVDOC"), QStringLiteral("Внутренние "), 1},
      {QStringLiteral("tabDocUser"), QStringLiteral("Пользовательские"), 2},
      {QStringLiteral("tabTRUD"), QStringLiteral("Трудозатраты"), 6},
      {QStringLiteral("tabSPECFUSER"), QStringLiteral("Пользовательские спецификации"), 12},
  };
  return tabs;
}

const QList<DocTabDef>& fileTabs() {
  static const QList<DocTabDef> tabs = {
      {QStringLiteral("tabFiles"), QStringLiteral("Файлы")},
      {QStringLiteral("tabWordDocs"), QStringLiteral("Шаблоны (Word)")},
      {QStringLiteral("tabInnerDocs"), QStringLiteral("Шаблоны (внутренний формат)")},
  };
  return tabs;
}

QHash<QString, bool> readInstallationTabs(const QString& programFolder) {
  QHash<QString, bool> out;
  QSettings ini(iniPath(programFolder), QSettings::IniFormat);
  ini.beginGroup(QStringLiteral("tabs"));
  for (const CardTabDef& t : cardTabs()) out.insert(t.name, iniBool(ini.value(t.name), true));
  return out;
}

void writeInstallationTabs(const Session& session, const QString& programFolder, const QHash<QString, bool>& shown) {
  // The file holds for every user of the installation.
  requireAdmin(session);
  QSettings ini(iniPath(programFolder), QSettings::IniFormat);
  ini.beginGroup(QStringLiteral("tabs"));
  for (const CardTabDef& t : cardTabs())
    ini.setValue(t.name, shown.value(t.name, true) ? QStringLiteral("1") : QStringLiteral("0"));
  ini.endGroup();
  ini.sync();
  if (ini.status() != QSettings::NoError)
    throw db::DbError(QStringLiteral("Не удалось записать файл ") + kPageDogTabFile + QLatin1Char('.'));
}

TabVisibility computeTabVisibility(const Session& session, const QString& programFolder) {
  TabVisibility v;
  v.tabs = readInstallationTabs(programFolder);
  const db::Database& db = session.database();
  QSqlQuery q = db.exec(QStringLiteral("SELECT TABNAME FROM SETTINGSTABDOG WHERE USER_ID = ?"), {session.userId});
  while (q.next()) {
    const QString name = q.value(0).toString().trimmed();
    if (v.tabs.contains(name)) v.tabs[name] = false;
  }
  if (session.hidePayments) v.tabs[QStringLiteral("TabSheet3")] = false;

  const QHash<int, bool> hidden = shell::hiddenDocumentTabs(db, session.userId);
  for (const DocTabDef& d : documentTabs()) {
    const bool shown = !hidden.value(d.flag);
    v.docTabs.insert(d.hint, shown);
    v.documentPagesShown = v.documentPagesShown || shown;
  }
  return v;
}

QList<bool> readDocumentTabFlags(const db::Database& db, int userId) {
  QStringList cols;
  for (int n = 1; n <= 12; ++n) cols << QStringLiteral("COALESCE(docuser%1, 0)").arg(n);
  QSqlQuery q = db.exec(QStringLiteral("SELECT %1 FROM USERS WHERE \"Код\" = ?").arg(cols.join(QStringLiteral(", "))), {userId});
  QList<bool> out(12, false);
  if (q.next())
    for (int i = 0; i < 12; ++i) out[i] = q.value(i).toInt() != 0;
  return out;
}

void writeDocumentTabFlags(const Session& session, const QList<bool>& hidden) {
  QStringList sets;
  QVariantList binds;
  for (int n = 1; n <= 12; ++n) {
    sets << QStringLiteral("docuser%1 = ?").arg(n);
    binds << (n <= hidden.size() && hidden[n - 1] ? 1 : 0);
  }
  binds << session.userId;
  session.database().exec(QStringLiteral("UPDATE USERS SET %1 WHERE \"Код\" = ?").arg(sets.join(QStringLiteral(", "))), binds);
}

CardRights cardRights(const Session& s) {
  const UserRights& r = s.rights;
  CardRights c;
  c.save = r.may(QStringLiteral("IS_DOG"));
  c.claims = r.may(QStringLiteral("IS_DOG_PRET"));
  c.accessList = r.may(QStringLiteral("IS_DOG_PRAV"));
  c.payments = r.may(QStringLiteral("IS_DOG_PLAT"));
  c.parties = r.may(QStringLiteral("IS_DOC_KONTR"));
  c.approvals = r.may(QStringLiteral("IS_DOG_SOG"));
  c.files = r.may(QStringLiteral("IS_DOG_FILE"));
  c.templates = r.may(QStringLiteral("IS_DOG_SH"));
  c.otherValues = r.may(QStringLiteral("IS_DOG_PROCHEE"));
  c.agreements = r.may(QStringLiteral("IS_DOG_DOP"));
  c.subContractsBar = r.may(QStringLiteral("IS_DOG_SUB"));
  c.costs = r.may(QStringLiteral("IS_DOG_TRAT"));
  c.documents = r.may(QStringLiteral("IS_DOG_DOC")) && r.may(QStringLiteral("IS_DOC"));
  c.movements = r.may(QStringLiteral("IS_DOG_MOVE"));
  c.sumsShown = !s.hideContractSums;
  return c;
}

QHash<QString, int> tabCounts(const Session& session, qint64 id) {
  // One statement for every caption: each count an indexed look-up by the contract's key.
  QVariantList b;
  auto n = [&](const QString& sql, int binds) {
    for (int i = 0; i < binds; ++i) b << id;
    return QStringLiteral("(") + sql + QStringLiteral(")");
  };
  QStringList cols;
  cols << n(QStringLiteral("SELECT COUNT(*) FROM Files WHERE DOG_ID = ?"), 1) + QStringLiteral(" + ") +
              n(QStringLiteral("SELECT COUNT(*) FROM tab_dop WHERE DOG_ID = ?"), 1);
  cols << n(QStringLiteral("SELECT COUNT(*) FROM Postavshik WHERE DOG_ID = ?"), 1);
  QString tasks = QStringLiteral(
      "SELECT COUNT(*) FROM TASKS WHERE ((USE_TASK = 'Договор' AND ID_DOC_TASK = ?)"
      " OR (USE_TASK = 'Письмо' AND NOMERDOC_TASK IN (SELECT NOMER FROM Letters WHERE DOG_ID = ?))"
      " OR (USE_TASK = 'Документ' AND ID_DOC_TASK IN (SELECT KOD FROM DOC WHERE DOG_ID = ?)))");
  if (session.ownTasksOnly) tasks += QStringLiteral(" AND USER_TASK = ?");
  cols << n(tasks, 3);
  if (session.ownTasksOnly) b << session.userName;
  cols << n(QStringLiteral("SELECT COUNT(*) FROM sud_del WHERE DOG_ID = ? OR KOD IN (SELECT SUD_ID FROM SUD_LINK_DOG WHERE DOG_ID = ?)"), 2);
  // Snapshot copies of sub-contracts keep their parent's key: they are no sub-contracts.
  cols << n(QStringLiteral("SELECT COUNT(*) FROM Dogovor WHERE DOG_ID = ? AND (ORIGIN_ID = 0 OR ORIGIN_ID IS NULL)"), 1);
  cols << n(QStringLiteral("SELECT COUNT(*) FROM Plateg WHERE DOG_ID = ?"), 1);
  cols << n(QStringLiteral("SELECT COUNT(*) FROM Letters WHERE DOG_ID = ?"), 1);
  cols << n(QStringLiteral("SELECT COUNT(*) FROM DOC WHERE DOG_ID = ?"), 1) + QStringLiteral(" + ") +
              n(QStringLiteral("SELECT COUNT(*) FROM ACT WHERE DOC_ID = ? AND (TYPE_ACT IS NULL OR TYPE_ACT = 0"
                               " OR TYPE_ACT IN (1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11))"),
                1) +
              QStringLiteral(" + ") + n(QStringLiteral("SELECT COUNT(*) FROM SHET WHERE DOC_ID = ?"), 1) + QStringLiteral(" + ") +
              n(QStringLiteral("SELECT COUNT(*) FROM TRUDTRAT WHERE DOC_ID = ?"), 1) + QStringLiteral(" + ") +
              n(QStringLiteral("SELECT COUNT(*) FROM ESTIMATE WHERE DOG_ID = ?"), 1) + QStringLiteral(" + ") +
              n(QStringLiteral("SELECT COUNT(*) FROM DOC_USER WHERE DOG_ID = ?"), 1) + QStringLiteral(" + ") +
              n(QStringLiteral("SELECT COUNT(*) FROM DOC_SPECIF WHERE DOG_ID = ?"), 1);
  cols << n(QStringLiteral("SELECT COUNT(*) FROM pretenz WHERE DOG_ID = ?"), 1);
  static const QStringList names = {QStringLiteral("TabSheet6"),  QStringLiteral("TabSheet8"),  QStringLiteral("TabSheet22"),
                                    QStringLiteral("TabSheet23"), QStringLiteral("TabSheet18"), QStringLiteral("TabSheet33"),
                                    QStringLiteral("TabSheet34"), QStringLiteral("TabSheet25"), QStringLiteral("TabSheet17")};
  QSqlQuery q = session.database().exec(QStringLiteral("SELECT ") + cols.join(QStringLiteral(", ")), b);
  QHash<QString, int> out;
  if (q.next())
    for (int i = 0; i < names.size(); ++i) out.insert(names[i], q.value(i).toInt());
  return out;
}

QString countedCaption(const QString& caption, int count) {
  return caption.trimmed() + QStringLiteral(" (") + QString::number(count) + QLatin1Char(')');
}

std::optional<LinkedTender> linkedTender(const db::Database& db, qint64 contractId) {
  QSqlQuery q = db.exec(
      QStringLiteral("SELECT ID, Invitation, Date_tender FROM Tenders WHERE linkDogKod = ? ORDER BY ID DESC LIMIT 1"), {contractId});
  if (!q.next()) return std::nullopt;
  const auto d = parseDate(q.value(2).toString());
  return LinkedTender{q.value(0).toLongLong(), q.value(1).toString() + u' ' + (d ? toShownDate(*d) : q.value(2).toString())};
}

}  // namespace kv::contract
