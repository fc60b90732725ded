#pragma once
// The card's editor of the record's folder: the folders of the register's tree, each under its
// parent, the record's own chosen. Where the tree lacks the record's folder (none, or one deleted
// meanwhile) it shows what the tree's hooks.missingFolder says; with nothing to show it keeps the
// stored folder, so a save changes nothing there.
#include <QComboBox>
#include <optional>

#include "core/shapes/foldertree.h"

namespace kv::ui {

class FolderField : public QComboBox {
  Q_OBJECT
 public:
  // The table outlives the field (a static of its register).
  explicit FolderField(const shapes::FolderTable& table, QWidget* parent = nullptr);

  const shapes::FolderTable& table() const { return *table_; }
  // Reads the tree as the session sees it and shows the record's folder. Throws DbError.
  void load(const Session& session, qint64 storedId, const QString& storedName = {});
  // The same over a tree the caller read.
  void fill(const shapes::FolderTree& tree, qint64 storedId, const QString& storedName = {});
  // The folder chosen; the stored one while none is shown.
  qint64 folderId() const;
  QString folderName() const;
  bool shown() const { return currentIndex() >= 0; }
  void setAlphabetical(bool on) { alphabetical_ = on; }

 private:
  const shapes::FolderTable* table_;
  qint64 storedId_ = 0;
  QString storedName_;
  bool alphabetical_ = false;
};

}  // namespace kv::ui
