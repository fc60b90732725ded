#include "templates/report/printcolumns.h"

#include <QStringList>

namespace kv::report {

namespace {

PrintColumn own(const char* column, const char* alias) {
  const QString c = QString::fromUtf8(column);
  return {c, QString::fromUtf8(alias), QStringLiteral("%1.") + c};
}

PrintColumn staff(const char* column, const char* alias, const char* keyColumn, const char* field) {
  return {QString::fromUtf8(column), QString::fromUtf8(alias),
          QStringLiteral("(SELECT i.%1 FROM ispoln i WHERE i.\"Код\" = %2.%3)")
              .arg(QString::fromUtf8(field), QStringLiteral("%1"), QString::fromUtf8(keyColumn))};
}

PrintColumn agent(const char* column, const char* alias) {
  return {QString::fromUtf8(column), QString::fromUtf8(alias),
          QStringLiteral("(SELECT c.%1 FROM ContrAgent c WHERE c.\"Код\" = %2)").arg(QString::fromUtf8(column), QStringLiteral("%1"))};
}

// All four bank fields from one row: the counterparty's first main bank.
PrintColumn bank(const char* column, const char* alias) {
  return {QString::fromUtf8(column), QString::fromUtf8(alias),
          QStringLiteral("(SELECT b.%1 FROM BANK b WHERE b.\"Код\" = (SELECT b1.\"Код\" FROM BANK b1 WHERE "
                         "b1.Contr_nom = %2 AND b1.osn = 1 ORDER BY b1.\"Код\" LIMIT 1))")
              .arg(QString::fromUtf8(column), QStringLiteral("%1"))};
}

PrintColumn address(const char* column, const char* alias, const char* flag) {
  return {QString::fromUtf8(column), QString::fromUtf8(alias),
          QStringLiteral("(SELECT a.Adress FROM Adress a WHERE a.Contr_cod = %1 AND a.%2 = 1 ORDER BY a.\"Код\" LIMIT 1)")
              .arg(QStringLiteral("%1"), QString::fromUtf8(flag))};
}

QString selectList(const QList<PrintColumn>& columns, const QString& owner, const QString& prefix = {}) {
  QStringList parts;
  for (const PrintColumn& c : columns) parts << c.expr.arg(owner) + QStringLiteral(" AS ") + prefix + c.column;
  return parts.join(QStringLiteral(", "));
}

}  // namespace

const QList<PrintColumn>& contractPrintColumns() {
  static const QList<PrintColumn> columns = {
      own("Data_s", "ДатаСоздания"),
      own("Data_z", "ДатаЗаключения"),
      own("Noner_doc", "НомерДоговора"),
      own("summa", "Сумма"),
      own("Data_o", "ДатаОкончания"),
      own("N_PP", "ПорядковыйНомер"),
      own("Dop_d1", "НомерГосРегистрации"),
      own("valut", "Валюта"),
      own("Dop_nomer", "ДополнительныйНомер"),
      own("Bessroch", "БессрочныйДоговор"),
      own("Dop_d2", "ДляСлужебногоПользования"),
      own("payment_delay", "ОтсрочкаПлатежа"),
      own("NDS_PRO", "НДС"),
      own("NDS_SUMM", "СуммаНДС"),
      own("NDS_ALL", "СуммаБезНДС"),
      own("Dop3", "Пролонгация"),
      own("Ispoln", "Исполнитель"),
      staff("Ispolnname_ispoln", "ИсполнительНаименование", "IspolnID", "name_ispoln"),
      staff("Ispolndop1", "ИсполнительДолжность", "IspolnID", "dop1"),
      staff("IspolnEMAIL", "ИсполнительEmail", "IspolnID", "EMAIL"),
      staff("IspolnPHONE", "ИсполнительТелефон", "IspolnID", "PHONE"),
      own("INICIATOR", "Инициатор"),
      staff("INICIATORnname_ispoln", "ИнициаторНаименование", "INICIATORID", "name_ispoln"),
      staff("INICIATORdop1", "ИнициаторДолжность", "INICIATORID", "dop1"),
      staff("INICIATOREMAIL", "ИнициаторEmail", "INICIATORID", "EMAIL"),
      staff("INICIATORPHONE", "ИнициаторТелефон", "INICIATORID", "PHONE"),
      own("TYPE_DOG", "ТипДоговора"),
      own("Data_uv", "ДатаУведомления"),
      own("Papka", "Папка"),
      own("Dop_d3", "ВидДоговора"),
      own("DATE_PEREDACHI_NA_PODPIS", "ДатаПередачиНаПодпись"),
      own("DATE_PODIS", "ДатаПодписания"),
      own("DATE_OTP_KONTR", "ДатаОтправкиКонтрагенту"),
      own("Predmet", "ПредметДоговора"),
      own("Primech", "Примечание"),
      own("SOG_SOB", "СогласованиеССобственником"),
      own("OSN_ZAKL", "Основание"),
      own("DATE_OPLATA", "ДатаПредоплаты"),
      own("SUM_OPLATA", "СуммаПредоплаты"),
      own("SUM_OPLATA_PROC_FLOAT", "ПроцентПердоплаты"),
      own("DATE_OPLATA_USLUG", "ДатаНачалаОказанияУслуг"),
      own("DATE_WORK", "ДатаНачалаРабот"),
      own("DATE_WORK_FACT", "ФактДатаНачалаРабот"),
      own("DAY_WORK", "ДнейНаВыполнение"),
      own("DATE_END_WORK", "ДатаОкончанияРабот"),
      own("OSNOV_WORK", "ОснованиеВыполненияРабот"),
      own("Sost", "СтатусОткрытЗакрыт"),
      own("dop_d4", "ДатаЗакрытия"),
      own("dop_d5", "ОснованияДляЗакрытияДоговора"),
      own("TYPE_OBJ", "ТипОбъекта"),
      own("DOC_OBJECT", "Объект"),
  };
  return columns;
}

const QList<PrintColumn>& counterpartyPrintColumns() {
  static const QList<PrintColumn> columns = {
      agent("name_agent", "Наименование"),
      agent("NAME_SHORT", "КраткоеНаименование"),
      agent("Tip", "Тип"),
      agent("PAPKA", "Папка"),
      agent("DEFROL", "РольПоУмолчанию"),
      agent("INN", "ИНН"),
      agent("KPP", "КПП"),
      agent("PFR", "ПФР"),
      agent("OKPOF", "ОКОПФ"),
      agent("OGRN", "ОГРН"),
      agent("OKATO", "ОКАТО"),
      agent("OKVD", "ОКВЭД"),
      agent("OKFS", "ОКФС"),
      agent("OKPO", "ОКПО"),
      agent("FSS", "ФСС"),
      agent("FOMS6", "ФОМС"),
      agent("OGRNIP", "ОГРНИП"),
      agent("FIO_DIR", "ФИОРуководителя"),
      agent("FIO_DIR_ROD", "ФИОРуководителяРодПадеж"),
      agent("DOLJN_DIR", "ДолжностьРуководителя"),
      agent("DOLJN_DIR_ROD", "ДолжностьРуководителяРодПадеж"),
      agent("passNumber", "НомерПаспорта"),
      agent("passSeries", "СерияПаспорта"),
      agent("passDate", "ДатаВыдачи"),
      agent("passWho", "КемВыдан"),
      agent("dateB", "ДатаРождения"),
      agent("areaB", "МестоРождения"),
      agent("MESTO_REG", "МестоРегистрации"),
      bank("name_ba", "БанкНаименование"),
      bank("RAS_ba", "БанкРасчетныйСчет"),
      bank("Krat_ba", "БанкКорСчет"),
      bank("BIK_ba", "БанкБИК"),
      address("ur_adr_str", "АдресЮридический", "ur_adr"),
      address("fact_adr_str", "АдресФактический", "fact_adr"),
      address("kor_adr_str", "АдресКорреспонденции", "kor_adr"),
  };
  return columns;
}

AliasList aliasesOf(const QList<PrintColumn>& columns, const QString& aliasPrefix) {
  AliasList out;
  for (const PrintColumn& c : columns) out.append({c.column, aliasPrefix + c.alias});
  return out;
}

QString contractSelectSql(const QString& where) {
  return QStringLiteral("SELECT Dogovor.\"Код\", ") + selectList(contractPrintColumns(), QStringLiteral("Dogovor")) +
         QStringLiteral(" FROM Dogovor WHERE ") + where;
}

QString counterpartySelectSql(const QString& keyExpr) {
  return QStringLiteral("SELECT ContrAgent.\"Код\", ") +
         selectList(counterpartyPrintColumns(), QStringLiteral("ContrAgent.\"Код\"")) +
         QStringLiteral(" FROM ContrAgent WHERE ContrAgent.\"Код\" = ") + keyExpr;
}

QString counterpartySubSelects(const QString& keyExpr, const QString& columnPrefix) {
  return QStringLiteral(", ") + selectList(counterpartyPrintColumns(), keyExpr, columnPrefix);
}

}  // namespace kv::report
