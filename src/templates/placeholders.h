#pragma once
// The placeholders of Word templates: their texts, where each value comes from, and the menus
// through which the template editors offer them. The spellings are the templates' own
// ("Контарагент", "ФОСМ6", "Адрес коррспонденции"): documents made over the years hold them.
#include <QList>
#include <QString>
#include <QStringList>

namespace kv::db {
class Database;
}

namespace kv::templates {

// ---- texts

// "[Основные," + label + "]"
QString contractPlaceholder(const QString& label);
// "[Контрагент" + n + "," + label + "]", n 1..4; n 0 gives the counterparty fill's "[Контрагент," + label + "]".
QString partyPlaceholder(int n, const QString& label);
// "[" + name + ";val" + id + "]"
QString contractParamPlaceholder(const QString& name, qint64 id);
// "[Контарагент" + n + ";" + name + ";val" + id + "]"; n 0 gives "[Контарагент;" + ...
QString partyParamPlaceholder(int n, const QString& name, qint64 id);

// ---- sources

// A contract placeholder and the Dogovor column it shows, in the order they are given.
struct ContractLabel {
  QString label;
  QString column;
};
const QList<ContractLabel>& contractLabels();

// A counterparty label and its field of the requisites line (1-based; 0 = not from the line).
struct RequisiteLabel {
  QString label;
  int token = 0;
};
// Tokens 1 to 14 and 19 to 38, in their order (the bank's four labels are apart).
const QList<RequisiteLabel>& requisiteLabels();
// "Наименование банка", "Расчетный счет", "Кор. счет", "БИК": tokens 15 to 18.
const QList<RequisiteLabel>& bankLabels();

// Labels filled from the counterparty's own row: the label and its ContrAgent column.
struct RowLabel {
  QString label;
  QString column;
};
// The three both fills give ("Фамилия и инициалы", ... "Действует на основании").
const QList<RowLabel>& counterpartyRowLabels();
// The three only the contract fill gives ("ЛСчет", "УФК", "ИМЯ ОТЧЕСТВО для обращения").
const QList<RowLabel>& contractPartyRowLabels();

inline const QString kRoleLabel = QStringLiteral("Роль");
inline const QString kRoleGenitiveLabel = QStringLiteral("Роль (род. падеж)");

// ---- the editors' menus

struct MenuEntry {
  QString text;              // what the item shows and puts on the clipboard; a submenu's caption
  QList<MenuEntry> entries;  // a submenu's items
  bool heading = false;      // a heading row ("ОСНОВНЫЕ ДАННЫЕ") in front of a submenu's items
  bool submenu = false;
};
// "Добавить параметр" of the contract template editor: "Основные", "Контрагент 1" to "Контрагент 4".
QList<MenuEntry> contractEditorMenu();
// "Добавить параметр" of the counterparty template editor: one flat list.
QList<MenuEntry> counterpartyEditorMenu();
// "Добавить пользов. параметр": one item per contract user parameter (DopParam). Throws DbError.
QList<MenuEntry> contractParamMenu(const db::Database& db);
// "Польз. параметры контрагентов": the submenus "Контрагент 1" to "Контрагент 4" (contract
// editor) or one flat list (`flat`, the counterparty editor), one item per PARAM_AGENT row.
QList<MenuEntry> partyParamMenu(const db::Database& db, bool flat);

// What an item puts on the clipboard: its text without "&".
QString clipboardText(const QString& itemText);

}  // namespace kv::templates
