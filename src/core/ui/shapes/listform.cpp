#include "core/ui/shapes/listform.h"

#include <QAction>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSet>
#include <QSplitter>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

#include "core/db/database.h"
#include "core/session.h"
#include "core/ui/shapes/gridexport.h"
#include "core/ui/shapes/gridlayout.h"
#include "core/dialogs.h"
#include "core/rights.h"
#include "core/util/dates.h"
#include "core/util/money.h"
#include "core/util/treewalk.h"

namespace kv::ui {

namespace {

using Kind = ListColumn::Kind;

const QString kMaskText = QStringLiteral("******");
constexpr int kFilterDelayMs = 250;
constexpr int kLayoutSaveDelayMs = 500;
constexpr int kFetchBatchesPerTick = 8;

QString qn(const QString& name) { return db::quoteName(name); }
QString qf(const QString& field) { return QStringLiteral("q.") + qn(field); }

// The text the user sees in a column, as SQL over the sub-query, so the filter matches what is
// shown and not the stored form.
QString shownExpr(const QString& field, Kind kind) {
  const QString f = qf(field);
  switch (kind) {
    case Kind::Money:
      // Two decimals as the grid shows them; its thousands spaces are taken out of the needle.
      return QStringLiteral("CASE WHEN ccur(%1) IS NULL THEN CAST(%1 AS TEXT) "
                            "ELSE replace(printf('%.2f', ccur(%1)), '.', ',') END")
          .arg(f);
    case Kind::Date:
      return QStringLiteral("COALESCE(strftime('%d.%m.%Y', %1), CAST(%1 AS TEXT))").arg(f);
    case Kind::DateTime:
      return QStringLiteral("COALESCE(strftime('%d.%m.%Y %H:%M', %1), CAST(%1 AS TEXT))").arg(f);
    case Kind::Bool:
      return QStringLiteral("CASE WHEN %1 THEN 'Да' ELSE '' END").arg(f);
    default:
      return QStringLiteral("CAST(%1 AS TEXT)").arg(f);
  }
}

QString containsCond(const QString& field, Kind kind) {
  return QStringLiteral("instr(lower(%1), lower(?)) > 0").arg(shownExpr(field, kind));
}

// The searched text in the form shownExpr gives.
QString needle(const QString& text, Kind kind) {
  if (kind != Kind::Money) return text;
  return QString(text).remove(QLatin1Char(' ')).remove(QChar(0x00A0));
}

bool truthy(const QVariant& v) {
  if (v.isNull()) return false;
  const QString s = v.toString().trimmed().toLower();
  if (s.isEmpty() || s == QLatin1String("0") || s == QLatin1String("false")) return false;
  return true;
}

// The query's model with the shown forms of the column kinds.
class ListModel : public QSqlQueryModel {
 public:
  QList<ListColumn> columns;            // model columns that are described columns, by index
  QStringList fields;                   // every model column's field
  std::function<void(int, Qt::SortOrder)> onSort;

  QVariant data(const QModelIndex& idx, int role) const override {
    if (!idx.isValid()) return {};
    const int c = idx.column();
    const Kind kind = c < columns.size() ? columns[c].kind : Kind::Text;
    if (role == Qt::TextAlignmentRole) {
      if (kind == Kind::Money || kind == Kind::Integer)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
      if (kind == Kind::Bool) return QVariant(Qt::AlignCenter);
      return {};
    }
    if (role != Qt::DisplayRole) return QSqlQueryModel::data(idx, role);
    if (kind == Kind::Masked) return kMaskText;
    const QVariant v = QSqlQueryModel::data(idx, Qt::DisplayRole);
    if (v.isNull()) return kind == Kind::Text ? v : QVariant(QString());
    switch (kind) {
      case Kind::Money: {
        std::optional<Money> m;
        const int t = v.typeId();
        if (t == QMetaType::Double || t == QMetaType::Float)
          m = Money::fromDouble(v.toDouble());
        else if (t == QMetaType::Int || t == QMetaType::LongLong || t == QMetaType::UInt ||
                 t == QMetaType::ULongLong)
          m = Money::fromUnits(v.toLongLong() * 10000);
        else
          m = Money::parse(v.toString());
        return m ? m->toText(true) : v.toString();
      }
      case Kind::Date: {
        const auto d = parseDate(v.toString());
        return d ? d->toString(QStringLiteral("dd.MM.yyyy")) : v.toString();
      }
      case Kind::DateTime: {
        const auto dt = parseDateTime(v.toString());
        return dt ? dt->toString(QStringLiteral("dd.MM.yyyy HH:mm")) : v.toString();
      }
      case Kind::Bool:
        return truthy(v) ? QStringLiteral("Да") : QString();
      default:
        return v;
    }
  }

  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    if (o == Qt::Horizontal && section >= 0 && section < fields.size()) {
      if (role == Qt::UserRole) return fields[section];
      if (role == Qt::DisplayRole)
        return section < columns.size() ? columns[section].caption : fields[section];
    }
    return QSqlQueryModel::headerData(section, o, role);
  }

