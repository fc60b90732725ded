/*
 * Builds Qt's own file dialogs with an icon provider that goes by folder status and suffix. The
 * open, save and folder functions get a dialog from makeFileDialog, set its mode, run it modally
 * and delete it. chosen() does the last two steps for all but saveFileName, which must read the
 * filter in use before the dialog is gone.
 */
#include "core/ui/filedialogs.h"

#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QFileInfo>
#include <QStyle>

namespace kv::ui {

namespace {

// Icons and types from the name alone.
class NameOnlyIcons : public QAbstractFileIconProvider {
 public:
  QIcon icon(IconType type) const override {
    return QApplication::style()->standardIcon(type == Folder ? QStyle::SP_DirIcon
                                               : type == Drive ? QStyle::SP_DriveHDIcon
                                                               : QStyle::SP_FileIcon);
  }
  QIcon icon(const QFileInfo& info) const override { return icon(info.isDir() ? Folder : File); }
  QString type(const QFileInfo& info) const override {
    if (info.isDir()) return QStringLiteral("Папка");
    // The suffix is what follows the last dot: "a.tar.gz" gives "Файл GZ", and a name without a
    // dot gives plain "Файл".
    return info.suffix().isEmpty() ? QStringLiteral("Файл") : QStringLiteral("Файл %1").arg(info.suffix().toUpper());
  }
};

// Dialogs and models keep just a pointer to their provider, so this one lives until the process
// ends.
NameOnlyIcons& icons() {
  static NameOnlyIcons provider;
  return provider;
}

// Takes over d and deletes it. Cancelling gives an empty list, from which the callers' value(0)
// makes an empty string.
QStringList chosen(QFileDialog* d) {
  QStringList out;
  if (d->exec() == QDialog::Accepted) out = d->selectedFiles();
  delete d;
  return out;
}

}  // namespace

QAbstractFileIconProvider* nameOnlyIcons() { return &icons(); }

QFileDialog* makeFileDialog(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) {
  auto* d = new QFileDialog(parent, caption, dir, filter);
  // A desktop's own chooser may run inside this process and read the files as well.
  d->setOption(QFileDialog::DontUseNativeDialog);
  d->setIconProvider(&icons());
  return d;
}

QString openFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) {
  QFileDialog* d = makeFileDialog(parent, caption, dir, filter);
  d->setFileMode(QFileDialog::ExistingFile);
  return chosen(d).value(0);
}

QStringList openFileNames(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) {
  QFileDialog* d = makeFileDialog(parent, caption, dir, filter);
  d->setFileMode(QFileDialog::ExistingFiles);
  return chosen(d);
}

QString saveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                     QString* selectedFilter, QFileDialog::Options options) {
  QFileDialog* d = makeFileDialog(parent, caption, dir, filter);
  d->setAcceptMode(QFileDialog::AcceptSave);
  d->setFileMode(QFileDialog::AnyFile);
  // Joined to the options already set: replacing them would drop DontUseNativeDialog.
  if (options) d->setOptions(d->options() | options);
  if (selectedFilter && !selectedFilter->isEmpty()) d->selectNameFilter(*selectedFilter);
  QString name;
  if (d->exec() == QDialog::Accepted) {
    name = d->selectedFiles().value(0);
    // Written only on acceptance, so a cancelled dialog leaves the caller's filter as it was.
    if (selectedFilter) *selectedFilter = d->selectedNameFilter();
  }
  delete d;
  return name;
}

QString existingDirectory(QWidget* parent, const QString& caption, const QString& dir) {
  QFileDialog* d = makeFileDialog(parent, caption, dir, {});
  d->setFileMode(QFileDialog::Directory);
  d->setOption(QFileDialog::ShowDirsOnly);
  return chosen(d).value(0);
}

}  // namespace kv::ui
