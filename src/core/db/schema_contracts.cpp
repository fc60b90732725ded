#include "core/db/schema.h"

#include <QString>

namespace kv::db {

// Tables of the contract card and the contract register: contracts, their parties, files,
// payment schedule, supplementary agreements, access list, other values and costs, contract
// types and categories, contract user parameters, the folder tree, check marks and penalties.
SchemaPart contractSchema() {
  using T = ColType;
  SchemaPart p;

  // Shipped table. Base columns (numbers Noner_doc, Dop_nomer, Dop_d1, Cod; dates Data_s, Data_z,
  // Data_o, Data_uv, Dop3 and dop_d4 kept as text as the card shows them; valut; the sum Summa as
  // text; Ispoln; Sost; Predmet, Primech; the folder name Papka; the last save Dop1, Dop2; the
  // kind Dop_d2, Dop_d3; the closing reason dop_d5) are read and written by the contract card,
  // the contract register with its folder tree, commands, reports and bulk creation.
  p.tables.push_back({"Dogovor",
                      {{"Код", T::Counter},
                       {"Noner_doc", T::Text, 255},
                       {"Dop_nomer", T::Text, 255},
                       {"Dop_d1", T::Text, 255},
                       {"Cod", T::Text, 255},
                       {"Data_s", T::Text, 255},
                       {"Data_z", T::Text, 255},
                       {"Data_o", T::Text, 255},
                       {"Data_uv", T::Text, 255},
                       {"valut", T::Text, 255},
                       {"Summa", T::Text, 255},
                       {"Ispoln", T::Text, 255},
                       {"Sost", T::Text, 255},
                       {"Predmet", T::Memo},
                       {"Primech", T::Memo},
                       {"Papka", T::Text, 255},
                       {"Dop1", T::DateTime},
                       {"Dop2", T::Text, 255},
                       {"Dop3", T::Text, 255},
                       {"Dop_d2", T::Text, 255},
                       {"Dop_d3", T::Text, 255},
                       {"dop_d4", T::Text, 255},
                       {"dop_d5", T::Memo},
                       {"PAPK_ID", T::Integer},
                       {"MANUALNDS", T::Bit},
                       {"NEUST_PERCENT", T::Float},
                       {"NEUST_SUMM", T::Float},
                       {"NEUST_TYPE", T::Integer},
                       {"NEUST_ADD_DAY", T::Bit},
                       {"STAVKA_CB", T::Float},
                       {"KOF_NEUST", T::Float},
                       {"TYPE_SIGN", T::Text, 255},
                       {"CHECK_SIGN", T::Bit},
                       {"DOC_NAME", T::Text, 255},
                       {"DOC_DATE", T::DateTime},
                       {"ORIGIN_ID", T::Integer},
                       {"KATEGORY_ID", T::Integer},
                       {"KATEGORY_NAME", T::Text, 255},
                       {"CONTR_NASH_BANK", T::Text, 255},
                       {"CONTR_NASH_RAS", T::Text, 255},
                       {"CONTR_NASH_BIK", T::Text, 255},
                       {"agent1_bank", T::Memo},
                       {"agent1_bank_ras", T::Memo},
                       {"agent1_bank_bik", T::Memo},
                       {"MAIL_ID", T::Text, 255},
                       {"CONTR_NASH_INN", T::Text, 255},
                       {"agent1_inn", T::Text, 255},
                       {"CONTR_NASH", T::Memo},
                       {"OBJECT_ADRESS", T::Memo},
                       {"DOG_ID", T::Integer},
                       {"IN_NUMBER", T::Text, 255},
                       {"summa_STR", T::Memo},
                       {"NDS_ALL_STR", T::Memo},
                       {"NDS_SUMM_STR", T::Memo},
                       {"ID_REQUEST", T::Integer},
                       {"RamDog", T::Bit},
                       {"STRAH_NUM", T::Text, 255},
                       {"STRAH_DATE", T::DateTime},
                       {"STRAH_COMPANY", T::Text, 255},
                       {"STRAH_SUMM", T::Currency},
                       {"INICIATORID", T::Integer},
                       {"IspolnID", T::Integer},
                       {"IS_MAIL_CHECK", T::Integer},
                       {"MAIL_ISPOLN", T::Memo},
                       {"IS_MAIL_SET", T::Integer},
                       {"SHET_ALL", T::Memo},
                       {"SHET_CHECK", T::Memo},
                       {"SHET_NO_CHECK", T::Memo},
                       {"ACT_ALL", T::Memo},
                       {"ACT_CHECK", T::Memo},
                       {"ACT_NO_CHECK", T::Memo},
                       {"DATE_END_WORK", T::DateTime},
                       {"date_send", T::DateTime},
                       {"SUM_OPLATA_PROC_FLOAT", T::Text, 255},
                       {"SUM_OPLATA_PROC", T::Integer},
                       {"DATE_WORK_FACT", T::DateTime},
                       {"CHECK_NDS", T::Bit},
                       {"NDS_PRO", T::Integer},
                       {"NDS_SUMM", T::Currency},
                       {"NDS_ALL", T::Currency},
                       {"OrderKalk", T::Text, 250},
                       {"IDOrderKalk", T::Text, 250},
                       {"SOG_SOB", T::Memo},
                       {"OSN_ZAKL", T::Memo},
                       {"DATE_PEREDACHI_NA_PODPIS", T::DateTime},
                       {"DATE_PODIS", T::DateTime},
                       {"DATE_OTP_KONTR", T::DateTime},
                       {"DATE_WORK", T::DateTime},
                       {"DAY_WORK", T::Text, 10},
                       {"OSNOV_WORK", T::Text, 255},
                       {"TYPE_OBJ", T::Text, 255},
                       {"TYPE_DOG", T::Text, 255},
                       {"TYPE_DOC_KELMAR", T::Text, 255},
                       {"DOC_OBJECT", T::Memo},
                       {"N_PP", T::Integer},
                       {"INICIATOR", T::Text, 255},
                       {"DOC_SUB_NUM", T::Text, 255},
                       {"IS_SEE_CONTR", T::Bit},
                       {"IS_OPLATA", T::Bit},
                       {"DATE_OPLATA", T::DateTime},
                       {"SUM_OPLATA", T::Currency},
                       {"DATE_OPLATA_USLUG", T::DateTime},
                       {"is_sog", T::Integer},
                       {"payment_delay", T::Bit},
                       {"signature", T::Bit},
                       {"in_user", T::Text, 255},
                       {"ID_DOC", T::Text, 255},
                       {"ostatok", T::Currency},
                       {"agent1", T::Text, 255},
                       {"agent2", T::Text, 255},
                       {"Napominan", T::Bit},
                       {"Dney_do_okonchan", T::Integer},
                       {"Prolong", T::Bit},
                       {"Bessroch", T::Bit}},
                      {"Код"},
                      {{"IndexDogovor_PAPK_ID", {"PAPK_ID"}},
                       {"IndexDogovor_papka", {"Papka"}},
                       {"NewIndexDogovor_DOG_ID", {"DOG_ID"}},
                       // A new contract's ID_DOC is probed until a free one is found.
                       {"IndexDogovor_ID_DOC", {"ID_DOC"}},
                       // The next ordinal number is read from the top of this index.
                       {"IndexDogovor_N_PP", {"N_PP"}},
                       // Folder counts read the visibility columns from the index alone, in folder order.
                       {"IndexDogovor_PAPK_VISIBLE", {"PAPK_ID", "ORIGIN_ID", "Papka", "TYPE_DOC_KELMAR"}}}});

  // Shipped table. Base columns (the party name Name_ag, its role rol_contr and the contract
  // number Kod_doc) are used by the contract card's parties tab, the role rename of the
  // reference books and the register's reports.
  p.tables.push_back({"Spisok_agent",
                      {{"Код", T::Counter},
                       {"Name_ag", T::Text, 255},
                       {"rol_contr", T::Text, 255},
                       {"Kod_doc", T::Text, 255},
                       {"AGENT1", T::Integer},
                       {"AGENT2", T::Integer},
                       {"AGENT3", T::Integer},
                       {"AGENT4", T::Integer},
                       {"ORIGIN_ID", T::Integer},
                       {"BANK_ID", T::Integer},
                       {"DOG_ID", T::Integer},
                       {"PRINT_ROLE_ID", T::Integer},
                       {"PRINT_ROLE_STR", T::Text, 255},
                       {"AGENT_ID", T::Integer},
                       {"is_mail", T::Integer},
                       {"name_mail", T::Memo}},
                      {"Код"},
                      {{"NewIndexSpisok_agent_BANK_ID", {"BANK_ID"}},
                       {"IndexSpisok_agent_Kod_doc", {"Kod_doc"}},
                       {"IndexSpisok_agent_DOG_ID", {"DOG_ID"}},
                       {"NewIndexAgentAgentID", {"AGENT_ID"}},
                       {"NewIndexAgentAgentName", {"Name_ag"}}}});

  // Shipped table. Base columns (description name_file, file name or link target file, the body
  // Dopf2, the contract number Doc_n_f, Dop_f1) are used by the contract card's files tab, the
  // supplementary-agreement, claim and approval cards, file search and file export.
  p.tables.push_back({"Files",
                      {{"Код", T::Counter},
                       {"name_file", T::Text, 255},
                       {"file", T::Text, 255},
                       {"Dopf2", T::Image},
                       {"Doc_n_f", T::Text, 255},
                       {"Dop_f1", T::Text, 255},
                       {"TEXT_DATA", T::Memo},
                       {"HTML_DATA", T::Memo},
                       {"DATE_ADD", T::DateTime},
                       {"IS_CAT", T::Bit},
                       {"DOG_ID", T::Integer},
                       {"IS_LINK", T::Bit},
                       {"is_dop_sog", T::Text, 10},
                       {"is_sog", T::Text, 10},
                       {"is_pretenz", T::Text, 255}},
                      {"Код"},
                      // A contract's files, and those of its claims, are listed by these.
                      {{"IndexFiles_DOG_ID", {"DOG_ID"}}, {"IndexFiles_is_pretenz", {"is_pretenz"}}}});
  // The file search finds a text inside the files' texts through this.
  p.textIndexes.push_back({"Files_text", "Files", "Код", {"TEXT_DATA"}});
  // The register's search by a part of the contract's number and of a party's name.
  p.textIndexes.push_back({"Dogovor_find", "Dogovor", "Код", {"Noner_doc"}});
  p.textIndexes.push_back({"Spisok_agent_find", "Spisok_agent", "Код", {"Name_ag"}});

  // Shipped table. Base columns (number nom_plat, planned date Data_graf, planned and paid sums
  // Summa_graf and plat_Sum as entered, the paid and notice dates data_plat and data_soobsh as
  // text, state sosot, contract number Doc_p_nom, Del_plat, stage Dop_p5 and its text Dop_p4)
  // are used by the contract card's payments tab, the payment dialogs, the notifications tab,
  // the reminder scan, penalties and the payment reports.
  p.tables.push_back({"Grafic_Plat",
                      {{"Код", T::Counter},
                       {"nom_plat", T::Text, 255},
                       {"Data_graf", T::DateTime},
                       {"Summa_graf", T::Text, 255},
                       {"data_plat", T::Text, 255},
                       {"plat_Sum", T::Text, 255},
                       {"sosot", T::Text, 255},
                       {"data_soobsh", T::Text, 255},
                       {"Doc_p_nom", T::Text, 255},
                       {"Del_plat", T::Text, 255},
                       {"Dop_p4", T::Text, 255},
                       {"Dop_p5", T::Text, 255},
                       {"DOP_NUM", T::Text, 255},
                       {"NEUST_VALUE", T::Float},
                       {"NEUST_DATE", T::DateTime},
                       {"NOMER_PLAT_PORUCH", T::Text, 255},
                       {"DOG_ID", T::Integer},
                       {"TRUE_SEND", T::Integer},
                       {"plat_osnov", T::Text, 250},
                       {"kontr_poluch", T::Text, 250},
                       {"user_name", T::Text, 250},
                       {"date_send", T::DateTime},
                       {"kontr", T::Text, 255}},
                      {"Код"},
                      {{"NewIndexGrafic_Plat_DOG_ID", {"DOG_ID"}}}});

  // Shipped table. Base columns (number Name_Post, date Contact_post, description Dop1, the
  // contract number Dop2 of older rows) are used by the supplementary-agreement card and list,
  // the application of waiting agreements, the print forms and the reports.
  p.tables.push_back({"Postavshik",
                      {{"Код", T::Counter},
                       {"Name_Post", T::Text, 255},
                       {"Contact_post", T::DateTime},
                       {"Dop1", T::Memo},
                       {"Dop2", T::Text, 255},
                       {"AUTO_CALC_SUM_DOG", T::Integer},
                       {"CLIENT", T::Text, 255},
                       {"CLIENT_ID", T::Integer},
                       {"ISPOL", T::Text, 255},
                       {"ISPOL_ID", T::Integer},
                       {"VIDDOPSOG", T::Text, 255},
                       {"DOG_ID", T::Integer},
                       {"OLD_SUMM", T::Float},
                       {"RAZ_SUMM", T::Float},
                       {"IS_PARENT", T::Integer},
                       {"TRUE_SEND", T::Integer},
                       {"EDIT_SUMM_USE", T::Text, 10},
                       {"date_send", T::DateTime},
                       {"NOMER_SUB", T::Text, 100},
                       {"DOP_STATUS", T::Text, 255},
                       {"DOP_COMMET", T::Memo},
                       {"DOP_START", T::DateTime},
                       {"DOP_END", T::DateTime},
                       {"edit_summ", T::Currency},
                       {"is_prolong", T::Text, 255},
                       {"date_prolong", T::DateTime}},
                      {"Код"},
                      // The main window looks for waiting agreements every second.
                      {{"IndexPostavshik_AUTO_CALC_SUM_DOG", {"AUTO_CALC_SUM_DOG"}}}});

  // Shipped table: the access list of a contract. Base columns (the user name Name_potr and the
  // contract number Dop1) are used by the contract card's access tab and by every contract list.
  // USER_ID is the user's key (USERS."Код"): access follows the key, so a renamed user keeps it;
  // Name_potr keeps the name as it was written.
  p.tables.push_back({"Potrebitel",
                      {{"Код", T::Counter},
                       {"Name_potr", T::Text, 255},
                       {"Dop1", T::Text, 255},
                       {"DOG_ID", T::Integer},
                       {"USER_ID", T::Integer}},
                      {"Код"},
                      {{"IndexPotrebitel_Dop1", {"Dop1"}},
                       {"IndexPotrebitel_DOG_ID", {"DOG_ID"}},
                       {"IndexPotrebitel_Name_potr", {"Name_potr"}},
                       {"IndexPotrebitel_DOG_USER", {"DOG_ID", "USER_ID"}}}});

  // Shipped table: other values of a contract. Base columns (value Dop_name, description Dop_com,
  // contract number Dop_kod_d) are used by the contract card's "Прочее" tab and contract copying.
  p.tables.push_back({"Prochee",
                      {{"Код", T::Counter},
                       {"Dop_name", T::Text, 255},
                       {"Dop_com", T::Memo},
                       {"Dop_kod_d", T::Text, 255},
                       {"DOG_ID", T::Integer}},
                      {"Код"},
                      {}});

  p.tables.push_back({"TRAT",
                      {{"KOD", T::Counter},
                       {"DOC_NOM", T::Text, 255},
                       {"VID_TRAT", T::Text, 255},
                       {"SUMMA_PLAN", T::Currency},
                       {"SUMMA_FACT", T::Currency},
                       {"DOG_ID", T::Integer},
                       {"IDDOPSOG", T::Integer}},
                      {"KOD"},
                      {{"NewIndexTRAT_DOG_ID", {"DOG_ID"}}}});

  p.tables.push_back({"TYPE_DOG",
                      {{"KOD", T::Counter},
                       {"TYPE_NAME", T::Text, 255},
                       {"NOMER_SH", T::Text, 255},
                       {"KAT_ID", T::Integer},
                       {"KAT_NAME", T::Text, 255},
                       {"PNOMER_SH", T::Text, 255},
                       {"NOMER_RAZAD", T::Integer},
                       {"N_GOD", T::Bit},
                       {"NOMER_PP", T::Integer}},
                      {"KOD"},
                      {}});

  p.tables.push_back({"KAT_DOG",
                      {{"ID", T::Counter},
                       {"KAT_NAME", T::Text, 255},
                       {"NOMER_SH", T::Text, 255},
                       {"NOMER_PP", T::Integer},
                       {"N_GOD", T::Bit},
                       {"NOMER_RAZAD", T::Integer},
                       {"PNOMER_SH", T::Text, 255}},
                      {"ID"},
                      {}});

  p.tables.push_back({"DopParam",
                      {{"ID", T::Counter},
                       {"Name", T::Text, 255},
                       {"DEF_VALUE", T::Float},
                       {"PERCENT_VALUE", T::Bit},
                       {"IS_CALC", T::Bit},
                       {"FORMULA", T::Memo},
                       {"POS", T::Integer},
                       {"selectSPR", T::Text, 255},
                       {"TypeParam", T::Text, 255}},
                      {"ID"},
                      {}});

  // doc_id holds the contract number as text; contracts are found by DOG_ID.
  p.tables.push_back({"DopParamVal",
                      {{"ID", T::Counter},
                       {"doc_id", T::Text, 255},
                       {"dopparam_id", T::Integer},
                       {"dopparam_val", T::Text, 255},
                       {"DOG_ID", T::Integer}},
                      {"ID"},
                      {{"NewIndexDopParamVal_DOG_ID", {"DOG_ID"}},
                       // The register's parameter columns come from the index without reading the rows.
                       {"IndexDopParamVal_DOG_PARAM", {"DOG_ID", "dopparam_id", "dopparam_val"}}}});

  p.tables.push_back({"DopParamCalc",
                      {{"ID", T::Counter},
                       {"DOPPARAMID", T::Integer},
                       {"DOPPARAMVAL", T::Integer},
                       {"OPERATOR_NAME", T::Text, 255},
                       {"POS", T::Integer},
                       {"TYPES", T::Text, 255},
                       {"FIELD_NAME", T::Text, 255}},
                      {"ID"},
                      {}});

  // Shipped table. Base column name_papka (the folder name; "Все" is the root and "Удалённые"
  // holds deleted contracts) is used by the register's folder tree, the folders page of the
  // reference books, the user card's folder denials and the contract card's folder field.
  p.tables.push_back({"Papki",
                      {{"Код", T::Counter},
                       {"name_papka", T::Text, 255},
                       {"NAME_STR", T::Text, 255},
                       {"IS_PARENT", T::Integer},
                       {"in_user", T::Text, 255}},
                      {"Код"},
                      {}});

  p.tables.push_back({"CHECK_DOC",
                      {{"KOD", T::Counter},
                       {"ID_USER", T::Integer},
                       {"ID_DOC", T::Integer},
                       {"CHECK_FIELD", T::Bit}},
                      {"KOD"},
                      // The register reads the user's mark of every contract row it shows.
                      {{"IndexCHECK_DOC_ID_DOC", {"ID_DOC", "ID_USER"}}}});

  p.tables.push_back({"NEUST_HISTORY",
                      {{"ID", T::Counter},
                       {"PLAT_ID", T::Integer},
                       {"DOC_ID", T::Integer},
                       {"NEUST_PERCENT", T::Float},
                       {"NEUST_SUMM", T::Float},
                       {"SUMM", T::Float},
                       {"NEUST_DATE", T::DateTime},
                       {"PERIODS", T::DateTime},
                       {"PERIODE", T::DateTime},
                       {"KOF", T::Text, 255}},
                      {"ID"},
                      // A recalculation replaces each payment's history.
                      {{"IndexNEUST_HISTORY_PLAT_ID", {"PLAT_ID"}}, {"IndexNEUST_HISTORY_DOC_ID", {"DOC_ID"}}}});

  p.tables.push_back({"SPR_STAVKA_CB",
                      {{"ID", T::Counter},
                       {"DEF_VALUE", T::Float},
                       {"SDATE", T::DateTime},
                       {"EDATE", T::DateTime}},
                      {"ID"},
                      {}});

  // The two system folders of the contract tree; both stand at the top (no parent).
  p.seeds.push_back({"Papki",
                     {{"name_papka", QString::fromUtf8("Все")}, {"NAME_STR", QString::fromUtf8("Все")}},
                     {"name_papka"}});
  p.seeds.push_back({"Papki",
                     {{"name_papka", QString::fromUtf8("Удалённые")},
                      {"NAME_STR", QString::fromUtf8("Удалённые")}},
                     {"name_papka"}});

  // Amounts kept as text: an empty or missing sum counts as "0" everywhere it is converted.
  p.dataSteps.push_back({"пустые суммы графика платежей (Grafic_Plat.Summa_graf)",
                         "UPDATE Grafic_Plat SET Summa_graf = '0' "
                         "WHERE Summa_graf IS NULL OR Summa_graf = ''",
                         {"Grafic_Plat.Summa_graf"}});
  p.dataSteps.push_back({"пустые оплаченные суммы (Grafic_Plat.plat_Sum)",
                         "UPDATE Grafic_Plat SET plat_Sum = '0' WHERE plat_Sum IS NULL OR plat_Sum = ''",
                         {"Grafic_Plat.plat_Sum"}});
  p.dataSteps.push_back({"пустые суммы договоров (Dogovor.Summa)",
                         "UPDATE Dogovor SET Summa = '0' WHERE Summa IS NULL OR Summa = ''",
                         {"Dogovor.Summa"}});
  // Older access lists name their users: each gets the key of the one user of that name.
  p.dataSteps.push_back({"привязка списков доступа к пользователям по имени (Potrebitel.USER_ID)",
                         "UPDATE Potrebitel SET USER_ID = (SELECT u.\"Код\" FROM USERS u "
                         "WHERE lower(u.NAME_US) = lower(Potrebitel.Name_potr)) "
                         "WHERE USER_ID IS NULL AND (SELECT count(*) FROM USERS u "
                         "WHERE lower(u.NAME_US) = lower(Potrebitel.Name_potr)) = 1",
                         {"Potrebitel.USER_ID", "USERS.NAME_US"}});
  // Older contracts carry only the folder name; take the key of the first folder of that name.
  p.dataSteps.push_back({"привязка договоров к папкам по названию папки",
                         "UPDATE Dogovor SET PAPK_ID = "
                         "(SELECT MIN(Papki.\"Код\") FROM Papki WHERE Papki.name_papka = Dogovor.Papka) "
                         "WHERE PAPK_ID IS NULL AND EXISTS "
                         "(SELECT 1 FROM Papki WHERE Papki.name_papka = Dogovor.Papka)",
                         {"Dogovor.PAPK_ID", "Dogovor.Papka", "Papki.Код", "Papki.name_papka"}});
  return p;
}

}  // namespace kv::db