  void sort(int column, Qt::SortOrder order) override {
    if (onSort) onSort(column, order);
  }
};

}  // namespace

struct ListForm::Private {
  ListModel* model = nullptr;
  QStandardItemModel* treeModel = nullptr;
  QWidget* filterBar = nullptr;
  QHash<QString, QLineEdit*> filterEdits;  // field -> editor
  QHash<QString, QString> filters;         // field -> text
  QString searchText;
  QString condition;
  QVariantList conditionBinds;
  qint64 folder = 0;
  QDate from, to;
  int sortColumn = -1;
  Qt::SortOrder sortOrder = Qt::AscendingOrder;
  int keyIndex = -1;
  int expected = 0;  // model columns of a successful load
  bool designApplied = false;
  bool layoutLoaded = false;
  bool layoutErrorShown = false;
  bool loadedOnce = false;
  bool restoring = false;  // a reload is re-applying the header state
  QByteArray headerState;
  qint64 lastEmitted = 0;
  QTimer* filterTimer = nullptr;
  QTimer* layoutTimer = nullptr;
  QTimer* fetchTimer = nullptr;
  QAction* refreshAct = nullptr;
  QAction* excelAct = nullptr;
  QAction* htmlAct = nullptr;
  QAction* printAct = nullptr;
  QAction* helpAct = nullptr;
  QLabel* emptyLabel = nullptr;
  // folder key -> child keys, from the last load of the tree
  QHash<qint64, QList<qint64>> children;
};

