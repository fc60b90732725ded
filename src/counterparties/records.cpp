/*
 * Describes the directory's tables as records: columns, captions, editors and card groups, built
 * by chaining options onto small field helpers. Each accessor passes its description to
 * rec::declare() on the first call and keeps the returned reference in a function-local static, so
 * later calls give the same object. declareCounterpartyRecords() simply calls the accessors to
 * force those first calls. Column names here are plain text and have to match the tables, the list
 * queries and the code that writes the rows.
 */
#include "counterparties/records.h"

#include "core/records/record.h"
#include "counterparties/agentlogic.h"
#include "counterparties/people.h"

namespace kv::counterparties {

namespace {

// Captions are Cyrillic, so the bytes are read as UTF-8; reading them as Latin-1 would garble
// them. The field is returned by value, which lets callers chain further options onto it.
rec::Field f(const char* column, const char* caption) { return rec::Field(QString::fromUtf8(column), QString::fromUtf8(caption)); }
// A column the list's query adds.
rec::Field joined(const char* column, const char* caption) { return f(column, caption).fromQuery(); }
// A mark of the panel (0/1 in an integer column), not a column of the grid.
rec::Field mark(const char* column, const char* caption) { return f(column, caption).as(rec::Editor::Check).notListed(); }
// A drop-down of keys the page fills.
rec::Field keyChoice(const char* column, const char* caption) {
  // The column holds a key rather than readable text, hence a combo box and no place in the grid;
  // a joined column can show the text there instead.
  return f(column, caption).as(rec::Editor::Combo).notListed();
}

}  // namespace

// The head's columns in this record are the ones companyColumnValues() fills or empties after a
// lookup, so a renamed column has to change in both places. The copies dop1, dop3 and dop6 that
// the lookup store refreshes are not declared here.
const rec::Record& counterpartyRecord() {
  // The card's tabs and groups; the top panel's fields sit on none.
  const QString main = QStringLiteral("Основные"), req = QStringLiteral("Реквизиты"),
                pass = QStringLiteral("Паспортные данные");
  // The first caption is the card's, and listedAs() gives the list's where they differ: FOMS6
  // reads "ФОМС" on the card and "ФОМС6" in the list. Fields without group(), such as MYORG or
  // DEFROL, belong to the top panel. The joined ones, from PAPKASTR to mail_str, are not columns
  // of ContrAgent, so the list's query has to return them under exactly these names.
  static const rec::Record& r = rec::declare({QStringLiteral("ContrAgent"), QStringLiteral("Код"), {
      f("name_agent", "Наименование"),
      f("NAME_SHORT", "Краткое наименов.").listedAs(QStringLiteral("Краткое наименование")),
      f("NALOG_CODE", "Налогообл.").button(QStringLiteral("taxSystemButton")),
      f("Tip", "Тип").choices(counterpartyTypes()),
      joined("PAPKASTR", "Папка"),
      f("INN", "ИНН").group(req),
      f("MYORG", "Наша организация"),
      f("DEFROL", "Роль по умолчанию").button(QStringLiteral("roleButton")),
      f("KPP", "КПП").group(req),
      f("PFR", "ПФР").group(req),
      f("OKPOF", "ОКОПФ").group(req),
      f("OGRN", "ОГРН").group(req),
      f("OKATO", "ОКАТО").group(req),
      f("OKVD", "ОКВЭД").group(req),
      f("OKFS", "ОКФС").group(req),
      f("OKPO", "ОКПО").group(req),
      f("FSS", "ФСС").group(req),
      f("FOMS6", "ФОМС").listedAs(QStringLiteral("ФОМС6")).group(req),
      f("OGRNIP", "ОГРНИП").group(req),
      f("FIO_DIR", "ФИО руководителя").listedAs(QStringLiteral("ФИО директора")).group(main),
      f("FIO_DIR_ROD", "ФИО руководителя (род. падеж)").listedAs(QStringLiteral("ФИО (род. падеж)")).group(main),
      f("DOLJN_DIR", "Должность руководителя").listedAs(QStringLiteral("Должность")).group(main),
      f("DOLJN_DIR_ROD", "Должность руководителя (род. падеж)").listedAs(QStringLiteral("Должность (род. падеж)")).group(main),
      f("FAMILY_INIC", "Фамилия и инициалы").group(main),
      f("OSN_ACTION", "Действует на основании:").listedAs(QStringLiteral("Действует на основании"))
          .button(QStringLiteral("osnActionButton")).group(main),
      f("passSeries", "Серия").listedAs(QStringLiteral("Серия паспорта")).group(pass),
      f("passNumber", "Номер").listedAs(QStringLiteral("Номер паспорта")).group(pass),
      f("passDate", "Дата выдачи").group(pass),
      f("passWho", "Кем выдан").group(pass),
      f("dateB", "Дата рождения").group(pass),
      f("areaB", "Место рождения").group(pass),
      f("MESTO_REG", "Место регистрации").group(pass),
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
      f("LSHET", "Л/Счет").group(req),
      f("UFK", "УФК").group(req),
      joined("mail_str", "E-MAIL"),
      f("PREFIXDOC", "Префикс ").notListed(),
      f("FAMILY_INIC_ROD", "Фамилия и инициалы (род. падеж)").notListed().group(main),
      f("NAME_OBRASH", "ИМЯ ОТЧЕСТВО (для обращения)").notListed().group(main),
  }, {}, {}});
  return r;
}

// AGENT_ID and AGENTNAME share a caption but differ in role: the first is the stored key, kept out
// of the list and shown through name_agent of ContrAgent, while the second is text from
// peopleListSql(). MYORG is that query's count, shown as a check mark. In this table dop1 is the
// department, whereas in ContrAgent the same column name holds the joined requisites.
const rec::Record& personRecord() {
  const QString pass = QStringLiteral("Паспортные данные"), ud = QStringLiteral("Удостоверение");
  // USER_NAME is declared with an empty set of choices because the users are known only at run
  // time. This is also the one record here whose last two texts are filled in; the others pass
  // them empty.
  static const rec::Record& r = rec::declare({QStringLiteral("ispoln"), QStringLiteral("Код"), {
      f("name_ispoln", "ФИО").objectName(QStringLiteral("editName")),
      f("name_ispoln_rod", "ФИО род. падеж").objectName(QStringLiteral("editNameGen")).notListed(),
      f("FAMILY_INI", "Фамилия инициал.").objectName(QStringLiteral("editFamilyIni")).notListed(),
      f("dop1", "Отдел").listedAs(QStringLiteral("Отдел ")).objectName(QStringLiteral("editDepartment")),
      f("DOLJN", "Должность").objectName(QStringLiteral("editPost")),
      f("EMAIL", "E-MAIL").objectName(QStringLiteral("editEmail")),
      f("PHONE", "Телефон").objectName(QStringLiteral("editPhone")),
      joined("AGENTNAME", "Контрагент"),
      joined("AGENTINN", "ИНН контрагента"),
      joined("MYORG", "Наша организация").as(rec::Editor::Check),
      // The program's users, offered by the card when it opens.
      f("USER_NAME", "Пользователь").objectName(QStringLiteral("editUser")).choices({}),
      f("passSeries", "Серия").objectName(QStringLiteral("editPassSeries")).group(pass),
      f("passNumber", "Номер").objectName(QStringLiteral("editPassNumber")).group(pass),
      f("passDate", "Дата выдачи").listedAs(QStringLiteral("Дата")).objectName(QStringLiteral("editPassDate")).group(pass),
      f("passWho", "Кем выдан").objectName(QStringLiteral("editPassWho")).group(pass),
      f("dateB", "Дата рождения").objectName(QStringLiteral("editBirthDate")).group(pass),
      f("areaB", "Место рождения").objectName(QStringLiteral("editBirthPlace")).group(pass),
      f("MESTO_REG", "Место регистрации").objectName(QStringLiteral("editRegPlace")).group(pass),
      f("TAB_NUM", "Табельный номер").objectName(QStringLiteral("editTabNum")),
      f("AGENT_ID", "Контрагент").objectName(QStringLiteral("editAgent")).notListed()
          .reference(QStringLiteral("counterparty")).shownFrom(QStringLiteral("ContrAgent"), QStringLiteral("Код"),
                                                               QStringLiteral("name_agent")),
      f("UD_NUM", "Номер").listedAs(QStringLiteral("Удостоверение номер")).objectName(QStringLiteral("editUdNum")).group(ud),
      f("UD_DATE", "Дата выдачи").listedAs(QStringLiteral("Удостоверение дата")).objectName(QStringLiteral("editUdDate")).group(ud),
      f("UD_CLASS", "Класс").listedAs(QStringLiteral("Удостоверение класс")).objectName(QStringLiteral("editUdClass")).group(ud),
  }, QStringLiteral("Исполнитель/Согласователь"), QStringLiteral("Изменение физ. лица")});
  return r;
}

// A bank added by saveLoadedBank() arrives with osn 0 and no RAS_ba, so its main mark is off and
// the settlement account is still to be entered. The long caption of osn explains the mark on the
// panel, and the grid uses the short one.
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

// Adress is the name of both the table and its text column. The grid gets just the address and the
// postal index; the three marks are edited on the panel and do not exclude one another, so one row
// can serve as legal and actual address at once.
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

// Contacts of a counterparty take their kinds from contactKinds(), separately from the contacts of
// a person, which have their own table and list.
const rec::Record& contactRecord() {
  static const rec::Record& r = rec::declare({QStringLiteral("Contact"), QStringLiteral("Код"), {
      f("name_cont", "Контакт"),
      f("tip_cont", "Вид контакта").choices(contactKinds(), true).listedAs(QStringLiteral("Тип контакта")),
  }, {}, {}});
  return r;
}

// A second, shorter view of ispoln beside personRecord(). The two are declared independently, so a
// caption or column changed in one does not follow in the other.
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

// The key column is ID here, not "Код" as in the other records. What the panel stores is
// CONTACT_ID and REL_DOG_LINK; the contact's name, post, phone and e-mail and the contract number
// are looked up by the query for display. That is why "Контактное лицо" occurs twice, once as grid
// text and once as the combo box.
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

// personContactRows() keeps a pointer to this record, so the reference returned here has to stay
// valid for as long as the row writer uses it.
const rec::Record& personContactRecord() {
  static const rec::Record& r = rec::declare({QStringLiteral("Cont_ispoln"), QStringLiteral("Код"), {
      f("Contact_ipol", "Контакт").objectName(QStringLiteral("editContact")),
      f("Tip_con_ispo", "Вид контакта").choices(personContactKinds(), true).objectName(QStringLiteral("editContactKind")),
  }, {}, {}});
  return r;
}

// Calling this again is harmless, since the statics are already set. A new accessor has to be
// added to the list below, otherwise its record stays undeclared until something first uses it.
void declareCounterpartyRecords() {
  // The braces hold plain function pointers, so the accessors must share one signature: no
  // arguments and a const rec::Record& result.
  for (const auto declare : {counterpartyRecord, personRecord, bankRecord, addressRecord, contactRecord, employeeRecord,
                             relationRecord, personContactRecord})
    declare();
}

}  // namespace kv::counterparties
