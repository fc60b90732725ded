#include "counterparties/records.h"

#include "core/records/record.h"

namespace kv::counterparties {

namespace {

rec::Field f(const char* column, const char* caption) { return rec::Field(QString::fromUtf8(column), QString::fromUtf8(caption)); }
// A column the list's query adds.
rec::Field joined(const char* column, const char* caption) { return f(column, caption).fromQuery(); }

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

}  // namespace kv::counterparties
