/*
 * Describes the counterparty folder tree as data for the shared folder code: the folder table and
 * its columns, the table of members, the right, and the texts of the questions. Nothing is read or
 * written here.
 */
#include "counterparties/agentfolders.h"

namespace kv::counterparties {

const shapes::FolderTable& agentFolders() {
  // Built on the first call and kept for the rest of the run, so callers may hold the reference.
  static const shapes::FolderTable table = [] {
    shapes::FolderTable t{QStringLiteral("PAPKI_AGENT"), QStringLiteral("ID"), QStringLiteral("NAMEPAPKA"),
                          QStringLiteral("PARENT")};
    t.newFolderValues = {{QStringLiteral("IMAGEINDEX"), 0}};
    // Members are found through the folder key in PAPKA of ContrAgent, and "Код" is the member's
    // own key.
    t.members(QStringLiteral("ContrAgent"), QStringLiteral("Код"), QStringLiteral("PAPKA"));
    t.memberNameColumn = QStringLiteral("name_agent");
    t.editRight = QStringLiteral("IS_SPR_KONTR");
    t.collapseFlag = QStringLiteral("CLOSE_AGENT_FOLDER");
    t.objectName = QStringLiteral("cxDBTreeList1");
    t.texts.pathPrefix = QStringLiteral("Выбрана папка: ");
    t.texts.dropOneQuestion = QStringLiteral("Переместить контрагента \"%1\" в папку \"%2\"");
    t.texts.dropManyQuestion = QStringLiteral("Переместить %1 контрагента(ов) в папку \"%2\"");
    t.texts.deletionMoves = QStringLiteral("\nВложенные папки (%1) и контрагенты (%2) будут перенесены в папку \"%3\".");
    t.texts.dropRefusal = QStringLiteral("В папку \"%1\" нельзя перетаскивать контрагентов.");
    return t;
  }();
  return table;
}

}  // namespace kv::counterparties
