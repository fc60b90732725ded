#include "legalregisters/vehicles.h"

#include "core/literals.h"
#include "core/records/record.h"
#include "core/shapes/register.h"
#include "core/shapes/rowwriter.h"

namespace kv::legal {

using rec::Field;

const rec::Record& vehicleRecord() {
  static const rec::Record& r = rec::declare({"SPR_AVTO", "ID", {
      Field("REGNUM", u"Госуд. номерной знак"_s),
      Field("GARAGNUM", u"Гаражный номер"_s),
      Field("MARKA", u"Марка"_s),
      Field("MARKAKOD", u"Код марки"_s),
  }, u"Редактирование автомобиля, прицепа"_s, {}});
  return r;
}

const shapes::RegisterDeclaration& vehicles() {
  static const shapes::RegisterDeclaration r = [] {
    using shapes::ListCommand;
    using C = shapes::CardCommand;
    shapes::RegisterDeclaration r;
    r.record = &vehicleRecord();
    shapes::ListDeclaration& l = r.list;
    l.objectName = "cxGridAvto";
    l.title = u"Справочник автомобилей и прицепов"_s;
    l.selectSql = u"SELECT * FROM SPR_AVTO"_s;
    l.keyColumn = "ID";
    l.columns = shapes::listColumns(*r.record);
    l.editBan = "IS_DOC";
    l.openEdits = true;
    l.helpTopic = "___7.htm";
    l.commands = {{ListCommand::Add, {}},     {ListCommand::Open, u"Редактировать"_s}, {ListCommand::Delete, {}},
                  {ListCommand::Refresh, {}}, {ListCommand::Excel, {}},               {ListCommand::Help, {}}};
    l.filterHint = shapes::kFilterRowHint;
    r.numberColumn = "REGNUM";
    r.addByCard = true;
    r.deleteQuestion = u"Удалить значение из списка?"_s;
    r.card = {.objectName = "TEDIT_AVTO",
              .editBan = "IS_DOC",
              .pages = {{u"Основные"_s, {"REGNUM", "GARAGNUM", "MARKA", "MARKAKOD"}}},
              .commands = {{C::SaveClose, {}}, {C::Save, {}}, {C::Close, {}}, {C::Help, {}}}};
    return r;
  }();
  return r;
}

QString vehicleText(const QString& make, const QString& registration) { return make + u"/"_s + registration; }

const rec::Record& fuelRecord() {
  static const rec::Record& r = rec::declare({"SPR_GSM", "ID", {
      Field("KOD", u"Код"_s).group(u"Редактирование"_s),
      Field("MARKA", u"Марка"_s).group(u"Редактирование"_s),
  }, u"Справочник ГСМ"_s, {}});
  return r;
}

}  // namespace kv::legal
