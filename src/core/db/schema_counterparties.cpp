#include "core/db/schema.h"

#include <QString>

namespace kv::db {

// Tables of counterparties and directories: counterparties with their banks, addresses and
// contacts, roles, currencies, the people directory, directory values, categories, relations,
// the counterparty folder tree and counterparty user parameters.
SchemaPart counterpartySchema() {
  using T = ColType;
  SchemaPart p;

  // Shipped table. Base columns ("Код", name_agent, Tip and the joined requisites dop1 with the
  // copies dop3 = INN, dop6 = FOMS6) are read and written by the counterparty list and card,
  // the requisites lookup and recognition, the people directory and the document templates.
  p.tables.push_back({"ContrAgent",
                      {{"Код", T::Counter},
                       {"name_agent", T::Text, 255},
                       {"Tip", T::Text, 255},
                       {"dop1", T::Text, 255},
                       {"dop3", T::Text, 255},
                       {"dop6", T::Text, 255},
                       {"NAME_OBRASH", T::Text, 255},
                       {"MAIL_ID", T::Text, 255},
                       {"NALOG_CODE_ID", T::Integer},
                       {"NALOG_CODE", T::Text, 255},
                       {"PREFIXDOC", T::Text, 255},
                       {"LSHET", T::Text, 255},
                       {"UFK", T::Text, 255},
                       {"OSN_ACTION", T::Text, 255},
                       {"FAMILY_INIC", T::Text, 255},
                       {"FAMILY_INIC_ROD", T::Text, 255},
                       {"MYORG", T::Bit},
                       {"DEFROL", T::Text, 255},
                       {"PAPKA", T::Integer},
                       {"MESTO_REG", T::Text, 255},
                       {"NAME_SHORT", T::Text, 255},
                       {"DOLJN_DIR", T::Text, 255},
                       {"DOLJN_DIR_ROD", T::Text, 255},
                       {"passNumber", T::Text, 10},
                       {"passSeries", T::Text, 10},
                       {"passDate", T::DateTime},
                       {"passWho", T::Text, 255},
                       {"passDateWho", T::Text, 255},
                       {"dateB", T::DateTime},
                       {"areaB", T::Text, 255},
                       {"OGRNIP", T::Text, 255},
                       {"FIO_DIR_ROD", T::Text, 250},
                       {"FIO_DIR", T::Text, 255},
                       {"INN", T::Text, 255},
                       {"KPP", T::Text, 255},
                       {"PFR", T::Text, 255},
                       {"OKPOF", T::Text, 255},
                       {"OGRN", T::Text, 255},
                       {"OKATO", T::Text, 255},
                       {"OKVD", T::Text, 255},
                       {"OKFS", T::Text, 255},
                       {"OKPO", T::Text, 255},
                       {"FSS", T::Text, 255},
                       {"FOMS6", T::Text, 255}},
                      {"Код"},
                      // The folder tree counts the counterparties of every folder.
                      {{"IndexContrAgent_PAPKA", {"PAPKA"}}}});

  // Shipped table. Base columns (the owner Contr_cod and the address text, which the address
  // lookup fills with up to 500 characters) are used by the counterparty card's "Адреса" page,
  // the address and company lookups, the counterparty list and the document templates.
  p.tables.push_back({"Adress",
                      {{"Код", T::Counter},
                       {"Contr_cod", T::Integer},
                       {"Adress", T::Memo},
                       {"IndexStr", T::Text, 255},
                       {"ur_adr", T::Integer},
                       {"fact_adr", T::Integer},
                       {"kor_adr", T::Integer}},
                      {"Код"},
                      // The counterparty list reads each counterparty's addresses by owner.
                      {{"IndexAdress_Contr_cod", {"Contr_cod"}}}});

  // Shipped table. Base columns (owner Contr_nom, bank name, settlement and correspondent
  // accounts, bank code) are used by the counterparty card's "Банки" page, the bank lookup,
  // the bank picker, the contract card's parties tab and the document templates.
  p.tables.push_back({"BANK",
                      {{"Код", T::Counter},
                       {"Contr_nom", T::Integer},
                       {"name_ba", T::Text, 255},
                       {"RAS_ba", T::Text, 255},
                       {"Krat_ba", T::Text, 255},
                       {"BIK_ba", T::Text, 255},
                       {"osn", T::Integer}},
                      {"Код"},
                      // The counterparty list reads each counterparty's main bank.
                      {{"IndexBANK_Contr_nom", {"Contr_nom", "osn"}}}});

  // Shipped table. Base column name_rol is used by the roles page of the reference books and
  // by the role pickers of the contract card, the counterparty card and list.
  p.tables.push_back({"Roli",
                      {{"Код", T::Counter},
                       {"name_rol", T::Text, 255},
                       {"name_rol_rod", T::Text, 255}},
                      {"Код"},
                      {}});

  // Shipped table. Base columns ("Код", name_ispoln, and dop1 = the department) are used by the
  // executors and approvers list and card, the counterparty card's "Сотрудники" page and every
  // executor picker.
  p.tables.push_back({"ispoln",
                      {{"Код", T::Counter},
                       {"name_ispoln", T::Text, 255},
                       {"dop1", T::Text, 255},
                       {"FAMILY_INI", T::Text, 255},
                       {"TAB_NUM", T::Text, 255},
                       {"UD_NUM", T::Text, 255},
                       {"UD_DATE", T::DateTime},
                       {"UD_CLASS", T::Text, 255},
                       {"MESTO_REG", T::Text, 255},
                       {"name_ispoln_rod", T::Text, 255},
                       {"passNumber", T::Text, 255},
                       {"passSeries", T::Text, 255},
                       {"passDate", T::Text, 255},
                       {"passWho", T::Text, 255},
                       {"passDateWho", T::Text, 255},
                       {"dateB", T::Text, 255},
                       {"areaB", T::Text, 255},
                       {"USER_NAME", T::Text, 255},
                       {"DOLJN", T::Text, 255},
                       {"AGENT_ID", T::Integer},
                       {"EMAIL", T::Text, 255},
                       {"PHONE", T::Text, 150}},
                      {"Код"},
                      // The counterparty list searches a counterparty's contact persons.
                      {{"IndexIspoln_AGENT_ID", {"AGENT_ID"}}}});

  // Shipped table: contacts of a counterparty (Contr_nom1 = ContrAgent."Код"; tip_cont "E-MAIL"
  // marks its e-mail). Used by the counterparty card's "Контакты" page, the counterparty list,
  // requisites recognition, the contract card's parties tab and the mail recipients.
  p.tables.push_back({"Contact",
                      {{"Код", T::Counter},
                       {"Contr_nom1", T::Integer},
                       {"tip_cont", T::Text, 255},
                       {"name_cont", T::Text, 255}},
                      {"Код"},
                      // The counterparty list reads each counterparty's e-mail and searches its contacts.
                      {{"IndexContact_Contr_nom1", {"Contr_nom1"}}}});

  // Shipped table that no window reads or writes; kept so the file has the table.
  p.tables.push_back({"Soglas", {{"Код", T::Counter}}, {"Код"}, {}});

  // Shipped table: currencies, picked by the contract card ("Валюта") and edited on the
  // currencies page of the reference books.
  p.tables.push_back({"Valuta",
                      {{"Код", T::Counter}, {"name_valuta", T::Text, 255}},
                      {"Код"},
                      {}});

  // Shipped table: contacts of a person of the people directory (kod_ispol = ispoln."Код"),
  // edited on the executor card.
  p.tables.push_back({"Cont_ispoln",
                      {{"Код", T::Counter},
                       {"kod_ispol", T::Integer},
                       {"Contact_ipol", T::Text, 255},
                       {"Tip_con_ispo", T::Text, 255}},
                      {"Код"},
                      {}});

  // Shipped table that no window reads or writes; kept so the file has the table.
  p.tables.push_back({"Cont_Sog", {{"Код", T::Counter}}, {"Код"}, {}});

  p.tables.push_back({"SPR",
                      {{"Код", T::Counter},
                       {"SPR_TYPE", T::Text, 255},
                       {"SPR_VALUE", T::Memo},
                       {"SUMM_DEF", T::Currency},
                       {"UNIT_NAME", T::Text, 255},
                       {"CODE", T::Text, 255},
                       {"ADRESS_SPR", T::Memo},
                       {"SPR_VALUE_DOP", T::Integer},
                       {"IS_DOC", T::Integer}},
                      {"Код"},
                      {{"IdxSprTypeValue", {"SPR_TYPE", "SPR_VALUE"}}}});

  p.tables.push_back({"KATEGORY_SPR",
                      {{"ID", T::Counter},
                       {"CODE", T::Text, 255},
                       {"KATEGORY_NAME", T::Text, 255}},
                      {"ID"},
                      {}});

  p.tables.push_back({"AGENT_RELATION",
                      {{"ID", T::Counter},
                       {"AGENT_ID", T::Integer},
                       {"REL_NUM", T::Integer},
                       {"REL_TYPE", T::Text, 255},
                       {"REL_METOD", T::Text, 255},
                       {"REL_DATE", T::DateTime},
                       {"CONTACT_ID", T::Integer},
                       {"COMMENT", T::Memo},
                       {"REL_DOG_LINK", T::Integer}},
                      {"ID"},
                      {}});

  p.tables.push_back({"PAPKI_AGENT",
                      {{"ID", T::Counter},
                       {"NAMEPAPKA", T::Text, 255},
                       {"PARENT", T::Integer},
                       {"IMAGEINDEX", T::Integer},
                       {"COUNTS", T::Integer}},
                      {"ID"},
                      {}});

  p.tables.push_back({"PARAM_AGENT",
                      {{"ID", T::Counter},
                       {"NAMEPARAM", T::Text, 255},
                       {"TYPEPARAM", T::Text, 255},
                       {"SELECTSPR", T::Text, 255},
                       {"POS", T::Integer}},
                      {"ID"},
                      {}});

  p.tables.push_back({"PARAM_AGENT_VAL",
                      {{"ID", T::Counter},
                       {"IDPARAM", T::Integer},
                       {"IDAGENT", T::Integer},
                       {"PARAMVALUE", T::Text, 255}},
                      {"ID"},
                      {{"NewIndexPARAM_AGENT_VAL_IDAGENT", {"IDAGENT"}},
                       // The counterparty list reads one value per counterparty and parameter.
                       {"IndexPARAM_AGENT_VAL_AGENT_PARAM", {"IDAGENT", "IDPARAM"}}}});

  // The system root of the counterparty folder tree; new top-level folders get PARENT 0 too.
  p.seeds.push_back({"PAPKI_AGENT",
                     {{"NAMEPAPKA", QString::fromUtf8("Все")}, {"PARENT", 0}, {"IMAGEINDEX", 0}},
                     {"NAMEPAPKA"}});

  p.dataSteps.push_back({"переименование вида справочника \"Тип события\" в \"Тип задачи\"",
                         "UPDATE SPR SET SPR_TYPE = 'Тип задачи' WHERE SPR_TYPE = 'Тип события'",
                         {"SPR.SPR_TYPE"}});
  p.dataSteps.push_back({"пустые адреса справочника (SPR.ADRESS_SPR)",
                         "UPDATE SPR SET ADRESS_SPR = '' WHERE ADRESS_SPR IS NULL",
                         {"SPR.ADRESS_SPR"}});
  // The search by a part of the name.
  p.textIndexes.push_back({"ContrAgent_find", "ContrAgent", "Код", {"name_agent", "NAME_SHORT"}});
  return p;
}

}  // namespace kv::db
