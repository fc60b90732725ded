#pragma once
// The works directories of the KS forms (SPR rows of eight kinds, with code, unit and default
// price) and the OKPD classifier read from its workbook. The directory writes follow the IS_DOC
// ban, as the documents they fill do.
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "core/util/money.h"

namespace kv {
struct Session;
}

namespace kv::construction {

// The eight kinds, in the directory tree's order.
const QStringList& ksDirectoryKinds();

struct DirectoryEntry {
  qint64 id = 0;  // SPR."Код"
  QString value, code, unit;
  Money cost;     // 0 when none is stored
};
QList<DirectoryEntry> directoryEntries(const Session& s, const QString& kind);
// What the entry editors hold: the cost as typed (the one parser; a text that is no number is
// refused with Refusal, an empty one stores none).
struct DirectoryInput {
  QString value, code, unit, cost;
};
qint64 addDirectoryEntry(const Session& s, const QString& kind, const DirectoryInput& in);
void replaceDirectoryEntry(const Session& s, qint64 id, const DirectoryInput& in);
// Journalled " Из справочника '<kind>' удалено значение с '<value>'".
void deleteDirectoryEntry(const Session& s, qint64 id);

// The OKPD classifier: "dataokpd.xlsx" in the database folder, sheet "Лист1", columns Kod, Name
// and Razdel ("R" marks a section heading).
struct OkpdRow {
  QString code, name;
  bool section = false;
};
inline const QString kOkpdFile = QStringLiteral("dataokpd.xlsx");
// nullopt with a Russian reason when the file is missing or cannot be read.
std::optional<QList<OkpdRow>> readOkpd(const QString& databaseFolder, QString* error);

}  // namespace kv::construction
