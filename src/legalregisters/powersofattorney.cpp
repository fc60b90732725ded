#include "legalregisters/powersofattorney.h"

#include "core/files/fileexport.h"
#include "core/literals.h"
#include "core/records/record.h"
#include "core/shapes/register.h"

namespace kv::legal {

using rec::Editor;
using rec::Field;

const rec::Record& powerOfAttorneyRecord() {
  static const rec::Record& r = rec::declare({"DOVER", "KOD", {
      Field("NOMER", u"Номер"_s).required(u"Для продолжения укажите номер доверенности"_s),
      Field("DATE_START", u"Дата выдачи"_s).as(Editor::Date),
      Field("DATE_END", u"Срок действия до"_s).as(Editor::Date).journalAs(u"Дата окончания"_s),
      Field("DATE_FACT", u"Факт. дата выдачи"_s).as(Editor::Date).listedAs(u"Дата фактической выдачи"_s)
          .journalAs(u"Фактическая дата выдачи"_s),
      Field("OSNOV", u"Основание"_s).picks("memo", u"Доверености. Основание"_s),
      Field("DOG_ID", u"Относится к договору"_s).reference("contract", "NOMER_DOC").journalAs(u"Номер договора"_s)
          .notListed(),
      Field("NDOC", u"Относится к договору "_s).fromQuery(),
      Field("OT_KOGO_ID", u"От кого"_s).reference("counterparty", "OT_KOGO").from(u"Из договора"_s, "DOG_ID")
          .from(u"Из справочника"_s).notJournalled(),
      Field("VIDAN_ID", u"Кому выдана"_s).reference("counterparty", "VIDAN").from(u"Из договора"_s, "DOG_ID")
          .from(u"Из справочника"_s),
      Field("ISPOLN_ID", u"Исполнитель"_s).reference("person", "ISPOLN"),
      Field("POLMOCH", u"Описание полномочий"_s).picks("memo", u"Описание полномочий"_s).journalAs(u"Описание полномочия"_s),
      Field("CHECK_VOZRAT", u"Отметка о возврате"_s),
      Field("PAPKA", u"Папка"_s).folder(powerOfAttorneyFolders()).notListed().notJournalled(),
  }, u"Доверенность"_s, u"Изменение доверенности"_s,
     u"Для доверенности № '%1' изменены следующие параметры : "_s, "NOMER", u"%1 с '%2' на '%3';"_s});
  return r;
}

const shapes::FolderTable& powerOfAttorneyFolders() {
  static const shapes::FolderTable t = [] {
    shapes::FolderTable t{"PAPKI_DOVER", "KOD", "NAME_PAPKA", "IS_PARENT"};
    t.members("DOVER", "KOD", "PAPKA");
    t.memberNameColumn = "NOMER";
    t.newFolderValues = {{"IMAGEINDEX", 0}};
    t.editRight = "IS_DOG_DOVER";
    t.collapseFlag = "CLOSE_DOVER_FOLDER";
    t.objectName = "treeDoverFolders";
    auto& x = t.texts;
    x.addCommand = u"Папка"_s;
    x.addSubCommand = u"Подпапка"_s;
    x.rename = {u"Задайте название нового подраздела"_s, u"Название нового подраздела"_s};
    x.noFolderChosen = u"Не выбран раздел!!!"_s;
    x.dropOneQuestion = u"Переместить доверенность \"%1\"  в папку \"%2\""_s;
    x.dropManyQuestion = u"Переместить %1 доверенностей в папку \"%2\""_s;
    x.systemRenameRefusal = x.systemDeleteRefusal = x.systemAddRefusal =
        u"Папка \"Все\" является системной и не может быть изменена!"_s;
    x.subfoldersRefusal = u"У данной папки существуют подпапки. Необходимо удалить сначала подпапки!"_s;
    x.deletionQuestion = u"Удалить папку ?"_s;
    x.added = {u"Добавление папки"_s, u"Добавлена папка ' %1 '"_s};
    x.addedSub = {u"Добавление папки"_s, u"Добавлена подпапка ' %1 '"_s};
    x.renamed = {u"Изменение папки"_s, u"Изменена папка с '%1' на' %2 '"_s};
    x.deleted = {u"Удаление папка"_s, u"Удален папки '%1'"_s};
    t.rules.rootName = u" Все"_s;
    t.rules.dropsOnRoot = true;
    // Records of a deleted folder keep its key: " Все" and the search still list them.
    t.rules.deletedMembers = shapes::FolderTable::DeletedMembers::Keep;
    t.rules.sortBox = false;
    t.rules.alphabetical = true;
    t.rules.countColumn = false;
    t.hooks.missingFolder = shapes::rootForMissingFolder;
    return t;
  }();
  return t;
}

const shapes::RegisterDeclaration& powersOfAttorney() {
  static const shapes::RegisterDeclaration r = [] {
    using shapes::ListCommand;
    shapes::RegisterDeclaration r;
    r.record = &powerOfAttorneyRecord();
    shapes::ListDeclaration& l = r.list;
    l.objectName = "cxGrid_DOVER";
    l.title = u"Доверенности"_s;
    l.selectSql = u"SELECT d.*, (SELECT Noner_doc FROM Dogovor WHERE Dogovor.\"Код\" = d.DOG_ID) AS NDOC "
                  "FROM DOVER d WHERE d.KOD <> 0"_s;
    l.keyColumn = "KOD";
    l.columns = shapes::listColumns(*r.record);
    l.layoutName = "cxGrid_DOVER";
    l.editBan = "IS_DOG_DOVER";
    l.openEdits = true;  // the card saves: "Просмотр" falls under the ban too
    l.helpTopic = "doverennosti_modul.htm";
    l.commands = {{ListCommand::Add, {}},   {ListCommand::Open, u"Просмотр"_s},  {ListCommand::Delete, {}},
                  {ListCommand::Print, {}}, {ListCommand::Excel, {}},         {ListCommand::FileExport, {}},
                  {ListCommand::Refresh, {}}, {ListCommand::Help, {}}};
    l.printKind = 16;
    l.filterHint = shapes::kFilterRowHint;
    l.fileExport = shapes::ListFileExport{files::ExportMode::Other, files::powerOfAttorneyExportKind(),
                                          u"Выгрузка файлов текущей доверенности"_s};
    l.folders = powerOfAttorneyFolders();
    r.numberColumn = "NOMER";
    r.fileKind = "7";
    r.contractColumn = "DOG_ID";
    r.contractNumberColumn = "NOMER_DOC";
    r.number = {.randomQuestion = u"Ввести случайный номер доверенности?"_s,
                .prompt = u"Введите номер доверенности "_s,
                .emptyMessage = u"Для продолжения необходимо указать номер Доверенности."_s};
    r.added = {u"Добавление доверенности"_s, u"Добавлена доверенность № '%1'"_s};
    r.deleted = {u"Удаление доверенности"_s, u"Удалена доверенность № '%1'"_s};
    r.deleteQuestion = u"Удалить доверенность ?"_s;
    r.card = {.objectName = "TEDIT_DOVER", .editBan = "IS_DOVER", .filesSuffix = u" для доверенности № '%1'"_s};
    return r;
  }();
  return r;
}

}  // namespace kv::legal
