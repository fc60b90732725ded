#pragma once
// File choosers of the program. Qt's own dialog with an icon provider that never reads a file:
// the stock dialog sniffs each listed file's content for its type, and opening and closing the
// open database file that way drops this process's locks on it (POSIX), after which another
// program may delete its write-ahead log and lose what was written.
#include <QFileDialog>
#include <QString>
#include <QStringList>

namespace kv::ui {

// Icons and types from the names alone, for any view of a folder.
QAbstractFileIconProvider* nameOnlyIcons();

// A dialog of the program over `dir`, not yet shown.
QFileDialog* makeFileDialog(QWidget* parent, const QString& caption, const QString& dir, const QString& filter);

// As QFileDialog's functions of the same names; empty when nothing was chosen.
QString openFileName(QWidget* parent, const QString& caption, const QString& dir = {}, const QString& filter = {});
QStringList openFileNames(QWidget* parent, const QString& caption, const QString& dir = {}, const QString& filter = {});
QString saveFileName(QWidget* parent, const QString& caption, const QString& dir = {}, const QString& filter = {},
                     QString* selectedFilter = nullptr, QFileDialog::Options options = {});
QString existingDirectory(QWidget* parent, const QString& caption, const QString& dir = {});

}  // namespace kv::ui
