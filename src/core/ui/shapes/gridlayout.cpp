#include "core/ui/shapes/gridlayout.h"

#include <QDataStream>
#include <QEvent>
#include <QHeaderView>
#include <QPointer>
#include <QSet>
#include <QTableView>
#include <QTimer>
#include <QTreeView>

#include "core/db/database.h"
#include "core/db/schema.h"
#include "core/literals.h"
#include "core/session.h"

namespace kv::ui {

namespace {

constexpr quint32 kMagic = 0x4b56474c;  // "KVGL"
constexpr quint16 kVersion = 1;
constexpr int kMaxColumns = 1000;
constexpr int kMaxWidth = 20000;

struct StoredColumn {
  QString key;
  qint32 visual = 0;
  qint32 size = 0;
  bool hidden = false;
};

struct StoredLayout {
  QList<StoredColumn> columns;  // by logical index at the time of saving
  QByteArray state;             // QHeaderView::saveState()
  QString sortKey;
  qint32 sortOrder = 0;
};

QString columnKey(const QHeaderView* header, int logical) {
  const QAbstractItemModel* m = header->model();
  if (!m) return {};
  const QVariant field = m->headerData(logical, header->orientation(), Qt::UserRole);
  if (field.isValid() && !field.toString().isEmpty()) return field.toString();
  return m->headerData(logical, header->orientation(), Qt::DisplayRole).toString();
}

QStringList currentKeys(const QHeaderView* header) {
  QStringList keys;
  for (int i = 0; i < header->count(); ++i) keys << columnKey(header, i);
  return keys;
}

std::optional<StoredLayout> parse(const QByteArray& bytes) {
  if (bytes.size() < 8) return std::nullopt;
  QDataStream in(bytes);
  in.setVersion(QDataStream::Qt_6_4);
  quint32 magic = 0;
  quint16 version = 0;
  in >> magic >> version;
  if (magic != kMagic || version != kVersion) return std::nullopt;
  qint32 n = 0;
  in >> n;
  if (in.status() != QDataStream::Ok || n < 0 || n > kMaxColumns) return std::nullopt;
  StoredLayout l;
  for (int i = 0; i < n; ++i) {
    StoredColumn c;
    in >> c.key >> c.visual >> c.size >> c.hidden;
    if (in.status() != QDataStream::Ok || c.visual < 0 || c.visual >= n || c.size < 0 || c.size > kMaxWidth)
      return std::nullopt;
    l.columns << c;
  }
  in >> l.state >> l.sortKey >> l.sortOrder;
  if (in.status() != QDataStream::Ok) return std::nullopt;
  return l;
}

QHeaderView* layoutHeaderOf(QAbstractItemView* view) {
  if (auto* t = qobject_cast<QTableView*>(view)) return t->horizontalHeader();
  if (auto* t = qobject_cast<QTreeView*>(view)) return t->header();
  return nullptr;
}

// Set on a header once a saved layout was applied to it: the user's widths, not to be fitted.
const char kLayoutAppliedProperty[] = "kvLayoutApplied";
const char kFittingProperty[] = "kvColumnsFitting";

class ColumnFitter : public QObject {
 public:
  explicit ColumnFitter(QAbstractItemView* view) : QObject(view), view_(view) { view->installEventFilter(this); }

  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched == view_ && e->type() == QEvent::Show) schedule();
    return false;
  }

 private:
  // After the event loop's turn: the window is laid out and a saved layout applied by then.
  void schedule() {
    if (done_ || pending_) return;
    pending_ = true;
    QTimer::singleShot(0, this, [this] {
      pending_ = false;
      fit();
    });
  }

  void follow(QAbstractItemModel* m) {
    if (!m || m == model_) return;
    model_ = m;
    connect(m, &QAbstractItemModel::rowsInserted, this, [this] { schedule(); });
    connect(m, &QAbstractItemModel::modelReset, this, [this] { schedule(); });
    connect(m, &QAbstractItemModel::layoutChanged, this, [this] { schedule(); });
  }

