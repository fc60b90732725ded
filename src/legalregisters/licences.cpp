#include "legalregisters/licences.h"

#include "core/literals.h"
#include "core/records/record.h"
#include "core/shapes/register.h"

namespace kv::legal {

using rec::Editor;
using rec::Field;

const rec::Record& licenceRecord() {
  static const rec::Record& r = rec::declare({"lic", "KOD", {
      Field("NOMER", u"Номер"_s).listedAs(u"Номер лицензии"_s).refuses("'")
          .required(u"Для продолжения укажите номер лицензии"_s)
          .unique(u"лицензия с номером %1 уже существует. Для продолжения укажите другой номер."_s),
      Field("NAME_LIC", u"Наименование лицензии"_s).as(Editor::Memo).listedAs(u"Название лицензии"_s),
      Field("DATE_START", u"Дата выдачи"_s).as(Editor::Date),
      Field("DATE_END", u"Дата окончания"_s).as(Editor::Date),
      Field("ORGAN", u"Выдавший орган "_s).picks("directory", u"Орган выдавший лицензию"_s)
          .buttonText(u"Выбрать"_s).listedAs(u"Орган выдавший лицензию"_s),
  }, u"Лицензия"_s, u"Изменение лицензии"_s,
     u"Для лицензии № '%1' изменены следующие параметры : "_s, "NOMER", u"%1 с '%2' на '%3';"_s});
  return r;
}

const shapes::RegisterDeclaration& licences() {
  static const shapes::RegisterDeclaration r = [] {
    using shapes::ListCommand;
    using C = shapes::CardCommand;
    shapes::RegisterDeclaration r;
    r.record = &licenceRecord();
    shapes::ListDeclaration& l = r.list;
    l.objectName = "cxGridLic";
    l.title = u"Лицензии"_s;
    l.selectSql = "SELECT * FROM Lic";
    l.keyColumn = "KOD";
    l.columns = shapes::listColumns(*r.record);
    l.editBan = "IS_LIC";
    l.helpTopic = "licenzii_modules.htm";
    l.commands = {{ListCommand::Add, {}},   {ListCommand::Open, u"Просмотр"_s}, {ListCommand::Delete, {}},
                  {ListCommand::Excel, {}}, {ListCommand::Refresh, {}},         {ListCommand::Help, {}}};
    l.filterHint = shapes::kFilterRowHint;
    r.numberColumn = "NOMER";
    r.fileKind = "3";
    r.fileKeyColumn = "NOMER";
    r.taskKind = u"Лицензия"_s;
    r.number = {.randomQuestion = u"Ввести случайный номер лицензии?"_s,
                .prompt = u"Введите номер лицензии "_s,
                .emptyMessage = u"Для продолжения необходимо указать номер лицензии."_s,
                .takenMessage = u"Лицензия с номером %1 уже существует. Укажите другой номер."_s};
    r.newValues = {{"PAPKA", u"Все"_s}};
    r.createdAtColumn = "DATE_ADD";
    r.createdByColumn = "USER_ADD";
    r.added = {u"Добавление лицензии"_s, u"Добавлена лицензия № '%1'"_s};
    r.deleted = {u"Удаление лицензии"_s, u"Удалена лицензия № '%1'"_s};
    r.deleteQuestion = u"Удалить лицензию ?"_s;
    r.card = {
        .objectName = "TFormLic",
        .editBan = "IS_LIC",
        .filesSuffix = u" для лицензии '%1'"_s,
        .filesHint = u"Вы можете перенести сюда внешние файлы, удерживая их левой кнопкой мыши и перетаскивая "
                     u"в данный раздел "_s,
        .pages = {{u"Основные"_s, {"NOMER", "DATE_START", "DATE_END", "NAME_LIC", "ORGAN"}}},
        .commands = {{C::SaveClose, u"Сохранить"_s}, {C::Close, u"Отмена"_s}, {C::Help, {}}},
        .commandsBelow = true,
        .caption = u"Лицензия номер %NOMER | Пользователь : %USER_ADD | Дата изменения : %DATE_ADD"_s,
        .taskOffer = TaskOfferDeclaration{
            .ownerKind = u"Лицензия"_s,
            .numberColumn = "NOMER",
            .dateColumn = "DATE_END",
            .question = u"Создать задачу/напоминание по дате окончания?"_s,
            .flag = "TASK_LIC",
            .comment = u"Окончание лицензии №%NOMER; Дата окончания: %DATE_END\n%NAME_LIC"_s},
    };
    return r;
  }();
  return r;
}

}  // namespace kv::legal
