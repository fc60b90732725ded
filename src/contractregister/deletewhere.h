#pragma once
// Deletion of contracts by conditions ("Условия удаления договоров"): the contracts of a folder
// with its sub-folders, the closed ones, those concluded in a period, moved to "Удалённые" or
// deleted. The selection is read once, through the visibility function (folder denials, access
// list, department) and the folder access lists, with every value bound; what it will touch is
// shown before anything is written, and the command then acts on exactly those keys.
#include <QDate>
#include <QList>
#include <QString>

#include "contractregister/contractcommands.h"

namespace kv::contractreg {

enum class DeleteMode {
  ToDeleted,          // "Поместить в папку удаленные"
  Delete,             // "Удалить"
  DeleteFromDeleted,  // "Удалить из папки удаленные"
};

struct DeleteConditions {
  DeleteMode mode = DeleteMode::ToDeleted;
  bool fromFolder = false;  // "Из текущей папки"
  qint64 folderId = 0;
  bool closedOnly = false;  // "Закрытые"
  bool period = false;      // "Дата заключения с" ... "по"
  QDate from, to;
};

inline const QString kNoConditionMessage = QStringLiteral("Не выбрано ни одного условия удаления договоров!");
inline const QString kNoPeriodMessage = QStringLiteral("Не задан период удаления!");
inline const QString kSystemFolderMessage =
    QStringLiteral("Невозможно выпонить действие для папки, так как она является системной!");
inline const QString kAllDeletedQuestion =
    QStringLiteral("Если не указан период удаления, то удалятся все договоры по выбраному условию. Продолжить?");
inline const QString kDeletionDoneMessage = QStringLiteral("Удаление выполнено!");

// The refusal of the conditions (one of the three messages above), empty when they may run.
QString deleteConditionsRefusal(const db::Database& db, const DeleteConditions& c);
// "Удалить из папки удаленные" without a whole period asks before it selects everything there.
bool asksForAllDeleted(const DeleteConditions& c);

struct DeleteSelection {
  QList<qint64> ids;
  QStringList numbers;  // in the same order
  // The one question before the command: how many, a few of their numbers, and what goes with
  // them when they are deleted.
  QString question(const db::Database& db, DeleteMode mode) const;
};
// The current contracts the conditions select and the user may see. Throws DbError.
DeleteSelection selectForDeletion(const Session& session, const DeleteConditions& c);
// Moves or deletes the selected contracts (moveContractsToDeleted / deleteContracts); returns how
// many were moved or deleted.
int runDeletion(const Session& session, DeleteMode mode, const DeleteSelection& s, const CommandProgress& progress = {});

}  // namespace kv::contractreg