ListForm::ListForm(Session& session, ListSpec def, QWidget* parent)
    : QWidget(parent), session_(session), spec_(std::move(def)), d_(std::make_unique<Private>()) {
  setWindowTitle(spec_.title);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(2);

  toolBar_ = new QToolBar(this);
  toolBar_->setObjectName(QStringLiteral("listToolBar"));
  outer->addWidget(toolBar_);
  addAct_ = toolBar_->addAction(QStringLiteral("Добавить"), this, &ListForm::runAdd);
  addAct_->setObjectName(QStringLiteral("actAdd"));
  openAct_ = toolBar_->addAction(QStringLiteral("Открыть"), this, &ListForm::runOpen);
  openAct_->setObjectName(QStringLiteral("actOpen"));
  deleteAct_ = toolBar_->addAction(QStringLiteral("Удалить"), this, &ListForm::runDelete);
  deleteAct_->setObjectName(QStringLiteral("actDelete"));
  d_->refreshAct = toolBar_->addAction(QStringLiteral("Обновить"), this, &ListForm::reloadFolders);
  d_->refreshAct->setObjectName(QStringLiteral("actRefresh"));
  d_->excelAct = toolBar_->addAction(QStringLiteral("Excel"), this, [this] { ExportGridToExcel(grid_, this); });
  d_->excelAct->setObjectName(QStringLiteral("actExcel"));
  d_->htmlAct = toolBar_->addAction(QStringLiteral("HTML"), this, [this] { ExportGridToHtml(grid_, this); });
  d_->htmlAct->setObjectName(QStringLiteral("actHtml"));
  d_->printAct = toolBar_->addAction(QStringLiteral("Печать"), this,
                                     [this] { PrintGrid(grid_, spec_.title, this); });
  d_->printAct->setObjectName(QStringLiteral("actPrint"));
  d_->excelAct->setVisible(spec_.showExport);
  d_->htmlAct->setVisible(spec_.showExport);
  d_->printAct->setVisible(spec_.showPrint);
  d_->refreshAct->setVisible(spec_.showRefresh);
  if (!spec_.helpTopic.isEmpty()) {
    d_->helpAct = toolBar_->addAction(QStringLiteral("Справка"), this,
                                      [this] { openHelpTopic(spec_.helpTopic); });
    d_->helpAct->setObjectName(QStringLiteral("actHelp"));
  }

  d_->filterTimer = new QTimer(this);
  d_->filterTimer->setSingleShot(true);
  d_->filterTimer->setInterval(kFilterDelayMs);
  connect(d_->filterTimer, &QTimer::timeout, this, &ListForm::reload);

  if (!spec_.searchFields.isEmpty() || !spec_.periodField.isEmpty()) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(4, 0, 4, 0);
    if (!spec_.periodField.isEmpty()) {
      const QDate today = session_.now().date();
      d_->from = QDate(today.year(), today.month(), 1);
      d_->to = today;
      row->addWidget(new QLabel(QStringLiteral("В период с"), this));
      from_ = new QDateEdit(d_->from, this);
      from_->setObjectName(QStringLiteral("periodFrom"));
      row->addWidget(from_);
      row->addWidget(new QLabel(QStringLiteral("по"), this));
      to_ = new QDateEdit(d_->to, this);
      to_->setObjectName(QStringLiteral("periodTo"));
      row->addWidget(to_);
      for (QDateEdit* e : {from_, to_}) {
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        connect(e, &QDateEdit::dateChanged, this, [this] {
          d_->from = from_->date();
          d_->to = to_->date();
          d_->filterTimer->start();
        });
      }
    }
    if (!spec_.searchFields.isEmpty()) {
      row->addWidget(new QLabel(QStringLiteral("Поиск"), this));
      search_ = new QLineEdit(this);
      search_->setObjectName(QStringLiteral("searchBox"));
      search_->setClearButtonEnabled(true);
      row->addWidget(search_, 1);
      connect(search_, &QLineEdit::textEdited, this, [this](const QString& t) {
        d_->searchText = t;
        d_->filterTimer->start();
      });
    } else {
      row->addStretch(1);
    }
    outer->addLayout(row);
  }

  auto* gridBox = new QWidget(this);
  auto* gridLay = new QVBoxLayout(gridBox);
  gridLay->setContentsMargins(0, 0, 0, 0);
  gridLay->setSpacing(0);
  grid_ = new QTableView(gridBox);
  grid_->setObjectName(spec_.objectName);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setSelectionMode(spec_.multiSelect ? QAbstractItemView::ExtendedSelection
                                             : QAbstractItemView::SingleSelection);
  grid_->setAlternatingRowColors(true);
  grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 6);
  grid_->verticalHeader()->hide();
  grid_->horizontalHeader()->setSectionsMovable(true);
  grid_->horizontalHeader()->setHighlightSections(false);
  grid_->installEventFilter(this);
  fitColumnsOnFirstShow(grid_);
  if (!spec_.emptyText.isEmpty()) {
    // Over the viewport, letting clicks through to the grid.
    auto* over = new QVBoxLayout(grid_->viewport());
    d_->emptyLabel = new QLabel(spec_.emptyText, grid_->viewport());
    d_->emptyLabel->setObjectName(QStringLiteral("emptyText"));
    d_->emptyLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    d_->emptyLabel->setEnabled(false);
    over->addWidget(d_->emptyLabel, 0, Qt::AlignCenter);
  }

  d_->model = new ListModel;
  d_->model->setParent(this);
  d_->model->onSort = [this](int column, Qt::SortOrder order) {
    if (column == d_->sortColumn && order == d_->sortOrder) return;
    d_->sortColumn = column;
    d_->sortOrder = order;
    if (d_->loadedOnce && !d_->restoring) QTimer::singleShot(0, this, &ListForm::reload);
  };
  grid_->setModel(d_->model);
  // No order of our own until the user clicks a header or the saved layout has one.
  grid_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);

  if (spec_.filterRow) {
    d_->filterBar = new QWidget(gridBox);
    d_->filterBar->setObjectName(QStringLiteral("filterRow"));
    for (const ListColumn& c : spec_.columns) {
      if (c.kind == Kind::Masked) continue;
      auto* e = new QLineEdit(d_->filterBar);
      e->setObjectName(QStringLiteral("filter_") + c.field);
      e->setPlaceholderText(QStringLiteral("фильтр"));
      e->setClearButtonEnabled(true);
      const QString field = c.field;
      connect(e, &QLineEdit::textEdited, this, [this, field](const QString& t) {
        d_->filters[field] = t;
        d_->filterTimer->start();
      });
      d_->filterEdits.insert(field, e);
    }
    d_->filterBar->setFixedHeight(QLineEdit().sizeHint().height());
    gridLay->addWidget(d_->filterBar);
    QHeaderView* h = grid_->horizontalHeader();
    auto place = [this] { QTimer::singleShot(0, this, [this] { placeFilterEditors(); }); };
    connect(h, &QHeaderView::sectionResized, this, place);
    connect(h, &QHeaderView::sectionMoved, this, place);
    connect(h, &QHeaderView::geometriesChanged, this, place);
    connect(h, &QHeaderView::sectionCountChanged, this, place);
    connect(grid_->horizontalScrollBar(), &QScrollBar::valueChanged, this, place);
  }
  gridLay->addWidget(grid_, 1);

  if (spec_.folders) {
    auto* split = new QSplitter(Qt::Horizontal, this);
    tree_ = new QTreeView(split);
    tree_->setObjectName(spec_.folders->objectName);
    tree_->setHeaderHidden(true);
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    d_->treeModel = new QStandardItemModel(this);
    tree_->setModel(d_->treeModel);
    connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& idx) {
              if (!idx.isValid()) return;
              const qint64 key = idx.data(Qt::UserRole).toLongLong();
              if (key == d_->folder) return;
              d_->folder = key;
              reload();
            });
    split->addWidget(tree_);
    split->addWidget(gridBox);
    split->setStretchFactor(1, 1);
    outer->addWidget(split, 1);
  } else {
    outer->addWidget(gridBox, 1);
  }

  connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
    const qint64 k = currentKey();
    updateCommands();
    if (k != d_->lastEmitted) {
      d_->lastEmitted = k;
      emit currentChanged(k);
    }
  });
  connect(grid_, &QTableView::doubleClicked, this, [this](const QModelIndex& idx) {
    if (idx.isValid()) activateCurrent();
  });

  d_->layoutTimer = new QTimer(this);
  d_->layoutTimer->setSingleShot(true);
  d_->layoutTimer->setInterval(kLayoutSaveDelayMs);
  connect(d_->layoutTimer, &QTimer::timeout, this, [this] { saveLayout(); });

  // Rows are fetched in small steps after the first screen, so the read statement does not keep
  // the database file locked against other users while the list sits half-read.
  d_->fetchTimer = new QTimer(this);
  d_->fetchTimer->setInterval(0);
  connect(d_->fetchTimer, &QTimer::timeout, this, [this] {
    for (int i = 0; i < kFetchBatchesPerTick && d_->model->canFetchMore(); ++i) d_->model->fetchMore();
    if (!d_->model->canFetchMore()) d_->fetchTimer->stop();
  });

  updateCommands();
}

