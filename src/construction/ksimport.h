#pragma once
// Lines of a KS document and entries of the KS works directories loaded from the first sheet of
// a workbook (.xlsx or .xls) whose first row names the columns: the user maps a sheet column to
// each target offered, every cell is read and checked before anything is written (a cell its
// target cannot take is named by row and column, and nothing is written), then every data row
// becomes one new row in one transaction. Loading the same sheet twice adds its rows twice.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>

#include "construction/kskinds.h"
#include "core/literals.h"

namespace kv {
struct Session;
namespace office {
struct Sheet;
}
}  // namespace kv

namespace kv::construction {

// A target of the mapping: a column of ACT_JOB (or SPR), its row caption, its value kind and what
// a mapped empty cell does.
struct ImportTarget {
  enum class Value { Text, Integer, Amount } value = Value::Text;
  enum class Empty { Written, Skipped, VatOff } empty = Empty::Written;
  QString column;
  QString caption;
};
// The 24 line targets in their order; those a kind offers; the four directory targets.
const QList<ImportTarget>& lineImportTargets();
QList<ImportTarget> lineImportTargets(const KsKind& k);
const QList<ImportTarget>& directoryImportTargets();

// A sheet as the mapping sees it: the first row's names, then the data rows' texts.
struct ImportSheet {
  QStringList names;
  QList<QStringList> rows;
};
ImportSheet importSheet(const office::Sheet& sheet);
// The workbook's first sheet; nullopt with the reason in `error`.
std::optional<ImportSheet> readImportSheet(const QString& path, QString* error);

inline const QString kImportNothing = u"Не выбран файл для загрузки или же файл не содержит данных!"_s;

// Target column -> sheet column (an index into names). Each sheet row as the values to insert,
// every cell checked: throws Refusal naming the first bad cell ("Строка 3, столбец «Цена»: ...").
using ImportMapping = QHash<QString, int>;
QList<QVariantMap> planImport(const QList<ImportTarget>& targets, const ImportSheet& sheet, const ImportMapping& mapping);

// Called after every `step` rows written with the count so far; false cancels (nothing is kept).
using ImportProgress = std::function<bool(int done, int total)>;
// The planned rows as lines of the document (NAME_JOB_ID 0); returns how many. Throws Refusal
// (cancelled, or a right), RightError, DbError; nothing is written then.
int importLines(const Session& s, qint64 actId, const QList<QVariantMap>& rows, const ImportProgress& progress = {});
// The planned rows as entries of the directory kind; returns how many. Throws as importLines.
int importDirectory(const Session& s, const QString& kind, const QList<QVariantMap>& rows,
                    const ImportProgress& progress = {});

inline const QString kImportCancelled = u"Загрузка прервана: данные не загружены."_s;

}  // namespace kv::construction