  // A width set by the user (any resize but the fitting's own and the stretching last column's)
  // ends the fitting: from then on the widths are the user's.
  void watch(QHeaderView* h) {
    if (header_ == h) return;
    header_ = h;
    connect(h, &QHeaderView::sectionResized, this, [this, h](int logical) {
      if (h->property(kFittingProperty).toBool()) return;
      if (h->stretchLastSection() && h->visualIndex(logical) == lastShown(h)) return;
      done_ = true;
    });
  }

  static int lastShown(const QHeaderView* h) {
    for (int v = h->count() - 1; v >= 0; --v)
      if (!h->isSectionHidden(h->logicalIndex(v))) return v;
    return -1;
  }

  void fit() {
    if (done_ || !view_->isVisible()) return;
    QHeaderView* h = layoutHeaderOf(view_);
    QAbstractItemModel* m = view_->model();
    if (!h || !m || h->property(kLayoutAppliedProperty).toBool()) {
      done_ = bool(h);
      return;
    }
    follow(m);
    watch(h);
    const int lastVisual = lastShown(h);
    const int last = lastVisual < 0 ? -1 : h->logicalIndex(lastVisual);
    const int widest = qMax(160, view_->viewport()->width() / 2);
    const bool rows = m->rowCount() > 0;
    h->setProperty(kFittingProperty, true);
    int used = 0;
    for (int i = 0; i < h->count(); ++i) {
      if (h->isSectionHidden(i) || i == last) continue;
      const int content = rows ? qMin(view_->sizeHintForColumn(i), widest) : 0;
      const int want = qMax(h->sectionSizeHint(i), content);
      if (want > h->sectionSize(i)) h->resizeSection(i, want);
      used += h->sectionSize(i);
    }
    // The last column may take what room the others leave, so a short list's names show whole.
    if (last >= 0 && !h->stretchLastSection()) {
      const int room = qMax(widest, view_->viewport()->width() - used);
      const int content = rows ? qMin(view_->sizeHintForColumn(last), room) : 0;
      const int want = qMax(h->sectionSizeHint(last), content);
      if (want > h->sectionSize(last)) h->resizeSection(last, want);
    }
    h->setProperty(kFittingProperty, false);
  }

  QAbstractItemView* view_;
  QPointer<QAbstractItemModel> model_;
  QPointer<QHeaderView> header_;
  bool done_ = false;
  bool pending_ = false;
};

void requireLayoutName(const QString& name) {
  if (!isGridLayoutName(name))
    throw db::DbError(u"Неизвестное имя настройки таблицы: %1"_s.arg(name));
}

void save(const Session& session, const QString& name, QAbstractItemView* view) {
  requireLayoutName(name);
  QHeaderView* h = layoutHeaderOf(view);
  if (!h) return;
  session.database().exec(u"UPDATE USERS SET %1 = ? WHERE \"Код\" = ?"_s.arg(db::quoteName(name)),
                          {captureHeaderLayout(h), session.userId});
}

QByteArray stored(const Session& session, const QString& name) {
  requireLayoutName(name);
  return session.database()
      .scalar(u"SELECT %1 FROM USERS WHERE \"Код\" = ?"_s.arg(db::quoteName(name)), {session.userId})
      .toByteArray();
}

void load(const Session& session, const QString& name, QAbstractItemView* view, bool hideUnknown) {
  requireLayoutName(name);
  QHeaderView* h = layoutHeaderOf(view);
  if (!h) return;
  const QByteArray bytes = stored(session, name);
  if (bytes.isEmpty()) return;
  applyHeaderLayout(h, bytes, hideUnknown);
}

}  // namespace

bool isGridLayoutName(const QString& name) {
  static const QSet<QString> names = [] {
    QSet<QString> s;
    for (const db::Table& t : db::mainSchema().tables)
      if (QString::fromUtf8(t.name) == QLatin1String("USERS"))
        for (const db::Column& c : t.columns)
          if (c.type == db::ColType::Image) s.insert(QString::fromUtf8(c.name));
    return s;
  }();
  return names.contains(name);
}

