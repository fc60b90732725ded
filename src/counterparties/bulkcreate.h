#pragma once
// Bulk creation of counterparties from folders and files of the user's computer: one
// counterparty per folder (its files attached to it) or one per file, named after the last part
// of the path without its extension, filed into the folder the user chose. File bodies get
// unique names from the file store's stems, so nothing waits between counterparties.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace kv {
struct Session;
}

namespace kv::counterparties {

struct BulkFile {
  QString dir;   // the folder it was taken from
  QString file;  // its full path
};

enum class BulkVariant { PerFolder, PerFile };

// "Добавить текущие папки": the files directly in each sub-folder of `folder`, sub-folders and
// files in name order. "Добавить текущие файлы": the files directly in `folder`.
QList<BulkFile> filesOfSubfolders(const QString& folder);
QList<BulkFile> filesOfFolder(const QString& folder);
// The list kept sorted by folder, files in the order they were added.
void sortByFolder(QList<BulkFile>& files);

// The key of a row: its folder (PerFolder) or its file (PerFile).
QString bulkKey(const BulkFile& f, BulkVariant variant);
// The counterparty's name for a key: the last part of the path ("/" or "\"), then cut at its
// last "." ("a.b.pdf" gives "a.b"; a name without a dot stays whole).
QString bulkName(const QString& key);
// How many counterparties the list makes: its distinct keys.
int plannedCount(const QList<BulkFile>& files, BulkVariant variant);

struct BulkResult {
  int created = 0;
  int reused = 0;    // existing counterparties of the name the files went to
  int attached = 0;
  QStringList failures;  // one line per file that could not be attached, naming the file
  bool cancelled = false;
  bool anythingDone() const { return created + reused > 0 || attached > 0; }
};

// Creates the counterparties in the folder (PAPKI_AGENT.ID; 0 = none) and attaches the files.
// With `reuseExisting` a counterparty of the same name (the first one) takes the files instead.
// `progress` after each row (rows done); false stops. Throws RightError (IS_SPR_KONTR) before
// anything is written.
BulkResult createCounterpartiesFromFiles(const Session& session, const QList<BulkFile>& files, BulkVariant variant,
                                         bool reuseExisting, qint64 folderId,
                                         const std::function<bool(int done)>& progress = {});

}  // namespace kv::counterparties