ListForm::~ListForm() = default;

void ListForm::hideEvent(QHideEvent* e) {
  // A column moved just before the window closed is still saved.
  if (d_->layoutTimer->isActive()) {
    d_->layoutTimer->stop();
    saveLayout();
  }
  QWidget::hideEvent(e);
}

void ListForm::placeFilterEditors() {
  if (!d_->filterBar) return;
  QHeaderView* h = grid_->horizontalHeader();
  const int offset = grid_->x() + grid_->viewport()->geometry().left();
  for (int i = 0; i < spec_.columns.size(); ++i) {
    QLineEdit* e = d_->filterEdits.value(spec_.columns[i].field);
    if (!e) continue;
    if (i >= h->count() || h->isSectionHidden(i)) {
      e->hide();
      continue;
    }
    const int x = h->sectionViewportPosition(i) + offset;
    e->setGeometry(x, 0, h->sectionSize(i), d_->filterBar->height());
    e->show();
  }
}

void ListForm::setCondition(const QString& sqlOverResultFields, const QVariantList& binds) {
  d_->condition = sqlOverResultFields;
  d_->conditionBinds = binds;
}

void ListForm::setPeriod(const QDate& from, const QDate& to) {
  d_->from = from;
  d_->to = to;
  if (from_) {
    QSignalBlocker b1(from_), b2(to_);
    from_->setDate(from);
    to_->setDate(to);
  }
  if (d_->loadedOnce) reload();
}

void ListForm::setSearchText(const QString& text) {
  d_->searchText = text;
  if (search_) search_->setText(text);
  if (d_->loadedOnce) reload();
}

void ListForm::setColumnFilter(const QString& field, const QString& text) {
  d_->filters[field] = text;
  if (QLineEdit* e = d_->filterEdits.value(field)) e->setText(text);
  if (d_->loadedOnce) reload();
}

void ListForm::setFolder(qint64 folderKey) {
  d_->folder = folderKey;
  if (tree_) {
    const QModelIndexList hit = d_->treeModel->match(d_->treeModel->index(0, 0), Qt::UserRole,
                                                     folderKey, 1,
                                                     Qt::MatchExactly | Qt::MatchRecursive);
    if (!hit.isEmpty()) {
      QSignalBlocker b(tree_->selectionModel());
      tree_->setCurrentIndex(hit.first());
    }
  }
  if (d_->loadedOnce) reload();
}