QByteArray captureHeaderLayout(const QHeaderView* header) {
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out.setVersion(QDataStream::Qt_6_4);
  out << kMagic << kVersion << qint32(header->count());
  for (int i = 0; i < header->count(); ++i)
    out << columnKey(header, i) << qint32(header->visualIndex(i)) << qint32(header->sectionSize(i))
        << header->isSectionHidden(i);
  const int sortLogical = header->isSortIndicatorShown() ? header->sortIndicatorSection() : -1;
  out << header->saveState()
      << (sortLogical >= 0 && sortLogical < header->count() ? columnKey(header, sortLogical) : QString())
      << qint32(header->sortIndicatorOrder());
  return bytes;
}

bool applyHeaderLayout(QHeaderView* header, const QByteArray& bytes, bool hideUnknown) {
  const std::optional<StoredLayout> stored = parse(bytes);
  if (!stored) return false;
  header->setProperty(kLayoutAppliedProperty, true);
  const QStringList keys = currentKeys(header);
  QStringList storedKeys;
  for (const StoredColumn& c : stored->columns) storedKeys << c.key;

  // The same columns as when saved: the header's own state is exact.
  if (keys == storedKeys && header->restoreState(stored->state)) return true;

  // Otherwise match columns by key: known ones take their size, visibility and order; the
  // others keep their place.
  QHash<QString, int> logicalOf;
  for (int i = 0; i < keys.size(); ++i) logicalOf.insert(keys.at(i), i);
  QList<StoredColumn> known;
  for (const StoredColumn& c : stored->columns)
    if (logicalOf.contains(c.key)) known << c;
  std::sort(known.begin(), known.end(), [](const StoredColumn& a, const StoredColumn& b) { return a.visual < b.visual; });
  QSet<int> knownLogical;
  for (const StoredColumn& c : known) knownLogical.insert(logicalOf.value(c.key));

  QList<int> target;  // logical index per visual place
  for (int v = 0; v < header->count(); ++v) target << header->logicalIndex(v);
  int next = 0;
  for (int& slot : target)
    if (knownLogical.contains(slot)) slot = logicalOf.value(known.at(next++).key);
  for (int v = 0; v < target.size(); ++v) {
    const int from = header->visualIndex(target.at(v));
    if (from != v) header->moveSection(from, v);
  }
  for (const StoredColumn& c : known) {
    const int logical = logicalOf.value(c.key);
    if (c.size > 0) header->resizeSection(logical, c.size);
    header->setSectionHidden(logical, c.hidden);
  }
  if (hideUnknown)
    for (int i = 0; i < keys.size(); ++i)
      if (!knownLogical.contains(i)) header->setSectionHidden(i, true);
  if (!stored->sortKey.isEmpty() && logicalOf.contains(stored->sortKey))
    header->setSortIndicator(logicalOf.value(stored->sortKey), Qt::SortOrder(stored->sortOrder == 1 ? 1 : 0));
  return true;
}

void fitColumnsOnFirstShow(QAbstractItemView* view) {
  if (!view || view->property("kvColumnsFitted").isValid()) return;
  view->setProperty("kvColumnsFitted", true);
  new ColumnFitter(view);
}

bool columnsBeingFitted(const QHeaderView* header) {
  return header && header->property(kFittingProperty).toBool();
}

QByteArray storedGridLayout(const Session& session, const QString& layoutName) { return stored(session, layoutName); }

std::optional<LayoutSort> layoutSort(const QByteArray& bytes) {
  const std::optional<StoredLayout> l = parse(bytes);
  if (!l || l->sortKey.isEmpty()) return std::nullopt;
  return LayoutSort{l->sortKey, l->sortOrder == 1 ? Qt::DescendingOrder : Qt::AscendingOrder};
}

void SaveGridLayout(const Session& session, const QString& layoutName, QAbstractItemView* view) {
  save(session, layoutName, view);
}

void LoadGridLayout(const Session& session, const QString& layoutName, QAbstractItemView* view) {
  load(session, layoutName, view, false);
}

void SaveTreeLayout(const Session& session, const QString& layoutName, QAbstractItemView* view) {
  save(session, layoutName, view);
}

void LoadTreeLayout(const Session& session, const QString& layoutName, QAbstractItemView* view) {
  load(session, layoutName, view, true);
}

}  // namespace kv::ui
