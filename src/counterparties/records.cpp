#include "counterparties/records.h"

#include "core/records/record.h"
#include "counterparties/agentlogic.h"
#include "counterparties/people.h"

namespace kv::counterparties {

namespace {

rec::Field f(const char* column, const char* caption) { return rec::Field(QString::fromUtf8(column), QString::fromUtf8(caption)); }
// A column the list's query adds.
rec::Field joined(const char* column, const char* caption) { return f(column, caption).fromQuery(); }
// A mark of the panel (0/1 in an integer column), not a column of the grid.
rec::Field mark(const char* column, const char* caption) { return f(column, caption).as(rec::Editor::Check).notListed(); }
// A drop-down of keys the page fills.
rec::Field keyChoice(const char* column, const char* caption) {
  return f(column, caption).as(rec::Editor::Combo).notListed();
}

}  // namespace

const rec::Record& counterpartyRecord() {
  static const rec::Record& r = rec::declare({QStringLiteral("ContrAgent"), QStringLiteral("Код"), {
      f("name_agent", "Наименование"),
      f("NAME_SHORT", "Краткое наименов.").listedAs(QStringLiteral("Краткое наименование")),
      f("NALOG_CODE", "Налогообл."),
      f("Tip", "Тип"),
      joined("PAPKASTR", "Папка"),
      f("INN", "ИНН"),
      f("MYORG", "Наша организация"),
      f("DEFROL", "Роль по умолчанию"),
      f("KPP", "КПП"),
      f("PFR", "ПФР"),
      f("OKPOF", "ОКОПФ"),
      f("OGRN", "ОГРН"),
      f("OKATO", "ОКАТО"),
      f("OKVD", "ОКВЭД"),
      f("OKFS", "ОКФС"),
      f("OKPO", "ОКПО"),
      f("FSS", "ФСС"),
      f("FOMS6", "ФОМС").listedAs(QStringLiteral("ФОМС6")),
      f("OGRNIP", "ОГРНИП"),
      f("FIO_DIR", "ФИО руководителя").listedAs(QStringLiteral("ФИО директора")),
      f("FIO_DIR_ROD", "ФИО руководителя (род. падеж)").listedAs(QStringLiteral("ФИО (род. падеж)")),
      f("DOLJN_DIR", "Должность руководителя").listedAs(QStringLiteral("Должность")),
      f("DOLJN_DIR_ROD", "Должность руководителя (род. падеж)").listedAs(QStringLiteral("Должность (род. падеж)")),
      f("FAMILY_INIC", "Фамилия и инициалы"),
      f("OSN_ACTION", "Действует на основании:").listedAs(QStringLiteral("Действует на основании")),
      f("passSeries", "Серия").listedAs(QStringLiteral("Серия паспорта")),
      f("passNumber", "Номер").listedAs(QStringLiteral("Номер паспорта")),
      f("passDate", "Дата выдачи"),
      f("passWho", "Кем выдан"),
      f("dateB", "Дата рождения"),
      f("areaB", "Место рождения"),
      f("MESTO_REG", "Место регистрации"),
      joined("ur_IndexStr_str", "Индекс (юр. адрес)"),
      joined("ur_adr_str", "Юридический адрес"),
      joined("fact_IndexStr_str", "Индекс (факт. адрес)"),
      joined("fact_adr_str", "Факт. адрес"),
      joined("kor_IndexStr_str", "Индекс (кор. адрес)"),
      joined("kor_adr_str", "Кор. адрес"),
      joined("name_ba", "Банк"),
      joined("RAS_ba", "Рас. счет"),
      joined("Krat_ba", "Кор. счет"),
      joined("BIK_ba", "БИК"),
      f("LSHET", "Л/Счет"),
      f("UFK", "УФК"),
      joined("mail_str", "E-MAIL"),
  }, {}, {}});
  return r;
}

const rec::Record& personRecord() {
  static const rec::Record& r = rec::declare({QStringLiteral("ispoln"), QStringLiteral("Код"), {
      f("name_ispoln", "ФИО"),
      f("dop1", "Отдел").listedAs(QStringLiteral("Отдел ")),
      f("DOLJN", "Должность"),
      f("EMAIL", "E-MAIL"),
      f("PHONE", "Телефон"),
      joined("AGENTNAME", "Контрагент"),
      joined("AGENTINN", "ИНН контрагента"),
      joined("MYORG", "Наша организация").as(rec::Editor::Check),
      f("USER_NAME", "Пользователь"),
      f("passSeries", "Серия"),
      f("passNumber", "Номер"),
      f("passDate", "Дата выдачи").listedAs(QStringLiteral("Дата")),
      f("passWho", "Кем выдан"),
      f("dateB", "Дата рождения"),
      f("areaB", "Место рождения"),
      f("MESTO_REG", "Место регистрации"),
      f("TAB_NUM", "Табельный номер"),
      f("UD_NUM", "Номер").listedAs(QStringLiteral("Удостоверение номер")),
      f("UD_DATE", "Дата выдачи").listedAs(QStringLiteral("Удостоверение дата")),
      f("UD_CLASS", "Класс").listedAs(QStringLiteral("Удостоверение класс")),
  }, {}, {}});
  return r;
}

const rec::Record& bankRecord() {
  static const rec::Record& r = rec::declare({QStringLiteral("BANK"), QStringLiteral("Код"), {
      f("name_ba", "Наименование"),
      f("RAS_ba", "Расчетный счет"),
      f("Krat_ba", "Кор. счет"),
      f("BIK_ba", "БИК"),
      f("osn", "Основной (Учитывать при выводе реквизитов в шаблонах документов)")
          .as(rec::Editor::Check).listedAs(QStringLiteral("Основной")),
  }, {}, {}});
  return r;
}

const rec::Record& addressRecord() {
  static const rec::Record& r = rec::declare({QStringLiteral("Adress"), QStringLiteral("Код"), {
      f("Adress", "Адрес").as(rec::Editor::Line).listedAs(QStringLiteral("Адреса")),
      f("IndexStr", "Индекс"),
      mark("ur_adr", "Юридический адрес (адрес регистрации для физ.лица)"),
      mark("fact_adr", "Фактический адрес (адрес проживания для физ.лица)"),
      mark("kor_adr", "Адрес для корреспонденции"),
  }, {}, {}});
  return r;
}

const rec::Record& contactRecord() {
  static const rec::Record& r = rec::declare({QStringLiteral("Contact"), QStringLiteral("Код"), {
      f("name_cont", "Контакт"),
      f("tip_cont", "Вид контакта").choices(contactKinds(), true).listedAs(QStringLiteral("Тип контакта")),
  }, {}, {}});
  return r;
}

const rec::Record& employeeRecord() {
  static const rec::Record& r = rec::declare({QStringLiteral("ispoln"), QStringLiteral("Код"), {
      f("name_ispoln", "ФИО"),
      f("dop1", "Отдел"),
      f("DOLJN", "Должность"),
      f("EMAIL", "E-MAIL"),
      f("PHONE", "Телефон"),
  }, {}, {}});
  return r;
}

const rec::Record& relationRecord() {
  static const rec::Record& r = rec::declare({QStringLiteral("AGENT_RELATION"), QStringLiteral("ID"), {
      f("REL_NUM", "Номер").listedAs(QStringLiteral("Номер отношения")),
      f("REL_DATE", "Дата").listedAs(QStringLiteral("Дата отношения")),
      joined("NOMER_DOG", "Номер договора"),
      f("REL_TYPE", "Тип отношения"),
      f("REL_METOD", "Способ контакта"),
      joined("CONTACT_NAME", "Контактное лицо"),
      joined("CONTACT_DOLJN", "Должность"),
      joined("CONTACT_PHONE", "Телефон"),
      joined("CONTACT_EMAIL", "E-mail"),
      f("COMMENT", "Описание"),
      keyChoice("CONTACT_ID", "Контактное лицо"),
      keyChoice("REL_DOG_LINK", "Договор"),
  }, {}, {}});
  return r;
}

const rec::Record& personContactRecord() {
  static const rec::Record& r = rec::declare({QStringLiteral("Cont_ispoln"), QStringLiteral("Код"), {
      f("Contact_ipol", "Контакт").objectName(QStringLiteral("editContact")),
      f("Tip_con_ispo", "Вид контакта").choices(personContactKinds(), true).objectName(QStringLiteral("editContactKind")),
  }, {}, {}});
  return r;
}

}  // namespace kv::counterparties
