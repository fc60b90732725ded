#include "references/records.h"

#include "core/records/record.h"

namespace kv::references {

namespace {

rec::Field f(const char* column, const char* caption) {
  return rec::Field(QString::fromUtf8(column), QString::fromUtf8(caption));
}
QString tx(const char* text) { return QString::fromUtf8(text); }

}  // namespace

const rec::Record& currencyRecord() {
  static const rec::Record& r = rec::declare({tx("Valuta"), tx("Код"), {
      f("name_valuta", "Наименование").listedAs(tx("Наименование валюты")),
  }, tx("Валюта "), {}});
  return r;
}

const rec::Record& roleRecord() {
  static const rec::Record& r = rec::declare({tx("Roli"), tx("Код"), {
      f("name_rol", "Наименование роли").listedAs(tx("Наименование")),
      f("name_rol_rod", "Наименование (род. падеж)"),
  }, tx("Роли "), {}});
  return r;
}

const rec::Record& folderRecord() {
  static const rec::Record& r = rec::declare({tx("Papki"), tx("Код"), {
      f("name_papka", "Наименование папки").listedAs(tx("Папки")),
  }, tx("Папки"), {}});
  return r;
}

const rec::Record& unitRecord() {
  static const rec::Record& r = rec::declare({tx("Measure"), tx("ID"), {
      f("VALUE_Measure", "Наименование ").listedAs(tx("Наименование")),
  }, tx("Ед. измерения"), {}});
  return r;
}

const rec::Record& categoryRecord() {
  static const rec::Record& r = rec::declare({tx("KATEGORY_SPR"), tx("ID"), {
      f("CODE", "Код"),
      f("KATEGORY_NAME", "Наименование"),
  }, tx("Справочник категорий"), {}});
  return r;
}

const rec::Record& materialRecord() {
  static const rec::Record& r = rec::declare({tx("MATERIALS"), tx("ID"), {
      f("ID_ESTIMATE", "Смета").as(rec::Editor::Integer),
      f("TYPE_mater", "Тип"),
      f("NUMBER_Mat", "Количество").as(rec::Editor::Decimal),
      f("UNIT", "Ед. изм."),
      f("EXPENDIT_NUM", "Израсходовано.Количество").as(rec::Editor::Decimal),
      f("EXPENDIT_SUMM", "Израсходовано.Сумма").as(rec::Editor::Money),
      f("REQUIRED_TO_REPAY", "Предъявлено к оплате"),
      f("RECEIVED", "Получено"),
      f("BROUGHT_IN_CLOSE", "Предъявлено в закрытии"),
      f("RETURN_OF_UNSPENT", "Возврат неизрасходованного"),
  }, tx("Материалы"), {}});
  return r;
}

void declareReferenceRecords() {
  for (const auto declare : {currencyRecord, roleRecord, folderRecord, unitRecord, categoryRecord, materialRecord})
    declare();
}

}  // namespace kv::references