void ListForm::reloadFolders() {
  if (spec_.folders && d_->loadedOnce) {
    try {
      loadFolders();
    } catch (const db::DbError& e) {
      ShowInfo(QStringLiteral("Не удалось прочитать папки.\n") + e.fullText());
    }
  }
  reload();
}

void ListForm::loadFolders() {
  if (!spec_.folders || !d_->treeModel) return;
  const FolderTreeSpec& f = *spec_.folders;
  QSet<qint64> expanded;
  std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
    for (int r = 0; r < d_->treeModel->rowCount(parent); ++r) {
      const QModelIndex i = d_->treeModel->index(r, 0, parent);
      if (tree_->isExpanded(i)) expanded.insert(i.data(Qt::UserRole).toLongLong());
      walk(i);
    }
  };
  walk(QModelIndex());
  // Read first: a failed read leaves the tree as it was.
  QSqlQuery q = session_.database().exec(
      QStringLiteral("SELECT %1, %2, %3 FROM %4 ORDER BY %3 COLLATE RUSSIAN")
          .arg(qn(f.keyColumn), qn(f.parentColumn), qn(f.nameColumn), qn(f.table)));
  d_->children.clear();
  d_->treeModel->clear();
  auto* root = new QStandardItem(QStringLiteral("Все"));
  root->setData(qint64(0), Qt::UserRole);
  d_->treeModel->appendRow(root);
  QHash<qint64, QString> names;
  QHash<qint64, qint64> parentOf;
  QList<qint64> order;
  while (q.next()) {
    const qint64 key = q.value(0).toLongLong();
    if (key == 0 || names.contains(key)) continue;
    names.insert(key, q.value(2).toString());
    parentOf.insert(key, q.value(1).isNull() ? 0 : q.value(1).toLongLong());
    order << key;
  }
  for (qint64 key : order) {
    const qint64 p = parentOf.value(key);
    if (p != 0 && p != key && names.contains(p)) d_->children[p] << key;
  }
  QHash<qint64, QStandardItem*> items;
  QSet<qint64> visited;
  std::function<void(QStandardItem*, qint64)> add = [&](QStandardItem* parent, qint64 key) {
    if (visited.contains(key)) return;
    visited.insert(key);
    auto* it = new QStandardItem(names.value(key));
    it->setData(key, Qt::UserRole);
    parent->appendRow(it);
    items.insert(key, it);
    for (qint64 c : d_->children.value(key)) add(it, c);
  };
  for (qint64 key : order) {
    const qint64 p = parentOf.value(key);
    if (p == 0 || p == key || !names.contains(p)) add(root, key);
  }
  // Folders on a cycle of parents have no top: show them under the root rather than lose them.
  for (qint64 key : order)
    if (!visited.contains(key)) add(root, key);
  tree_->expand(root->index());
  for (auto it = items.begin(); it != items.end(); ++it)
    if (expanded.contains(it.key())) tree_->expand(it.value()->index());
  const QModelIndexList hit = d_->treeModel->match(d_->treeModel->index(0, 0), Qt::UserRole,
                                                   d_->folder, 1, Qt::MatchExactly | Qt::MatchRecursive);
  QSignalBlocker b(tree_->selectionModel());
  if (!hit.isEmpty()) {
    tree_->setCurrentIndex(hit.first());
  } else {
    d_->folder = 0;
    tree_->setCurrentIndex(root->index());
  }
}

QList<qint64> ListForm::folderSubtree(qint64 folderKey) const {
  return flattenLevels(walkTreeLevels({folderKey}, [this](const QList<qint64>& level) {
    QList<qint64> below;
    for (qint64 k : level) below << d_->children.value(k);
    return below;
  }));
}

