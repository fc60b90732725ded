#include "legalregisters/powersofattorney.h"

#include "core/files/fileexport.h"
#include "core/records/record.h"
#include "core/shapes/register.h"

namespace kv::legal {

using rec::Editor;
using rec::Field;

const rec::Record& powerOfAttorneyRecord() {
  static const rec::Record& r = rec::declare({"DOVER", "KOD", {
      Field("NOMER", "Номер").required("Для продолжения укажите номер доверенности"),
      Field("DATE_START", "Дата выдачи").as(Editor::Date),
      Field("DATE_END", "Срок действия до").as(Editor::Date).journalAs("Дата окончания"),
      Field("DATE_FACT", "Факт. дата выдачи").as(Editor::Date).listedAs("Дата фактической выдачи")
          .journalAs("Фактическая дата выдачи"),
      Field("OSNOV", "Основание").picks("memo", "Доверености. Основание"),
      Field("DOG_ID", "Относится к договору").reference("contract", "NOMER_DOC").journalAs("Номер договора")
          .notListed(),
      Field("NDOC", "Относится к договору ").fromQuery(),
      Field("OT_KOGO_ID", "От кого").reference("counterparty", "OT_KOGO").from("Из договора", "DOG_ID")
          .from("Из справочника").notJournalled(),
      Field("VIDAN_ID", "Кому выдана").reference("counterparty", "VIDAN").from("Из договора", "DOG_ID")
          .from("Из справочника"),
      Field("ISPOLN_ID", "Исполнитель").reference("person", "ISPOLN"),
      Field("POLMOCH", "Описание полномочий").picks("memo", "Описание полномочий").journalAs("Описание полномочия"),
      Field("CHECK_VOZRAT", "Отметка о возврате"),
      Field("PAPKA", "Папка").folder(powerOfAttorneyFolders()).notListed().notJournalled(),
  }, "Доверенность", "Изменение доверенности",
     "Для доверенности № '%1' изменены следующие параметры : ", "NOMER", "%1 с '%2' на '%3';"});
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
    x.addCommand = "Папка";
    x.addSubCommand = "Подпапка";
    x.rename = {"Задайте название нового подраздела", "Название нового подраздела"};
    x.noFolderChosen = "Не выбран раздел!!!";
    x.dropOneQuestion = "Переместить доверенность \"%1\"  в папку \"%2\"";
    x.dropManyQuestion = "Переместить %1 доверенностей в папку \"%2\"";
    x.systemRenameRefusal = x.systemDeleteRefusal = x.systemAddRefusal =
        "Папка \"Все\" является системной и не может быть изменена!";
    x.subfoldersRefusal = "У данной папки существуют подпапки. Необходимо удалить сначала подпапки!";
    x.deletionQuestion = "Удалить папку ?";
    x.added = {"Добавление папки", "Добавлена папка ' %1 '"};
    x.addedSub = {"Добавление папки", "Добавлена подпапка ' %1 '"};
    x.renamed = {"Изменение папки", "Изменена папка с '%1' на' %2 '"};
    x.deleted = {"Удаление папка", "Удален папки '%1'"};
    t.rules.rootName = " Все";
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
    l.title = "Доверенности";
    l.selectSql = "SELECT d.*, (SELECT Noner_doc FROM Dogovor WHERE Dogovor.\"Код\" = d.DOG_ID) AS NDOC "
                  "FROM DOVER d WHERE d.KOD <> 0";
    l.keyColumn = "KOD";
    l.columns = shapes::listColumns(*r.record);
    l.layoutName = "cxGrid_DOVER";
    l.editBan = "IS_DOG_DOVER";
    l.openEdits = true;  // the card saves: "Просмотр" falls under the ban too
    l.helpTopic = "doverennosti_modul.htm";
    l.commands = {{ListCommand::Add, {}},   {ListCommand::Open, "Просмотр"},  {ListCommand::Delete, {}},
                  {ListCommand::Print, {}}, {ListCommand::Excel, {}},         {ListCommand::FileExport, {}},
                  {ListCommand::Refresh, {}}, {ListCommand::Help, {}}};
    l.printKind = 16;
    l.filterHint = shapes::kFilterRowHint;
    l.fileExport = shapes::ListFileExport{files::ExportMode::Other, files::powerOfAttorneyExportKind(),
                                          "Выгрузка файлов текущей доверенности"};
    l.folders = powerOfAttorneyFolders();
    r.numberColumn = "NOMER";
    r.fileKind = "7";
    r.contractColumn = "DOG_ID";
    r.contractNumberColumn = "NOMER_DOC";
    r.number = {.randomQuestion = "Ввести случайный номер доверенности?",
                .prompt = "Введите номер доверенности ",
                .emptyMessage = "Для продолжения необходимо указать номер Доверенности."};
    r.added = {"Добавление доверенности", "Добавлена доверенность № '%1'"};
    r.deleted = {"Удаление доверенности", "Удалена доверенность № '%1'"};
    r.deleteQuestion = "Удалить доверенность ?";
    r.card = {.objectName = "TEDIT_DOVER", .editBan = "IS_DOVER", .filesSuffix = " для доверенности № '%1'"};
    return r;
  }();
  return r;
}

}  // namespace kv::legal
