#pragma once
// Per-user grid layouts: a view's column order, widths, visibility and sorting kept in the
// current user's USERS row, one IMAGE column per view named after it. Only names that are
// IMAGE columns of USERS in the declared schema are accepted.
#include <QByteArray>
#include <QString>
#include <Qt>
#include <optional>

class QHeaderView;
class QAbstractItemView;

namespace kv {
struct Session;
}

namespace kv::ui {

// True when name is one of USERS' layout columns.
bool isGridLayoutName(const QString& name);

// The layout of a header as bytes (columns are told apart by the model's Qt::UserRole header
// data, else by their caption), and back. applyHeaderLayout returns false and leaves the header
// as it was when the bytes are not a layout this program can read; columns the layout does not
// know keep their place (hideUnknown: they are hidden, as tree lists do).
QByteArray captureHeaderLayout(const QHeaderView* header);
bool applyHeaderLayout(QHeaderView* header, const QByteArray& bytes, bool hideUnknown = false);

// The session user's stored layout bytes of the name (empty when none), and the column key and
// order they sort by (nothing when none, or when they are not a layout this program can read):
// what a list orders its first read by. storedGridLayout throws as LoadGridLayout does.
QByteArray storedGridLayout(const Session& session, const QString& layoutName);
struct LayoutSort {
  QString key;
  Qt::SortOrder order = Qt::AscendingOrder;
};
std::optional<LayoutSort> layoutSort(const QByteArray& bytes);

// Stores the view's layout (a QTableView's horizontal header, a QTreeView's header) in the
// session user's column. Throws DbError when the name is not a layout column or the write fails.
void SaveGridLayout(const Session& session, const QString& layoutName, QAbstractItemView* view);
// Restores it; nothing when the column is null; an unreadable value leaves the view as designed.
// Throws DbError only when the name is not a layout column or the row cannot be read.
void LoadGridLayout(const Session& session, const QString& layoutName, QAbstractItemView* view);
// Sizes the view's columns to their captions and contents when it is first shown and again as
// its rows come or are read again (a row made empty and filled later, as a record made before its
// card, gets its texts' room), until the user sets a width or when a saved layout was applied to
// it; the widths are the user's from then on. Columns only grow, a content at most to about half
// the view; a stretching last column is left to stretch.
void fitColumnsOnFirstShow(QAbstractItemView* view);
// True while that fitting resizes the header's sections: not the user's change, not to be saved.
bool columnsBeingFitted(const QHeaderView* header);

// Tree lists: columns missing from the stored layout are hidden.
void SaveTreeLayout(const Session& session, const QString& layoutName, QAbstractItemView* view);
void LoadTreeLayout(const Session& session, const QString& layoutName, QAbstractItemView* view);

}  // namespace kv::ui
