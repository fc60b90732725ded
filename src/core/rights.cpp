#include "core/rights.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include "core/db/database.h"
#include "core/session.h"

namespace kv {

bool isAdminRole(const QString& role) { return role == kRoleAdmin; }

QString roleForSave(const QString& typed) {
  const QString role = typed.trimmed();
  if (role == kRoleAdmin || role == kRoleUser || role == kRoleGuest || role == kRoleApprover)
    return role;
  // An unknown word must never grant more than an ordinary user has.
  return kRoleUser;
}

QStringList offeredRoles() { return {kRoleAdmin, kRoleUser}; }

const std::vector<UserSwitch>& editBanSwitches() {
  static const std::vector<UserSwitch> list = {
      {"IS_DOG", "Договоры", "Запретить редактирование"},
      {"IS_DOG_ITAP", "Договоры", "Запретить редактирование этапов и видов работ"},
      {"IS_DOG_PRET", "Договоры", "Запретить редактирование претензий"},
      {"IS_DOG_PRAV", "Договоры", "Запретить редактирование прав пользователей"},
      {"IS_DOC_KONTR", "Договоры", "Запретить редактирование контрагентов"},
      {"IS_DOG_PLAT", "Договоры", "Запретить редактирование платежей"},
      {"IS_DOG_SOG", "Договоры", "Запретить редактирование согласований"},
      {"IS_DOG_FILE", "Договоры", "Запретить редактирование файлов"},
      {"IS_DOG_SH", "Договоры", "Запретить редактирование шаблонов"},
      {"IS_DOG_PROCHEE", "Договоры", "Запретить редактирование прочие"},
      {"IS_DOG_DOP", "Договоры", "Запретить редактирование доп. соглашений"},
      {"IS_DOG_SUB", "Договоры", "Запретить редактирование субподрядов"},
      {"IS_DOG_TASK", "Договоры", "Запретить редактирование задач"},
      {"IS_DOG_TRAT", "Договоры", "Запретить редактирование затрат"},
      {"IS_DOG_DOC", "Договоры", "Запретить редактирование документов"},
      {"IS_DOG_LET", "Договоры", "Запретить редактирование писем"},
      {"IS_DOG_MOVE", "Договоры", "Запретить редактирование движений"},
      {"IS_DOG_DOVER", "Договоры", "Запретить редактирование доверенностей"},
      {"IS_DOC", "Документы", "Запретить редактирование"},
      {"IS_DOC_FILE", "Документы", "Запретить редактирование файлов"},
      {"IS_DOC_TASK", "Документы", "Запретить редактирование задач"},
      {"IS_DOC_MOVE", "Документы", "Запретить редактирование движений"},
      {"IS_LET", "Письма", "Запретить редактирование"},
      {"IS_LET_FILE", "Письма", "Запретить редактирование файлов"},
      {"IS_LET_TASK", "Письма", "Запретить редактирование задач"},
      {"IS_MOVE", "Прочие", "Запретить редактирование движений "},
      {"IS_TASK", "Прочие", "Запретить редактирование задач"},
      {"IS_SUD", "Прочие", "Запретить редактирование судебных дел"},
      {"IS_SID_FILE", "Прочие", "Запретить редактирование файлов (суд. дел)"},
      {"IS_SUD_ITAP", "Прочие", "Запретить редактирование этапов (суд дел)"},
      {"IS_ARH", "Прочие", "Запретить редактирование архивов"},
      {"IS_LIC", "Прочие", "Запретить редактирование лицензий"},
      {"IS_LIC_FILE", "Прочие", "Запретить редактирование файлов (лицензий)"},
      {"IS_SPR_SOG", "Прочие", "Запретить редактирование согласователей (спр.)"},
      {"IS_SPR_VAL", "Прочие", "Запретить редактирование валют (спр.)"},
      {"IS_SH", "Прочие", "Запретить редактирование шаблонов"},
      {"IS_SPR_ROLI", "Прочие", "Запретить редактирование ролей (спр.)"},
      {"IS_NOTDOC", "Прочие", "Запретить редактирование нотариальных документов"},
      {"IS_NOT_DOC_GO", "Прочие", "Запретить редактирование движения копий нат. документов"},
      {"IS_DOVER", "Прочие", "Запретить редактирование доверенностей"},
      {"IS_PAPK", "Прочие", "Запретить редактирование папок"},
      {"IS_MATERIAL", "Прочие", "Запретить редактирование материалов"},
      {"IS_ED", "Прочие", "Запретить редактирование единиц измерений"},
      {"IS_DOP_PARAMS", "Прочие", "Запретить редактирование доп. параметров"},
      {"IS_REQUEST", "Прочие", "Запретить редактирование заявок"},
      {"IS_TENDER", "Прочие", "Запретить редактирование тендеры"},
      {"IS_AUTONUM", "Прочие", "Запретить редактирование автонумерации"},
      {"IS_SPR_KONTR", "Контрагенты", "Запретить редактирование"},
      {"IS_SPR_KONTR_FILE", "Контрагенты", "Запретить редактирование файлов"},
      {"IS_SPR_KONTR_FIZ", "Контрагенты", "Запретить редактирование контактных лиц"},
      {"IS_SPR_KONTR_PARAM", "Контрагенты", "Запретить редактирование доп. параметров"},
      {"IS_SPR_KONTR_ADRESS", "Контрагенты", "Запретить редактирование адресов"},
      {"IS_SPR_KONTR_CON", "Контрагенты", "Запретить редактирование контактов"},
      {"IS_SPR_KONTR_REL", "Контрагенты", "Запретить редактирование отношений"},
      {"IS_SPR_KONTR_BANK", "Контрагенты", "Запретить редактирование банков"},
      {"IS_SPR_KONTR_DOG", "Контрагенты", "Запретить редактирование договоров"},
  };
  return list;
}

const std::vector<UserSwitch>& documentBanSwitches() {
  static const std::vector<UserSwitch> list = {
      {"doc1", "", "Запретить доступ к внутренние"},
      {"doc2", "", "Запретить доступ к пользовательским"},
      {"doc3", "", "Запретить доступ к актам"},
      {"doc4", "", "Запретить доступ к счетам"},
      {"doc5", "", "Запретить доступ к счет-фактурам"},
      {"doc6", "", "Запретить доступ к трудозатратам"},
      {"doc7", "", "Запретить доступ к КС"},
      {"doc8", "", "Запретить доступ к спецификациям"},
      {"doc9", "", "Запретить доступ к УПД"},
      {"doc10", "", "Запретить доступ к ТОРГ-12"},
      {"doc12", "", "Запретить доступ к пользовательским спецификациям"},
  };
  return list;
}

const std::vector<UserSwitch>& userOptionSwitches() {
  static const std::vector<UserSwitch> list = {
      {"visible_summa", "", "Не отображать общую сумму договоров"},
      {"is_plat", "", "Не отображать данные о платежах"},
      {"MY_SOG", "", "Возможность согласовывать только свои согласования"},
      {"IS_TASK_VISBLE", "", "Видит только свои задачи"},
      {"TASK_DELO", "", "Не создавать задачу для судебных дел"},
      {"TASK_PRETEN", "", "Не создавать задачу для претензий"},
      {"TASK_LIC", "", "Не создавать задачу для лицензий"},
      {"TASK_DOPSOG", "", "Не создавать задачу для доп соглашений"},
      {"TASK_ITAP", "", "Не создавать задачу для этапов"},
      // Set from the task card's "do not ask again"; the card is the only place to clear it.
      {"NOSHOW_SEND_TODATE", "", "Не спрашивать об отправке уведомлений по задачам"},
  };
  return list;
}

const QStringList& folderCollapseColumns() {
  static const QStringList list = {
      QStringLiteral("CLOSE_DOG_FOLDER"),     QStringLiteral("CLOSE_AGENT_FOLDER"),
      QStringLiteral("CLOSE_REQUEST_FOLDER"), QStringLiteral("CLOSE_LETTER_FOLDER"),
      QStringLiteral("CLOSE_SOG_FOLDER"),     QStringLiteral("CLOSE_DOVER_FOLDER"),
      QStringLiteral("CLOSE_GOOD_FOLDER"),    QStringLiteral("CLOSE_PATH_FOLDER"),
  };
  return list;
}

namespace {

const QSet<QString>& switchColumnSet() {
  static const QSet<QString> set = [] {
    QSet<QString> s;
    for (const auto* table : {&editBanSwitches(), &documentBanSwitches(), &userOptionSwitches()})
      for (const UserSwitch& sw : *table) s.insert(QString::fromUtf8(sw.column));
    for (const QString& c : folderCollapseColumns()) s.insert(c);
    return s;
  }();
  return set;
}

}  // namespace

bool isUserSwitchColumn(const QString& column) { return switchColumnSet().contains(column); }

UserRights UserRights::administrator() {
  UserRights r;
  r.admin_ = true;
  return r;
}

UserRights UserRights::restricted(QSet<QString> bannedColumns) {
  UserRights r;
  r.banned_ = std::move(bannedColumns);
  return r;
}

UserRights LoadUserRights(const db::Database& db, int userId) {
  QStringList cols;
  for (const UserSwitch& sw : editBanSwitches()) {
    const QString c = QString::fromUtf8(sw.column);
    if (isUserSwitchColumn(c)) cols << db::quoteName(c);
  }
  const QString sql = QStringLiteral("SELECT \"Код\", PRAVA, %1 FROM USERS WHERE \"Код\"=?")
                          .arg(cols.join(QStringLiteral(", ")));
  QSqlQuery q = db.exec(sql, {userId});
  if (!q.next()) throw db::DbError(QStringLiteral("Пользователь не найден."));
  const QString role = q.value(1).toString();
  if (isAdminRole(role)) return UserRights::administrator();
  QSet<QString> banned;
  for (const UserSwitch& sw : editBanSwitches()) {
    const QString c = QString::fromUtf8(sw.column);
    // NULL in an older row counts as "not forbidden", as the BIT default says.
    if (q.value(c).toInt() != 0) banned.insert(c);
  }
  return UserRights::restricted(std::move(banned));
}


void requireRight(const Session& session, const QString& banColumn) {
  if (!session.rights.may(banColumn)) throw RightError(kNoRightMessage);
}

void requireAdmin(const Session& session) {
  if (!session.rights.isAdmin()) throw RightError(kNoRightMessage);
}

void requireDatabaseCommandRole(const Session& session) {
  if (session.role == kRoleUser) throw RightError(kNoRightMessage);
}

}  // namespace kv
