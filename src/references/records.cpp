#include "references/records.h"

#include "core/records/record.h"

namespace kv::references {

namespace {

rec::Field f(const char* column, const char* caption) {
  return rec::Field(QString::fromUtf8(column), QString::fromUtf8(caption));
}
QString u(const char* text) { return QString::fromUtf8(text); }

}  // namespace

const rec::Record& currencyRecord() {
  static const rec::Record& r = rec::declare({u("Valuta"), u("Код"), {
      f("name_valuta", "Наименование").listedAs(u("Наименование валюты")),
  }, u("Валюта "), {}});
  return r;
}

const rec::Record& roleRecord() {
  static const rec::Record& r = rec::declare({u("Roli"), u("Код"), {
      f("name_rol", "Наименование роли").listedAs(u("Наименование")),
      f("name_rol_rod", "Наименование (род. падеж)"),
  }, u("Роли "), {}});
  return r;
}

const rec::Record& folderRecord() {
  static const rec::Record& r = rec::declare({u("Papki"), u("Код"), {
      f("name_papka", "Наименование папки").listedAs(u("Папки")),
  }, u("Папки"), {}});
  return r;
}

const rec::Record& unitRecord() {
  static const rec::Record& r = rec::declare({u("Measure"), u("ID"), {
      f("VALUE_Measure", "Наименование ").listedAs(u("Наименование")),
  }, u("Ед. измерения"), {}});
  return r;
}

const rec::Record& categoryRecord() {
  static const rec::Record& r = rec::declare({u("KATEGORY_SPR"), u("ID"), {
      f("CODE", "Код"),
      f("KATEGORY_NAME", "Наименование"),
  }, u("Справочник категорий"), {}});
  return r;
}

const rec::Record& materialRecord() {
  static const rec::Record& r = rec::declare({u("MATERIALS"), u("ID"), {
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
  }, u("Материалы"), {}});
  return r;
}

void declareReferenceRecords() {
  for (const auto declare : {currencyRecord, roleRecord, folderRecord, unitRecord, categoryRecord, materialRecord})
    declare();
}

}  // namespace kv::references
