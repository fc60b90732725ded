#include "templates/placeholders.h"

#include <QSqlQuery>

#include "core/db/database.h"

namespace kv::templates {

namespace {

QStringList utf8List(std::initializer_list<const char*> items) {
  QStringList out;
  for (const char* i : items) out << QString::fromUtf8(i);
  return out;
}

// The labels the contract editor offers for each counterparty, in the menu's order.
const QStringList& contractEditorPartyLabels() {
  static const QStringList labels = utf8List(
      {"Наименование", "Краткое наименование", "Тип", "ФИО руководителя", "ФИО руководителя род падеж",
       "Фамилия и инициалы", "Фамилия и инициалы (род. падеж)", "ИМЯ ОТЧЕСТВО для обращения",
       "Должность руководителя", "Должность руководителя род падеж", "Действует на основании", "Роль",
       "Роль (род. падеж)", "ИНН", "КПП", "ПФР", "ОКОПФ", "ОГРН", "ОКАТО", "ОКВЭД", "ОКФС", "ОКПО", "ФСС", "ФОСМ6",
       "ОГРНИП", "Наименование банка", "Расчетный счет", "Кор. счет", "БИК", "Юридический адрес",
       "Фактический адрес", "Адрес коррспонденции", "E-MAIL", "Телефон", "Факс", "Веб сайт", "Паспорт номер",
       "Паспорт серия", "Паспорт дата выдачи", "Паспорт Кем выдан", "Паспорт Когда выдан", "Дата рождения",
       "Место рождения", "Место регистрации", "ЛСчет", "УФК"});
  return labels;
}

const QStringList& counterpartyEditorLabels() {
  static const QStringList labels = utf8List(
      {"Наименование", "Краткое наименование", "Тип", "ФИО руководителя", "ФИО руководителя род падеж",
       "Фамилия и инициалы", "Фамилия и инициалы (род. падеж)", "Должность руководителя",
       "Должность руководителя род падеж", "Действует на основании", "ИНН", "КПП", "ПФР", "ОКОПФ", "ОГРН", "ОКАТО",
       "ОКВЭД", "ОКФС", "ОКПО", "ФСС", "ФОСМ6", "ОГРНИП", "Наименование банка", "Расчетный счет", "Кор. счет", "БИК",
       "Юридический адрес", "Фактический адрес", "Адрес коррспонденции", "E-MAIL", "Телефон", "Факс", "Веб сайт",
       "Паспорт номер", "Паспорт серия", "Паспорт дата выдачи", "Паспорт Кем выдан", "Паспорт Когда выдан",
       "Дата рождения", "Место рождения", "Место регистрации"});
  return labels;
}

const QStringList& contractEditorLabels() {
  static const QStringList labels = utf8List(
      {"Номер", "Дата заключения", "Валюта", "Сумма", "Ставка НДС", "Сумма НДС", "Сумма без НДС", "Сумма прописью",
       "Сумма НДС прописью", "Сумма без НДС прописью", "Доп. номер", "Исполнитель", "Инициатор", "Состояние",
       "Предмет", "Примечание", "Дата передачи на подпись", "Дата подписания", "Дата отправки контрагенту",
       "Согласование с собствеником", "Основание заключения", "Дата продления", "Номер гос. регистрации",
       "Тип договора", "Объект", "Тип объекта", "Дата закрытия", "Основания закрытия", "Дата преоплаты",
       "Дата начала работ", "Дата начала работ факт", "Дата окончания работ", "Дней на выполнение работ",
       "Основания выполнения работ", "Сумма преоплаты", "Дата начала оказания услуг", "Состояние"});
  return labels;
}

MenuEntry item(const QString& text) { return MenuEntry{text, {}, false, false}; }
MenuEntry submenu(const QString& caption, QList<MenuEntry> entries = {}) { return MenuEntry{caption, std::move(entries), false, true}; }
MenuEntry heading(const QString& text) { return MenuEntry{text, {}, true, false}; }

struct ParamDef {
  qint64 id;
  QString name;
};

QList<ParamDef> params(const db::Database& db, const QString& sql) {
  QSqlQuery q = db.exec(sql);
  QList<ParamDef> out;
  while (q.next()) out.append({q.value(0).toLongLong(), q.value(1).toString()});
  db.check(q);
  return out;
}

}  // namespace

QString contractPlaceholder(const QString& label) { return QStringLiteral("[Основные,") + label + u']'; }

QString partyPlaceholder(int n, const QString& label) {
  return QStringLiteral("[Контрагент") + (n > 0 ? QString::number(n) : QString()) + u',' + label + u']';
}

QString contractParamPlaceholder(const QString& name, qint64 id) {
  return u'[' + name + QStringLiteral(";val") + QString::number(id) + u']';
}

QString partyParamPlaceholder(int n, const QString& name, qint64 id) {
  return QStringLiteral("[Контарагент") + (n > 0 ? QString::number(n) : QString()) + u';' + name +
         QStringLiteral(";val") + QString::number(id) + u']';
}

const QList<ContractLabel>& contractLabels() {
  static const QList<ContractLabel> labels = [] {
    const std::pair<const char*, const char*> rows[] = {
        {"Номер", "Noner_doc"},
        {"Дата заключения", "Data_z"},
        {"Дата окончания", "Data_o"},
        {"Валюта", "valut"},
        {"Сумма", "Summa"},
        {"Сумма НДС", "NDS_SUMM"},
        {"Сумма без НДС", "NDS_ALL"},
        // The amounts in words as the card's save keeps them.
        {"Сумма прописью", "summa_STR"},
        {"Сумма НДС прописью", "NDS_SUMM_STR"},
        {"Сумма без НДС прописью", "NDS_ALL_STR"},
        {"Доп. номер", "Dop_nomer"},
        {"Исполнитель", "Ispoln"},
        {"Инициатор", "INICIATOR"},
        {"Состояние", "Sost"},
        {"Предмет", "Predmet"},
        {"Примечание", "Primech"},
        {"Дата передачи на подпись", "DATE_PEREDACHI_NA_PODPIS"},
        {"Дата подписания", "DATE_PODIS"},
        {"Дата отправки контрагенту", "DATE_OTP_KONTR"},
        {"Согласование с собствеником", "SOG_SOB"},
        {"Основание заключения", "OSN_ZAKL"},
        {"Дата продления", "Dop3"},
        {"Номер гос. регистрации", "Dop_d1"},
        {"Тип договора", "Dop_d3"},
        {"Объект", "DOC_OBJECT"},
        {"Тип объекта", "TYPE_OBJ"},
        {"Дата закрытия", "dop_d4"},
        {"Основания закрытия", "dop_d5"},
        {"Дата преоплаты", "DATE_OPLATA"},
        {"Дата начала работ", "DATE_WORK"},
        {"Дата начала работ факт", "DATE_WORK_FACT"},
        {"Дней на выполнение работ", "DAY_WORK"},
        {"Дата окончания работ", "DATE_END_WORK"},
        {"Основания выполнения работ", "OSNOV_WORK"},
        {"Сумма преоплаты", "SUM_OPLATA"},
        {"Дата начала оказания услуг", "DATE_OPLATA_USLUG"},
        {"Ставка НДС", "NDS_PRO"},
    };
    QList<ContractLabel> out;
    for (const auto& [label, column] : rows) out.append({QString::fromUtf8(label), QString::fromLatin1(column)});
    return out;
  }();
  return labels;
}

const QList<RequisiteLabel>& requisiteLabels() {
  static const QList<RequisiteLabel> labels = [] {
    const std::pair<const char*, int> rows[] = {
        {"Наименование", 1},
        {"Тип", 2},
        {"ФИО руководителя", 3},
        {"ИНН", 4},
        {"КПП", 5},
        {"ПФР", 6},
        {"ОКОПФ", 7},
        {"ОГРН", 8},
        {"ОКАТО", 9},
        {"ОКВЭД", 10},
        {"ОКФС", 11},
        {"ОКПО", 12},
        {"ФСС", 13},
        {"ФОСМ6", 14},
        {"Юридический адрес", 19},
        {"Фактический адрес", 20},
        {"Адрес коррспонденции", 21},
        {"E-MAIL", 22},
        {"Телефон", 23},
        {"Факс", 24},
        {"Веб сайт", 25},
        {"ФИО руководителя род падеж", 26},
        {"Паспорт номер", 27},
        {"Паспорт серия", 28},
        {"Паспорт дата выдачи", 29},
        {"Паспорт Кем выдан", 30},
        {"Паспорт Когда выдан", 31},
        {"Дата рождения", 32},
        {"Место рождения", 33},
        {"ОГРНИП", 34},
        {"Краткое наименование", 35},
        {"Должность руководителя", 36},
        {"Должность руководителя род падеж", 37},
        {"Место регистрации", 38},
    };
    QList<RequisiteLabel> out;
    for (const auto& [label, token] : rows) out.append({QString::fromUtf8(label), token});
    return out;
  }();
  return labels;
}

const QList<RequisiteLabel>& bankLabels() {
  static const QList<RequisiteLabel> labels = {{QStringLiteral("Наименование банка"), 15},
                                               {QStringLiteral("Расчетный счет"), 16},
                                               {QStringLiteral("Кор. счет"), 17},
                                               {QStringLiteral("БИК"), 18}};
  return labels;
}

const QList<RowLabel>& counterpartyRowLabels() {
  static const QList<RowLabel> labels = {{QStringLiteral("Фамилия и инициалы"), QStringLiteral("FAMILY_INIC")},
                                         {QStringLiteral("Фамилия и инициалы (род. падеж)"), QStringLiteral("FAMILY_INIC_ROD")},
                                         {QStringLiteral("Действует на основании"), QStringLiteral("OSN_ACTION")}};
  return labels;
}

const QList<RowLabel>& contractPartyRowLabels() {
  static const QList<RowLabel> labels = {{QStringLiteral("ЛСчет"), QStringLiteral("LSHET")},
                                         {QStringLiteral("УФК"), QStringLiteral("UFK")},
                                         {QStringLiteral("ИМЯ ОТЧЕСТВО для обращения"), QStringLiteral("NAME_OBRASH")}};
  return labels;
}

QList<MenuEntry> contractEditorMenu() {
  QList<MenuEntry> out;
  MenuEntry main = submenu(QStringLiteral("Основные"), {heading(QStringLiteral("ОСНОВНЫЕ ДАННЫЕ"))});
  for (const QString& l : contractEditorLabels()) main.entries << item(contractPlaceholder(l));
  out << main;
  for (int n = 1; n <= 4; ++n) {
    MenuEntry party = submenu(QStringLiteral("Контрагент %1").arg(n), {heading(QStringLiteral("ДАННЫЕ КОНТРАГЕНТА %1").arg(n))});
    for (const QString& l : contractEditorPartyLabels()) party.entries << item(partyPlaceholder(n, l));
    out << party;
  }
  return out;
}

QList<MenuEntry> counterpartyEditorMenu() {
  QList<MenuEntry> out;
  for (const QString& l : counterpartyEditorLabels()) out << item(partyPlaceholder(0, l));
  return out;
}

QList<MenuEntry> contractParamMenu(const db::Database& db) {
  QList<MenuEntry> out;
  for (const ParamDef& p : params(db, QStringLiteral("SELECT ID, Name FROM DopParam ORDER BY ID")))
    out << item(contractParamPlaceholder(p.name, p.id));
  return out;
}

QList<MenuEntry> partyParamMenu(const db::Database& db, bool flat) {
  const QList<ParamDef> defs = params(db, QStringLiteral("SELECT ID, NAMEPARAM FROM PARAM_AGENT ORDER BY ID"));
  QList<MenuEntry> out;
  if (flat) {
    for (const ParamDef& p : defs) out << item(partyParamPlaceholder(0, p.name, p.id));
    return out;
  }
  for (int n = 1; n <= 4; ++n) {
    MenuEntry party = submenu(QStringLiteral("Контрагент %1").arg(n));
    for (const ParamDef& p : defs) party.entries << item(partyParamPlaceholder(n, p.name, p.id));
    out << party;
  }
  return out;
}

QString clipboardText(const QString& itemText) {
  QString t = itemText;
  t.remove(u'&');
  return t;
}

}  // namespace kv::templates
