#include "core/db/schema.h"

namespace kv::db {

// Tables of tasks and reminders, letters and their folders, document movements and approvals.
SchemaPart workflowSchema() {
  using T = ColType;
  SchemaPart p;
  // PAPKA is the folder (PAPKI_LETER.KOD, 0 for none).
  p.tables.push_back({"Letters",
                      {{"KOD", T::Counter},
                       {"NOMER", T::Text, 255},
                       {"DOC_NOMER", T::Text, 255},
                       {"PAPKA", T::Integer},
                       {"IS_DOC_DEL", T::Text, 3},
                       {"DATE_START", T::DateTime},
                       {"DATE_END", T::DateTime},
                       {"COMMENT", T::Memo},
                       {"RESULT_LET", T::Memo},
                       {"ISPOLN", T::Text, 255},
                       {"CAT", T::Text, 255},
                       {"CAT_ID", T::Integer},
                       {"PREDMET", T::Memo},
                       {"PARENT", T::Integer},
                       {"MAIL_ID", T::Text, 255},
                       {"OTP_ID", T::Integer},
                       {"POL_ID", T::Integer},
                       {"DOG_ID", T::Integer},
                       {"ISPOLN_ID", T::Integer},
                       {"N_PP", T::Integer},
                       {"name_letter", T::Text, 255},
                       {"adress_otprav", T::Memo},
                       {"adress_poluch", T::Memo},
                       {"primechanie", T::Memo},
                       {"KOD_SOTR", T::Text, 255},
                       {"OTP", T::Text, 255},
                       {"POL", T::Text, 255},
                       {"TYPE_LETTER", T::Text, 255}},
                      {"KOD"},
                      {{"IndexLetters_NOMER", {"NOMER"}},
                       {"IndexLetters_PAPKA", {"PAPKA"}},
                       {"IndexLetters_DOG_ID", {"DOG_ID"}},
                       {"IndexLetters_KOD_SOTR", {"KOD_SOTR"}}}});
  p.tables.push_back({"LETTER_KAT",
                      {{"ID", T::Counter},
                       {"NAMEPKAT", T::Text, 255},
                       {"PREDMETKAT", T::Memo}},
                      {"ID"},
                      {}});
  p.tables.push_back({"PAPKI_LETER",
                      {{"KOD", T::Counter},
                       {"NAME_PAPKA", T::Text, 255},
                       {"IS_PARENT", T::Integer},
                       {"IMAGEINDEX", T::Integer, 0, "0"}},
                      {"KOD"},
                      {}});
  p.tables.push_back({"MOVE_DOC",
                      {{"KOD", T::Counter},
                       {"TYPE_MOVE", T::Text, 255},
                       {"TYPE_DOC", T::Text, 255},
                       {"NOMER_DOC", T::Text, 255},
                       {"IS_DOC", T::Integer},
                       {"ID_DOC", T::Integer},
                       {"DATE_OTP", T::DateTime},
                       {"DATE_POL", T::DateTime},
                       {"OTP", T::Text, 255},
                       {"POL", T::Text, 255},
                       {"COMMENT", T::Memo},
                       {"OTP_ID", T::Integer},
                       {"POL_ID", T::Integer},
                       {"LIC_POL", T::Text, 255},
                       {"LIC_OTP", T::Text, 255}},
                      {"KOD"},
                      {{"IndexMOVE_DOC_IS_DOC_ID_DOC", {"IS_DOC", "ID_DOC"}}}});
  p.tables.push_back({"TASKS",
                      {{"KOD", T::Counter},
                       {"NOMER_TASK", T::Text, 255},
                       {"TYPE_TASK", T::Text, 255},
                       {"DATE_TASK", T::DateTime},
                       {"DAY_TASK", T::Integer},
                       {"USER_TASK", T::Text, 255},
                       {"ID_USER_TASK", T::Integer},
                       {"COMMENT_TASK", T::Memo},
                       {"USE_TASK", T::Text, 255},
                       {"NOMERDOC_TASK", T::Text, 255},
                       {"ID_DOC_TASK", T::Integer},
                       {"papka", T::Text, 255},
                       {"IS_EXIST", T::Integer},
                       {"DATE_EXIST", T::DateTime},
                       {"CREATOR", T::Text, 255},
                       {"CREATOR_ID", T::Integer},
                       {"DATE_START_TASK", T::DateTime},
                       {"DOP_ID", T::Integer},
                       {"DOP_TYPE", T::Text, 255},
                       {"SEND_CHECK", T::Bit},
                       {"SEND_DATE", T::DateTime},
                       {"NOTSEND", T::Bit},
                       {"SEND_TODATE", T::Bit},
                       {"SEND_TODATES", T::Bit},
                       {"NOMER_PREF", T::Text, 10}},
                      {"KOD"},
                      {{"IndexTASKS_USE_TASK_ID_DOC_TASK", {"USE_TASK", "ID_DOC_TASK"}},
                       {"IndexTASKS_USE_TASK_NOMERDOC_TASK", {"USE_TASK", "NOMERDOC_TASK"}},
                       {"IndexTASKS_DATE_TASK", {"DATE_TASK"}}}});
  p.tables.push_back({"TASKS_NAP",
                      {{"ID", T::Counter},
                       {"TASK_ID", T::Integer},
                       {"NAP_DATE", T::DateTime},
                       {"SEND_CHECK", T::Bit},
                       {"SEND_DATE", T::DateTime}},
                      {"ID"},
                      {{"IndexTASKS_NAP_TASK_ID", {"TASK_ID"}}, {"IndexTASKS_NAP_NAP_DATE", {"NAP_DATE"}}}});
  p.tables.push_back({"TASKS_ACCESS",
                      {{"ID", T::Counter},
                       {"TASK_ID", T::Integer},
                       {"USER_ID", T::Integer},
                       {"USER_NAME", T::Text, 255},
                       {"USER_MAIL", T::Text, 255},
                       {"CHECK_POST", T::Bit}},
                      {"ID"},
                      {{"IndexTASKS_ACCESS_TASK_ID", {"TASK_ID"}}}});
  p.tables.push_back({"TASKS_CONTACT_LIST",
                      {{"ID", T::Counter},
                       {"TASK_ID", T::Integer},
                       {"AGENT_ID", T::Integer},
                       {"AGENT_NAME", T::Text, 255},
                       {"AGENT_TYPE", T::Text, 255},
                       {"AGENT_MAIL", T::Text, 255},
                       {"AGENT_CHECK_POST", T::Bit}},
                      {"ID"},
                      {{"IndexTASKS_CONTACT_LIST_TASK_ID", {"TASK_ID"}}}});
  // Shipped table. Its own columns come first: the contract card's approvals tab, the approval
  // card, the overdue approvals window and the approvals report read and write the key,
  // Doc_kod_s (contract number), name_sog (approver), sost_soglas (state), data_soglas and
  // Fact_sog (due and actual dates), Coment, dop1 (the user who answers for it), Dop5 and Dop6
  // (stage text and stage key as text).
  p.tables.push_back({"Soglas_tab",
                      {{"Код", T::Counter},
                       {"Doc_kod_s", T::Text, 255},
                       {"name_sog", T::Text, 255},
                       {"sost_soglas", T::Text, 255},
                       {"data_soglas", T::DateTime},
                       {"Fact_sog", T::DateTime},
                       {"Coment", T::Memo},
                       {"dop1", T::Text, 255},
                       {"Dop5", T::Text, 255},
                       {"Dop6", T::Text, 255},
                       {"N_PP", T::Integer},
                       {"TIME_PEREDACHI", T::Text, 255},
                       {"TIME_SOGLAS", T::Text, 255},
                       {"ID_ISPOL", T::Integer},
                       {"DOG_ID", T::Integer},
                       {"CREATE_USER", T::Text, 255},
                       {"DOP_SOG_ID", T::Integer},
                       {"LIST_ID", T::Integer},
                       {"TRUE_SEND", T::Integer},
                       {"date_send", T::DateTime},
                       {"DATE_PEREDACHI", T::DateTime},
                       {"DATE_SROK_SOG", T::DateTime},
                       {"DATE_VOZRAT", T::DateTime},
                       // The keys (USERS."Код") of the user who answers for the approval (dop1
                       // keeps the name) and of its creator (CREATE_USER): rights follow them.
                       {"USER_ID", T::Integer},
                       {"CREATE_USER_ID", T::Integer}},
                      {"Код"},
                      {{"NewIndexSoglas_tabDOG_ID", {"DOG_ID"}},
                       {"NewIndexSoglas_tabdop1", {"dop1"}}}});
  p.tables.push_back({"LIST_SOG",
                      {{"ID", T::Counter},
                       {"DOG_ID", T::Integer},
                       {"NUMS", T::Integer},
                       {"NAME_TEXT", T::Text, 255},
                       {"COMMENT", T::Memo},
                       {"STATUS", T::Text, 255},
                       {"DOP_SOG_ID", T::Integer}},
                      {"ID"},
                      {}});
  p.tables.push_back({"SOG_GROUP",
                      {{"ID", T::Counter},
                       {"NAMEGROUP", T::Text, 255}},
                      {"ID"},
                      {}});
  p.tables.push_back({"SOG_GROUP_LIST",
                      {{"ID", T::Counter},
                       {"IDGROUP", T::Integer},
                       {"NAMESOG", T::Text, 255},
                       {"IDSOG", T::Integer},
                       {"USERNAME", T::Text, 255},
                       {"N_PP", T::Integer},
                       {"USER_ID", T::Integer}},  // the key of USERNAME's user
                      {"ID"},
                      {}});

  // The shared list that stands for all approvals of a contract.
  p.seeds.push_back({"LIST_SOG",
                     {{"DOG_ID", -1}, {"NUMS", 0}, {"NAME_TEXT", QString::fromUtf8("Все")}},
                     {"DOG_ID"}});

  // Older rows name their users: each gets the key of the one user of that name.
  p.dataSteps.push_back({"привязка согласований к пользователям по имени (Soglas_tab.USER_ID)",
                         "UPDATE Soglas_tab SET USER_ID = (SELECT u.\"Код\" FROM USERS u WHERE lower(u.NAME_US) = lower(Soglas_tab.dop1)) "
                         "WHERE USER_ID IS NULL AND COALESCE(dop1, '') <> '' AND "
                         "(SELECT count(*) FROM USERS u WHERE lower(u.NAME_US) = lower(Soglas_tab.dop1)) = 1",
                         {"Soglas_tab.USER_ID", "USERS.NAME_US"}});
  p.dataSteps.push_back({"привязка согласований к их авторам по имени (Soglas_tab.CREATE_USER_ID)",
                         "UPDATE Soglas_tab SET CREATE_USER_ID = (SELECT u.\"Код\" FROM USERS u "
                         "WHERE lower(u.NAME_US) = lower(Soglas_tab.CREATE_USER)) "
                         "WHERE CREATE_USER_ID IS NULL AND COALESCE(CREATE_USER, '') <> '' AND "
                         "(SELECT count(*) FROM USERS u WHERE lower(u.NAME_US) = lower(Soglas_tab.CREATE_USER)) = 1",
                         {"Soglas_tab.CREATE_USER_ID", "USERS.NAME_US"}});
  p.dataSteps.push_back({"привязка групп согласователей к пользователям по имени (SOG_GROUP_LIST.USER_ID)",
                         "UPDATE SOG_GROUP_LIST SET USER_ID = (SELECT u.\"Код\" FROM USERS u "
                         "WHERE lower(u.NAME_US) = lower(SOG_GROUP_LIST.USERNAME)) "
                         "WHERE USER_ID IS NULL AND COALESCE(USERNAME, '') <> '' AND "
                         "(SELECT count(*) FROM USERS u WHERE lower(u.NAME_US) = lower(SOG_GROUP_LIST.USERNAME)) = 1",
                         {"SOG_GROUP_LIST.USER_ID", "USERS.NAME_US"}});
  // Old spellings of the approval states.
  p.dataSteps.push_back({"написание состояния согласования \"Не согласовано\"",
                         "UPDATE Soglas_tab SET sost_soglas = 'Не согласовано' "
                         "WHERE sost_soglas = 'Не согласованно'",
                         {"Soglas_tab.sost_soglas"}});
  p.dataSteps.push_back({"написание состояния согласования \"Согласовано\"",
                         "UPDATE Soglas_tab SET sost_soglas = 'Согласовано' "
                         "WHERE sost_soglas = 'Согласованно'",
                         {"Soglas_tab.sost_soglas"}});
  return p;
}

}  // namespace kv::db
