#include "templates/report/documentsets.h"

#include <QStringList>

#include "templates/report/printcolumns.h"

namespace kv::report {

namespace {

struct Unit {
  const char* name;  // lower case, without the closing dot
  const char* code;
};

// The units goods and services are kept in, by the names people write them.
const Unit kUnits[] = {
    {"шт", "796"},      {"штука", "796"},   {"штук", "796"},     {"кг", "166"},       {"килограмм", "166"},
    {"г", "163"},       {"гр", "163"},      {"т", "168"},        {"тн", "168"},       {"тонна", "168"},
    {"м", "006"},       {"метр", "006"},    {"пог. м", "018"},   {"п.м", "018"},      {"пм", "018"},
    {"км", "008"},      {"м2", "055"},      {"м²", "055"},       {"кв. м", "055"},    {"кв.м", "055"},
    {"м3", "113"},      {"м³", "113"},      {"куб. м", "113"},   {"куб.м", "113"},    {"л", "112"},
    {"литр", "112"},    {"ч", "356"},       {"час", "356"},      {"чел.-ч", "539"},   {"сут", "359"},
    {"мес", "362"},     {"год", "366"},     {"усл. ед", "876"},  {"усл.ед", "876"},   {"ед", "642"},
    {"компл", "839"},   {"комплект", "839"}, {"упак", "778"},    {"уп", "778"},       {"пач", "728"},
    {"рул", "736"},     {"лист", "625"},    {"пар", "715"},      {"набор", "704"},    {"кВт·ч", "245"},
    {"квт.ч", "245"},   {"квт*ч", "245"},   {"ящ", "812"},       {"бут", "868"},
};

QString lit(const char* s) { return QString::fromUtf8(s); }

// The unit of a line, as the catalogue keeps it.
const QString kUnit = QStringLiteral("NULLIF(trim(g.MEASURE), '')");

QString okeiCase() {
  QString out = QStringLiteral("CASE lower(rtrim(trim(g.MEASURE), '.'))");
  for (const Unit& u : kUnits) out += QStringLiteral(" WHEN '%1' THEN '%2'").arg(lit(u.name).toLower(), lit(u.code));
  return out + QStringLiteral(" END");
}

// "20%" for a line with VAT, "без НДС" for one without.
const QString kRateText =
    QStringLiteral("CASE WHEN l.PECENT_NDS > 0 THEN number_text(l.PECENT_NDS) || '%' ELSE 'без НДС' END");

// The text of `expr` with its first letter in capitals.
QString capitalised(const QString& expr) {
  return QStringLiteral("(upper(substr(%1, 1, 1)) || substr(%1, 2))").arg(expr);
}

// A sum in words; "Ноль руб. 0 коп." for nothing.
QString inWords(const QString& sumExpr) {
  return QStringLiteral("CASE WHEN COALESCE(%1, 0) = 0 THEN 'Ноль ' || amount_in_words(0) ELSE %2 END")
      .arg(sumExpr, capitalised(QStringLiteral("amount_in_words(%1)").arg(sumExpr)));
}

// Parts joined by ", ", each left out where its value is empty; NULL when all are.
QString joined(const QList<std::pair<QString, QString>>& parts) {  // prefix, expression
  QStringList pieces;
  for (const auto& [prefix, expr] : parts)
    pieces << QStringLiteral("CASE WHEN NULLIF(trim(%1), '') IS NULL THEN '' ELSE ', %2' || trim(%1) END").arg(expr, prefix);
  return QStringLiteral("NULLIF(substr(%1, 3), '')").arg(pieces.join(QStringLiteral(" || ")));
}

}  // namespace

std::optional<QString> goodsLineTable(const QString& table) {
  for (const char* t : {"DOC_GOODS", "SHET_GOODS", "SPECIF_GOODS"})
    if (table == QLatin1String(t)) return table;
  return std::nullopt;
}

DataSetQuery goodsLinesQuery(const QString& name, const QString& table) {
  const QString group = table == QLatin1String("SPECIF_GOODS") ? QStringLiteral("l.GROUPNAME") : QStringLiteral("NULL");
  DataSetQuery q;
  q.name = name;
  q.sql = QStringLiteral(
              "SELECT l.ID, ROW_NUMBER() OVER (ORDER BY l.ID) AS NPP, NULLIF(g.CODE, '') AS CODE, "
              "NULLIF(g.NUM, '') AS NUM, l.GOOD_NAME, %1 AS GROUPNAME, %2 AS MEASURE, %3 AS OKEI, l.AMOUNT, "
              "l.PRICE_DEF, l.PERCENT_SALE, l.PRICE_SALE_NO_NDS, l.PRICE_NO_SALE_NDS, l.PRICE_SALE_NDS, l.SUMM_DEF, "
              "l.SUMM_SALE_NO_NDS, l.SUMM_DEF - l.SUMM_SALE_NO_NDS AS SUMM_DISCOUNT, l.SUMM_NO_SALE_NDS, "
              "l.PECENT_NDS, %4 AS NDS_RATE, l.NDS_SALE, "
              "CASE WHEN l.PECENT_NDS > 0 THEN l.NDS_SALE ELSE 'без НДС' END AS NDS_TEXT, l.SUMM_SALE_NDS "
              "FROM %5 l LEFT JOIN GOODS g ON g.ID = l.GOOD_ID WHERE l.DOC_ID = :param1 ORDER BY l.ID")
              .arg(group, kUnit, okeiCase(), kRateText, table);
  q.aliases = {{QStringLiteral("NPP"), QStringLiteral("Номер")},
               {QStringLiteral("CODE"), QStringLiteral("Код")},
               {QStringLiteral("NUM"), QStringLiteral("Артикул")},
               {QStringLiteral("GOOD_NAME"), QStringLiteral("Наименование")},
               {QStringLiteral("GROUPNAME"), QStringLiteral("Группа")},
               {QStringLiteral("MEASURE"), QStringLiteral("ЕдиницаИзмерения")},
               {QStringLiteral("OKEI"), QStringLiteral("КодОКЕИ")},
               {QStringLiteral("AMOUNT"), QStringLiteral("Количество")},
               {QStringLiteral("PRICE_DEF"), QStringLiteral("Цена")},
               {QStringLiteral("PERCENT_SALE"), QStringLiteral("СкидкаПроцент")},
               {QStringLiteral("PRICE_SALE_NO_NDS"), QStringLiteral("ЦенаСоСкидкой")},
               {QStringLiteral("PRICE_NO_SALE_NDS"), QStringLiteral("ЦенаСНДС")},
               {QStringLiteral("PRICE_SALE_NDS"), QStringLiteral("ЦенаСоСкидкойСНДС")},
               {QStringLiteral("SUMM_DEF"), QStringLiteral("СуммаБезСкидки")},
               {QStringLiteral("SUMM_SALE_NO_NDS"), QStringLiteral("СуммаБезНДС")},
               {QStringLiteral("SUMM_DISCOUNT"), QStringLiteral("СуммаСкидки")},
               {QStringLiteral("SUMM_NO_SALE_NDS"), QStringLiteral("СуммаБезСкидкиСНДС")},
               {QStringLiteral("PECENT_NDS"), QStringLiteral("НДСПроцент")},
               {QStringLiteral("NDS_RATE"), QStringLiteral("СтавкаНДС")},
               {QStringLiteral("NDS_SALE"), QStringLiteral("СуммаНДС")},
               {QStringLiteral("NDS_TEXT"), QStringLiteral("СуммаНДСИлиБезНДС")},
               {QStringLiteral("SUMM_SALE_NDS"), QStringLiteral("СуммаСНДС")}};
  return q;
}

DataSetQuery goodsTotalsQuery(const QString& name, const QString& table) {
  DataSetQuery q;
  q.name = name;
  const QString total = QStringLiteral("SUM(l.SUMM_SALE_NDS)"), vat = QStringLiteral("SUM(l.NDS_SALE)");
  q.sql = QStringLiteral(
              "SELECT COUNT(l.ID) AS LINES, count_in_words(COUNT(l.ID)) AS LINES_WORDS, "
              "COALESCE(SUM(l.AMOUNT), 0) AS AMOUNT, COALESCE(SUM(l.SUMM_DEF), 0) AS SUMM_DEF, "
              "COALESCE(SUM(l.SUMM_SALE_NO_NDS), 0) AS SUMM_SALE_NO_NDS, "
              "COALESCE(SUM(l.SUMM_DEF - l.SUMM_SALE_NO_NDS), 0) AS SUMM_DISCOUNT, "
              "COALESCE(%1, 0) AS NDS_SALE, "
              "CASE WHEN COUNT(CASE WHEN l.PECENT_NDS > 0 THEN 1 END) > 0 THEN %1 ELSE 'без НДС' END AS NDS_TEXT, "
              "COALESCE(%2, 0) AS SUMM_SALE_NDS, money_text(COALESCE(%2, 0)) AS SUMM_SALE_NDS_TEXT, "
              "money_text(COALESCE(%1, 0)) AS NDS_SALE_TEXT, %3 AS SUMM_WORDS, %4 AS NDS_WORDS "
              "FROM %5 l WHERE l.DOC_ID = :param1")
              .arg(vat, total, inWords(total), inWords(vat), table);
  q.aliases = {{QStringLiteral("LINES"), QStringLiteral("Строк")},
               {QStringLiteral("LINES_WORDS"), QStringLiteral("СтрокПрописью")},
               {QStringLiteral("AMOUNT"), QStringLiteral("Количество")},
               {QStringLiteral("SUMM_DEF"), QStringLiteral("СуммаБезСкидки")},
               {QStringLiteral("SUMM_SALE_NO_NDS"), QStringLiteral("СуммаБезНДС")},
               {QStringLiteral("SUMM_DISCOUNT"), QStringLiteral("СуммаСкидки")},
               {QStringLiteral("NDS_SALE"), QStringLiteral("СуммаНДС")},
               {QStringLiteral("NDS_TEXT"), QStringLiteral("СуммаНДСИлиБезНДС")},
               {QStringLiteral("SUMM_SALE_NDS"), QStringLiteral("СуммаСНДС")},
               {QStringLiteral("SUMM_SALE_NDS_TEXT"), QStringLiteral("СуммаСНДСТекст")},
               {QStringLiteral("NDS_SALE_TEXT"), QStringLiteral("СуммаНДСТекст")},
               {QStringLiteral("SUMM_WORDS"), QStringLiteral("СуммаПрописью")},
               {QStringLiteral("NDS_WORDS"), QStringLiteral("НДСПрописью")}};
  return q;
}

DataSetQuery vatRatesQuery(const QString& name, const QString& table) {
  DataSetQuery q;
  q.name = name;
  q.sql = QStringLiteral(
              "SELECT l.PECENT_NDS AS RATE, 'В том числе НДС ' || number_text(l.PECENT_NDS) || '%:' AS CAPTION, "
              "SUM(l.NDS_SALE) AS SUMMA FROM %1 l WHERE l.DOC_ID = :param1 AND l.PECENT_NDS > 0 GROUP BY l.PECENT_NDS "
              "UNION ALL SELECT 0, 'Без налога (НДС)', '-' WHERE NOT EXISTS (SELECT 1 FROM %1 l WHERE "
              "l.DOC_ID = :param1 AND l.PECENT_NDS > 0) ORDER BY 1 DESC")
              .arg(table);
  q.aliases = {{QStringLiteral("RATE"), QStringLiteral("Ставка")},
               {QStringLiteral("CAPTION"), QStringLiteral("Надпись")},
               {QStringLiteral("SUMMA"), QStringLiteral("Сумма")}};
  return q;
}

DataSetQuery contractBasisQuery(const QString& name, const QString& contractKeyExpr, const QString& numberExpr) {
  DataSetQuery q;
  q.name = name;
  q.sql = QStringLiteral(
              "SELECT b.NUM, b.DATE_TEXT, 'Договор № ' || b.NUM || COALESCE(' от ' || b.DATE_TEXT, '') AS BASIS, "
              "'к договору № ' || b.NUM || COALESCE(' от ' || b.DATE_TEXT, '') AS TO_CONTRACT FROM (SELECT "
              "COALESCE((SELECT NULLIF(d.Noner_doc, '') FROM Dogovor d WHERE d.\"Код\" = %1), NULLIF(%2, '')) AS NUM, "
              "(SELECT date_text(d.Data_z) FROM Dogovor d WHERE d.\"Код\" = %1) AS DATE_TEXT) b "
              "WHERE b.NUM IS NOT NULL")
              .arg(contractKeyExpr, numberExpr);
  q.aliases = {{QStringLiteral("NUM"), QStringLiteral("НомерДоговора")},
               {QStringLiteral("DATE_TEXT"), QStringLiteral("ДатаДоговора")},
               {QStringLiteral("BASIS"), QStringLiteral("Договор")},
               {QStringLiteral("TO_CONTRACT"), QStringLiteral("КДоговору")}};
  return q;
}

DataSetQuery partyQuery(const QString& name, const QString& keyExpr) {
  const QString c = QStringLiteral("ContrAgent.");
  const QString address = QStringLiteral(
      "COALESCE((SELECT NULLIF(a.Adress, '') FROM Adress a WHERE a.Contr_cod = ContrAgent.\"Код\" AND a.ur_adr = 1 "
      "ORDER BY a.\"Код\" LIMIT 1), (SELECT NULLIF(a.Adress, '') FROM Adress a WHERE a.Contr_cod = ContrAgent.\"Код\" "
      "AND a.fact_adr = 1 ORDER BY a.\"Код\" LIMIT 1), (SELECT NULLIF(a.Adress, '') FROM Adress a WHERE "
      "a.Contr_cod = ContrAgent.\"Код\" ORDER BY a.\"Код\" LIMIT 1))");
  const QString mainBank = QStringLiteral(
      "(SELECT b.%1 FROM BANK b WHERE b.Contr_nom = ContrAgent.\"Код\" AND b.osn = 1 ORDER BY b.\"Код\" LIMIT 1)");
  const QString orgName = QStringLiteral("COALESCE(NULLIF(ContrAgent.name_agent, ''), ContrAgent.NAME_SHORT)");
  const QList<std::pair<QString, QString>> own = {{QString(), orgName},
                                                  {QStringLiteral("ИНН "), c + QStringLiteral("INN")},
                                                  {QStringLiteral("КПП "), c + QStringLiteral("KPP")},
                                                  {QString(), address}};
  const QList<std::pair<QString, QString>> bank = {{QStringLiteral("р/с "), mainBank.arg(QStringLiteral("RAS_ba"))},
                                                   {QStringLiteral("банк "), mainBank.arg(QStringLiteral("name_ba"))},
                                                   {QStringLiteral("БИК "), mainBank.arg(QStringLiteral("BIK_ba"))},
                                                   {QStringLiteral("к/с "), mainBank.arg(QStringLiteral("Krat_ba"))}};
  const QList<std::pair<QString, QString>> phones = {
      {QStringLiteral("тел. "), QStringLiteral("(SELECT group_concat(t.name_cont, ', ') FROM (SELECT name_cont FROM Contact "
                                               "WHERE Contr_nom1 = ContrAgent.\"Код\" AND tip_cont LIKE '%тел%' AND "
                                               "NULLIF(name_cont, '') IS NOT NULL ORDER BY \"Код\") t)")}};
  const QString innKpp = QStringLiteral(
      "NULLIF(trim(COALESCE(ContrAgent.INN, '') || CASE WHEN NULLIF(trim(ContrAgent.KPP), '') IS NULL THEN '' "
      "ELSE '/' || trim(ContrAgent.KPP) END, '/'), '')");
  const QString passport = joined({{QStringLiteral("паспорт "), QStringLiteral("trim(COALESCE(ContrAgent.passSeries, '') "
                                                                               "|| ' ' || COALESCE(ContrAgent.passNumber, ''))")},
                                   {QStringLiteral("выдан "), c + QStringLiteral("passWho")},
                                   {QStringLiteral("дата выдачи "), QStringLiteral("date_text(ContrAgent.passDate)")}});
  DataSetQuery q;
  q.name = name;
  q.sql = QStringLiteral("SELECT ContrAgent.\"Код\"") + counterpartySubSelects(QStringLiteral("ContrAgent.\"Код\""), {}) +
          QStringLiteral(", %1 AS REQUISITES, %2 AS REQUISITES_BANK, %3 AS REQUISITES_FULL, %4 AS DETAILS, %5 AS BANK_REQUISITES, ")
              .arg(joined(own), joined(own + bank), joined(own + phones + bank), joined(own.mid(1) + phones + bank), joined(bank)) +
          QStringLiteral(
              "%5 AS INN_KPP, %6 AS NAME_INN_KPP, %1 AS ADDRESS, "
              "%4 AS PHONES, "
              "COALESCE(NULLIF(trim(ContrAgent.FAMILY_INIC), ''), NULLIF(trim(ContrAgent.FIO_DIR), '')) AS HEAD, "
              "(SELECT COALESCE(NULLIF(trim(i.FAMILY_INI), ''), i.name_ispoln) FROM ispoln i WHERE i.AGENT_ID = "
              "ContrAgent.\"Код\" AND (i.DOLJN LIKE '%бухгалтер%' OR i.dop1 LIKE '%бухгалтер%') ORDER BY "
              "CASE WHEN i.DOLJN LIKE '%главн%' THEN 0 ELSE 1 END, i.\"Код\" LIMIT 1) AS ACCOUNTANT, %2 AS PASSPORT "
              "FROM ContrAgent WHERE ContrAgent.\"Код\" = %3")
              .arg(address, passport, keyExpr, phones.front().second, innKpp,
                   joined({{QString(), orgName}, {QStringLiteral("ИНН/КПП "), innKpp}}));
  q.aliases = aliasesOf(counterpartyPrintColumns());
  q.aliases += AliasList{{QStringLiteral("REQUISITES"), QStringLiteral("Реквизиты")},
                         {QStringLiteral("REQUISITES_BANK"), QStringLiteral("РеквизитыСБанком")},
                         {QStringLiteral("REQUISITES_FULL"), QStringLiteral("РеквизитыПолные")},
                         {QStringLiteral("DETAILS"), QStringLiteral("РеквизитыБезНаименования")},
                         {QStringLiteral("BANK_REQUISITES"), QStringLiteral("БанкРеквизиты")},
                         {QStringLiteral("INN_KPP"), QStringLiteral("ИННКПП")},
                         {QStringLiteral("NAME_INN_KPP"), QStringLiteral("НаименованиеИННКПП")},
                         {QStringLiteral("ADDRESS"), QStringLiteral("Адрес")},
                         {QStringLiteral("PHONES"), QStringLiteral("Телефоны")},
                         {QStringLiteral("HEAD"), QStringLiteral("Руководитель")},
                         {QStringLiteral("ACCOUNTANT"), QStringLiteral("ГлавныйБухгалтер")},
                         {QStringLiteral("PASSPORT"), QStringLiteral("Паспорт")}};
  return q;
}

}  // namespace kv::report
