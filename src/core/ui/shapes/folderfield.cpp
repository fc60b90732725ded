#include "core/ui/shapes/folderfield.h"

namespace kv::ui {

namespace {
constexpr int kNameRole = Qt::UserRole + 1;
}

FolderField::FolderField(const shapes::FolderTable& table, QWidget* parent) : QComboBox(parent), table_(&table) {}

void FolderField::load(const Session& session, qint64 storedId, const QString& storedName) {
  fill(shapes::readFolderTree(session, *table_, false), storedId, storedName);
}

void FolderField::fill(const shapes::FolderTree& tree, qint64 storedId, const QString& storedName) {
  storedId_ = storedId;
  storedName_ = storedName;
  clear();
  for (const shapes::FolderChoice& f : shapes::folderChoices(tree, alphabetical_)) {
    addItem(QString(f.depth * 3, u' ') + f.name, f.id);
    setItemData(count() - 1, f.name, kNameRole);
  }
  const std::optional<qint64> shown = shapes::cardFolder(*table_, tree, storedId, storedName);
  setCurrentIndex(shown ? findData(*shown) : -1);
}

qint64 FolderField::folderId() const { return shown() ? currentData().toLongLong() : storedId_; }

QString FolderField::folderName() const { return shown() ? currentData(kNameRole).toString() : storedName_; }

}  // namespace kv::ui