void ListForm::buildQuery(QString& sql, QVariantList& binds) const {
  binds.clear();
  QStringList sel;
  QStringList fields;
  auto kindOf = [this](const QString& field) {
    for (const ListColumn& c : spec_.columns)
      if (c.field == field) return c.kind;
    return Kind::Text;
  };
  for (const ListColumn& c : spec_.columns) {
    if (c.kind == Kind::Masked)
      sel << QStringLiteral("'******' AS ") + qn(c.field);
    else
      sel << qf(c.field) + QStringLiteral(" AS ") + qn(c.field);
    fields << c.field;
  }
  QStringList extra;
  if (!spec_.keyColumn.isEmpty()) extra << spec_.keyColumn;
  extra << spec_.hiddenFields;
  for (const QString& f : extra) {
    if (fields.contains(f)) continue;
    sel << qf(f) + QStringLiteral(" AS ") + qn(f);
    fields << f;
  }

  QStringList conds;
  if (!d_->condition.isEmpty()) {
    conds << QLatin1Char('(') + d_->condition + QLatin1Char(')');
    binds << d_->conditionBinds;
  }
  if (!d_->searchText.isEmpty() && !spec_.searchFields.isEmpty()) {
    QStringList any;
    for (const QString& f : spec_.searchFields) {
      if (kindOf(f) == Kind::Masked) continue;
      any << containsCond(f, kindOf(f));
      binds << needle(d_->searchText, kindOf(f));
    }
    if (!any.isEmpty()) conds << QLatin1Char('(') + any.join(QStringLiteral(" OR ")) + QLatin1Char(')');
  }
  for (const ListColumn& c : spec_.columns) {
    // A leading "%" before more text, the habit of part-text filters, asks for what every
    // filter does anyway; a "%" alone is still looked for as itself.
    QString t = d_->filters.value(c.field);
    if (t.size() > 1 && t.startsWith(QLatin1Char('%'))) t.remove(0, 1);
    if (t.isEmpty() || c.kind == Kind::Masked) continue;
    conds << containsCond(c.field, c.kind);
    binds << needle(t, c.kind);
  }
  if (!spec_.periodField.isEmpty() && d_->from.isValid() && d_->to.isValid()) {
    conds << QStringLiteral("%1 >= ? AND %1 < ?").arg(qf(spec_.periodField));
    // Day bounds hold for date-only and date-time text alike: "2026-03-01" sorts before every
    // time of that day, so a date-only value on the first day is not lost.
    binds << toDbDate(d_->from) << toDbDate(d_->to.addDays(1));
  }
  if (spec_.folders && d_->folder != 0) {
    const QList<qint64> keys = folderSubtree(d_->folder);
    QStringList marks;
    for (qint64 k : keys) {
      marks << QStringLiteral("?");
      binds << k;
    }
    conds << QStringLiteral("%1 IN (%2)").arg(qf(spec_.folders->memberColumn), marks.join(QLatin1Char(',')));
  }

  // Text is ordered as Russian readers expect, not by code points.
  auto orderTerm = [&](const QString& field, bool desc) {
    return qf(field) + (kindOf(field) == Kind::Text ? QStringLiteral(" COLLATE RUSSIAN") : QString()) +
           (desc ? QStringLiteral(" DESC") : QString());
  };
  QStringList order;
  if (d_->sortColumn >= 0 && d_->sortColumn < spec_.columns.size() &&
      spec_.columns[d_->sortColumn].kind != Kind::Masked)
    order << orderTerm(spec_.columns[d_->sortColumn].field, d_->sortOrder == Qt::DescendingOrder);
  for (const QString& part : spec_.orderBy.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const QStringList w = part.simplified().split(QLatin1Char(' '));
    if (w.isEmpty() || w[0].isEmpty()) continue;
    order << orderTerm(w[0], w.size() > 1 && w[1].compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0);
  }

  QString inner = spec_.selectSql.trimmed();
  while (inner.endsWith(QLatin1Char(';'))) inner.chop(1);
  sql = QStringLiteral("SELECT ") + sel.join(QStringLiteral(", ")) + QStringLiteral(" FROM (") + inner +
        QStringLiteral(") AS q");
  if (!conds.isEmpty()) sql += QStringLiteral(" WHERE ") + conds.join(QStringLiteral(" AND "));
  if (!order.isEmpty()) sql += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
  binds = spec_.selectBinds + binds;
}

void ListForm::reload() {
  d_->filterTimer->stop();
  d_->fetchTimer->stop();
  const qint64 keep = currentKey();
  QHeaderView* h = grid_->horizontalHeader();
  if (d_->expected > 0 && h->count() == d_->expected) d_->headerState = h->saveState();

  QString sql;
  QVariantList binds;
  bool ok = true;
  QString error;
  try {
    if (spec_.folders && !d_->loadedOnce) loadFolders();
    buildQuery(sql, binds);
    lastSql_ = sql;
    lastBinds_ = binds;
    QSqlQuery q(session_.database().connection());
    if (!q.prepare(sql)) {
      ok = false;
      error = q.lastError().text();
    } else {
      for (const QVariant& v : binds) q.addBindValue(v);
      if (!q.exec()) {
        ok = false;
        error = q.lastError().text();
      } else {
        d_->model->columns = spec_.columns;
        QStringList fields;
        const QSqlRecord rec = q.record();
        for (int i = 0; i < rec.count(); ++i) fields << rec.fieldName(i);
        d_->model->fields = fields;
        d_->keyIndex = fields.indexOf(spec_.keyColumn);
        d_->restoring = true;
        d_->model->setQuery(std::move(q));
        d_->restoring = false;
      }
    }
  } catch (const db::DbError& e) {
    ok = false;
    error = e.fullText();
  }
  d_->loadedOnce = true;

  if (!ok) {
    d_->restoring = true;
    d_->model->clear();
    d_->restoring = false;
    d_->keyIndex = -1;
    ShowInfo(QStringLiteral("Не удалось прочитать список.\n") + error);
  } else {
    const int n = d_->model->columnCount();
    if (!d_->designApplied) {
      d_->expected = n;
      d_->designApplied = true;
      for (int i = 0; i < n; ++i) {
        const bool shown = i < spec_.columns.size() && spec_.columns[i].visible;
        grid_->setColumnHidden(i, !shown);
        if (i < spec_.columns.size() && spec_.columns[i].width > 0)
          h->resizeSection(i, spec_.columns[i].width);
        else if (shown)
          grid_->resizeColumnToContents(i);
      }
    } else if (h->count() == d_->expected && !d_->headerState.isEmpty() && h->saveState() != d_->headerState) {
      d_->restoring = true;
      h->restoreState(d_->headerState);
      d_->restoring = false;
    }
    if (d_->model->canFetchMore()) d_->fetchTimer->start();
  }

  if (!(keep != 0 && selectKey(keep)) && d_->model->rowCount() > 0) {
    int col = 0;
    while (col < d_->model->columnCount() && grid_->isColumnHidden(col)) ++col;
    grid_->setCurrentIndex(d_->model->index(0, col));
  }
  placeFilterEditors();
  if (d_->emptyLabel) d_->emptyLabel->setVisible(d_->model->rowCount() == 0);
  updateCommands();
  const qint64 k = currentKey();
  if (k != d_->lastEmitted) {
    d_->lastEmitted = k;
    emit currentChanged(k);
  }
  emit reloaded();
}

qint64 ListForm::currentKey() const {
  const QModelIndex idx = grid_->currentIndex();
  if (!idx.isValid() || d_->keyIndex < 0) return 0;
  return d_->model->QSqlQueryModel::data(d_->model->index(idx.row(), d_->keyIndex), Qt::EditRole).toLongLong();
}

QList<qint64> ListForm::selectedKeys() const {
  QList<qint64> keys;
  if (d_->keyIndex < 0) return keys;
  QList<int> rows;
  for (const QModelIndex& i : grid_->selectionModel()->selectedRows()) rows << i.row();
  std::sort(rows.begin(), rows.end());
  for (int r : rows) {
    const qint64 k = d_->model->QSqlQueryModel::data(d_->model->index(r, d_->keyIndex), Qt::EditRole).toLongLong();
    if (k != 0) keys << k;
  }
  if (keys.isEmpty() && currentKey() != 0) keys << currentKey();
  return keys;
}

QVariant ListForm::currentValue(const QString& field) const {
  const QModelIndex idx = grid_->currentIndex();
  if (!idx.isValid()) return {};
  return value(idx.row(), field);
}

QVariant ListForm::value(int row, const QString& field) const {
  const int c = d_->model->fields.indexOf(field);
  if (c < 0 || row < 0 || row >= d_->model->rowCount()) return {};
  if (c < spec_.columns.size() && spec_.columns[c].kind == Kind::Masked) return kMaskText;
  return d_->model->QSqlQueryModel::data(d_->model->index(row, c), Qt::EditRole);
}

bool ListForm::selectKey(qint64 key) {
  if (d_->keyIndex < 0) return false;
  int col = 0;
  while (col < d_->model->columnCount() && grid_->isColumnHidden(col)) ++col;
  for (int r = 0;; ++r) {
    if (r >= d_->model->rowCount()) {
      if (!d_->model->canFetchMore()) return false;
      d_->model->fetchMore();
      if (r >= d_->model->rowCount()) return false;
    }
    if (d_->model->QSqlQueryModel::data(d_->model->index(r, d_->keyIndex), Qt::EditRole).toLongLong() == key) {
      const QModelIndex idx = d_->model->index(r, col);
      grid_->setCurrentIndex(idx);
      grid_->scrollTo(idx);
      return true;
    }
  }
}

int ListForm::rowCount() const { return d_->model->rowCount(); }

void ListForm::updateCommands() {
  const bool admin = session_.isAdmin();
  const bool mayUse = !spec_.adminOnly || admin;
  const bool mayEdit = mayUse && (spec_.editBan.isEmpty() || !session_.rights.banned(spec_.editBan));
  const bool hasRow = currentKey() != 0;
  addAct_->setVisible(spec_.showAdd && bool(onAdd));
  openAct_->setVisible(spec_.showOpen && bool(onOpen));
  deleteAct_->setVisible(spec_.showDelete && bool(onDelete));
  addAct_->setEnabled(mayEdit);
  openAct_->setEnabled((spec_.openEdits ? mayEdit : mayUse) && hasRow);
  deleteAct_->setEnabled(mayEdit && hasRow);
}

bool ListForm::mayRun(QAction* act) {
  updateCommands();
  if (!act->isVisible()) return false;
  if (!act->isEnabled()) {
    // Reached only when a window calls the command directly; the button is disabled.
    if (act == openAct_ ? currentKey() != 0 : (act == addAct_ || currentKey() != 0))
      ShowInfo(kNoRightMessage);
    return false;
  }
  return true;
}

namespace {

// A command's own work; a refusal or a database error is shown, never thrown on.
void runShowingErrors(const std::function<void()>& work) {
  try {
    work();
  } catch (const RightError& e) {
    ShowInfo(e.message());
  } catch (const db::DbError& e) {
    ShowInfo(e.fullText());
  }
}

}  // namespace

void ListForm::runAdd() {
  if (!mayRun(addAct_)) return;
  runShowingErrors(onAdd);
  reload();
}

void ListForm::runOpen() {
  if (!mayRun(openAct_)) return;
  const qint64 key = currentKey();
  runShowingErrors([&] { onOpen(key); });
  reload();
}

void ListForm::runDelete() {
  if (!mayRun(deleteAct_)) return;
  const qint64 key = currentKey();
  if (AskYesNo(deleteQuestion) != kYes) return;
  runShowingErrors([&] { onDelete(key); });
  reload();
}

void ListForm::activateCurrent() {
  const qint64 key = currentKey();
  if (key == 0 && !grid_->currentIndex().isValid()) return;
  emit rowActivated(key);
  updateCommands();
  if (openAct_->isVisible() && openAct_->isEnabled()) runOpen();
}

void ListForm::saveLayout() {
  if (spec_.layoutName.isEmpty()) return;
  try {
    SaveGridLayout(session_, spec_.layoutName, grid_);
  } catch (const std::exception& e) {
    if (!d_->layoutErrorShown) {
      d_->layoutErrorShown = true;
      const auto* dbe = dynamic_cast<const db::DbError*>(&e);
      ShowInfo(QStringLiteral("Не удалось сохранить вид списка.\n") +
               (dbe ? dbe->fullText() : QString::fromUtf8(e.what())));
    }
  }
}

void ListForm::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (!d_->loadedOnce) reload();
  updateCommands();
  if (!d_->layoutLoaded) {
    d_->layoutLoaded = true;
    if (!spec_.layoutName.isEmpty() && d_->designApplied) {
      try {
        d_->restoring = true;
        LoadGridLayout(session_, spec_.layoutName, grid_);
        d_->restoring = false;
      } catch (const db::DbError& err) {
        d_->restoring = false;
        ShowInfo(QStringLiteral("Не удалось прочитать вид списка.\n") + err.fullText());
      }
      QHeaderView* h = grid_->horizontalHeader();
      // The user's changes are kept, not the first show's fitting to the texts.
      auto later = [this, h] {
        if (!d_->restoring && !columnsBeingFitted(h)) d_->layoutTimer->start();
      };
      connect(h, &QHeaderView::sectionResized, this, later);
      connect(h, &QHeaderView::sectionMoved, this, later);
      connect(h, &QHeaderView::sortIndicatorChanged, this, later);
    }
    grid_->setSortingEnabled(true);
    placeFilterEditors();
  }
}

bool ListForm::eventFilter(QObject* watched, QEvent* e) {
  // Rows as high as the font asks, also after the user picked another size.
  if (watched == grid_ && e->type() == QEvent::FontChange)
    grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 6);
  if (watched == grid_ && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
      activateCurrent();
      return true;
    }
  }
  return QWidget::eventFilter(watched, e);
}

}  // namespace kv::ui
