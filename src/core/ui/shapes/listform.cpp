#include "core/ui/shapes/listform.h"

#include <QMenu>

#include <QToolButton>

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QDrag>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSplitter>
#include <QSqlError>
#include <QSqlQuery>
#include <QAbstractTableModel>
#include <algorithm>
#include <QSqlRecord>
#include <QTableView>
#include <QTimer>
#include "core/literals.h"
#include "core/ui/shapes/actionbar.h"
#include <QTreeView>
#include <QVBoxLayout>

#include "core/db/database.h"
#include "core/db/rowcursor.h"
#include "core/dialogs.h"
#include "core/rights.h"
#include "core/services.h"
#include "core/session.h"
#include "core/db/readworker.h"
#include "core/shapes/compactrows.h"
#include "core/shapes/listquery.h"
#include "core/shapes/listread.h"
#include "core/shell/docking.h"
#include "core/ui/files/fileexportwindow.h"
#include "core/ui/shapes/folderpane.h"
#include "core/ui/shapes/gridexport.h"
#include "core/ui/shapes/gridfilterrow.h"
#include "core/ui/shapes/gridlayout.h"
#include "core/ui/shapes/searchpanel.h"
#include "core/util/dates.h"
#include "core/util/money.h"

namespace kv::ui {

namespace {

// The footer's sums are read here, apart from the program's other background work.
using Kind = ListColumn::Kind;

const QString kMaskText = QStringLiteral("******");

// A host page with a help button of its own (shell::kHostShowsHelp), the list's parent or above.
bool hostShowsHelp(const QWidget* parent) {
  for (const QWidget* w = parent; w; w = w->parentWidget())
    if (w->property(shell::kHostShowsHelp).toBool()) return true;
  return false;
}
constexpr int kFilterDelayMs = 250;
constexpr int kLayoutSaveDelayMs = 500;
// Rows that come after the first are handed to the grid this often, so a long read costs a few
// repaints a second and not one per chunk.
constexpr int kDrainMs = 250;
constexpr int kFitRows = 40;

bool truthy(const QVariant& v) {
  if (v.isNull()) return false;
  const QString s = v.toString().trimmed().toLower();
  if (s.isEmpty() || s == QLatin1String("0") || s == QLatin1String("false")) return false;
  return true;
}

// The rows of the list's read, kept compactly with each row's key, and the shown forms of the
// column kinds. Rows come in chunks from the read worker (shapes::ListRead); the model only
// takes them over and announces them.
class ListModel : public QAbstractTableModel {
 public:
  using Chunks = std::vector<shapes::ListRead::Chunk>;
  QList<ListColumn> columns;            // model columns that are described columns, by index
  QStringList fields;                   // every model column's field
  std::function<void(int, Qt::SortOrder)> onSort;

  // Reads the late fields of some keys: a row each, the key first, then the late fields in
  // their declared order.
  // `bulk`: many keys (every row's), else a screen's.
  std::function<shapes::CompactRows(const QList<qint64>&, bool bulk)> readLate;
  std::function<void()> lateWanted;  // keys wait for their late fields (readLate soon)

  // The model columns of the late fields read apart (empty: they come with the rows).
  void setLateFields(const QStringList& late) {
    lateCols_.clear();
    for (int c = 0; c < fields.size(); ++c)
      if (const int at = int(late.indexOf(fields[c])); at >= 0) lateCols_.insert(c, at);
  }
  // Reads the late fields of the rows waiting for them and tells the grid.
  void readWaitingLate() {
    if (waiting_.isEmpty() || !readLate) return;
    const QHash<qint64, int> waiting = std::exchange(waiting_, {});
    keepLate(waiting.keys());
    if (lateCols_.isEmpty()) return;
    int lo = INT_MAX, hi = -1, first = INT_MAX, last = -1;
    for (int row : waiting) {
      lo = std::min(lo, row);
      hi = std::max(hi, row);
    }
    for (auto it = lateCols_.cbegin(); it != lateCols_.cend(); ++it) {
      first = std::min(first, it.key());
      last = std::max(last, it.key());
    }
    hi = std::min(hi, rowCount() - 1);
    if (lo <= hi) emit dataChanged(index(lo, first), index(hi, last));
  }
  // The late fields of the first `n` rows, at once.
  void readFirstLate(int n) {
    if (lateCols_.isEmpty() || !readLate) return;
    QList<qint64> first;
    for (int r = 0; r < std::min(n, rowCount()); ++r)
      if (!lateAt_.contains(key(r))) first << key(r);
    if (!first.isEmpty()) keepLate(first);
  }
  // The late fields of every row (what an export or a print needs), a few hundred keys a
  // statement.
  void readAllLate() {
    if (lateCols_.isEmpty() || !readLate) return;
    QList<qint64> missing;
    for (qint64 k : keys_)
      if (!lateAt_.contains(k)) missing << k;
    for (qsizetype at = 0; at < missing.size(); at += 500) keepLate(missing.mid(at, 500), true);
    waiting_.clear();
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
  }

  // The first rows of a read in place of whatever was shown.
  void setRows(const QStringList& names, Chunks&& chunks) {
    beginResetModel();
    rows_.clear();
    keys_.clear();
    late_.clear();
    lateAt_.clear();
    waiting_.clear();
    lateCols_.clear();
    fields = names;
    width_ = int(names.size());
    for (auto& c : chunks) takeChunk(c);
    endResetModel();
  }
  // Rows that came later, after those shown.
  void addRows(Chunks&& chunks) {
    qsizetype n = 0;
    for (const auto& c : chunks) n += c.rows.size();
    if (n == 0) return;
    beginInsertRows({}, rowCount(), rowCount() + int(n) - 1);
    for (auto& c : chunks) takeChunk(c);
    endInsertRows();
  }
  // The read is over: the store gives back what it held in reserve.
  void finish() { rows_.shrink(); }

  void clear() {
    beginResetModel();
    rows_.clear();
    keys_.clear();
    late_.clear();
    lateAt_.clear();
    waiting_.clear();
    lateCols_.clear();
    width_ = 0;
    fields.clear();
    endResetModel();
  }

  // The value as stored, whatever the column's kind. A late field not read yet is read now when
  // `wait`, else asked for (the grid is told when it is there) and null meanwhile.
  QVariant raw(int row, int column, bool wait = false) const {
    const auto late = lateCols_.constFind(column);
    if (late == lateCols_.cend()) return rows_.value(row, column);
    const qint64 k = key(row);
    auto have = lateAt_.constFind(k);
    if (have == lateAt_.cend()) {
      if (!wait) {
        if (waiting_.isEmpty() && lateWanted) lateWanted();
        waiting_.insert(k, row);
        return {};
      }
      keepLate({k});
      have = lateAt_.constFind(k);
    }
    // A key the read did not give (gone since) has none.
    return *have < 0 ? QVariant() : late_.value(*have, 1 + late.value());
  }
  qint64 key(int row) const { return row >= 0 && row < int(keys_.size()) ? keys_[size_t(row)] : 0; }
  // The first row of the key at or after `from`, -1 when there is none.
  int rowOf(qint64 key, int from = 0) const {
    for (size_t r = size_t(std::max(from, 0)); r < keys_.size(); ++r)
      if (keys_[r] == key) return int(r);
    return -1;
  }
  const std::vector<qint64>& keys() const { return keys_; }
  qint64 bytesHeld() const { return rows_.bytesHeld(); }

  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : rows_.size(); }
  int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : width_; }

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
    if (role == Qt::EditRole) return raw(idx.row(), c);
    if (role != Qt::DisplayRole) return {};
    if (kind == Kind::Masked) return kMaskText;
    const QVariant v = raw(idx.row(), c);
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
        return truthy(v) ? u"Да"_s : QString();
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
    return QAbstractTableModel::headerData(section, o, role);
  }

  void sort(int column, Qt::SortOrder order) override {
    if (onSort) onSort(column, order);
  }

 private:
  void takeChunk(shapes::ListRead::Chunk& c) {
    rows_.take(c.rows);
    keys_.insert(keys_.end(), c.keys.begin(), c.keys.end());
  }

  shapes::CompactRows rows_;
  std::vector<qint64> keys_;
  int width_ = 0;
  // Reads and keeps the late fields of `keys`.
  void keepLate(const QList<qint64>& keys, bool bulk = false) const {
    shapes::CompactRows got = readLate ? readLate(keys, bulk) : shapes::CompactRows();
    const int base = late_.size();
    for (qint64 k : keys) lateAt_.insert(k, -1);
    for (int r = 0; r < got.size(); ++r) lateAt_.insert(got.value(r, 0).toLongLong(), base + r);
    late_.take(got);
  }

  QHash<int, int> lateCols_;  // model column -> index among the late fields
  // Each key's late fields once read: its row in late_ (-1: none).
  mutable shapes::CompactRows late_;
  mutable QHash<qint64, int> lateAt_;
  mutable QHash<qint64, int> waiting_;  // key -> its row, asked for by the grid
};

// The statement executed, read forward only: the driver keeps no copy of the rows, the model
// keeps them compactly. A failure's Russian message from its code (damage included), the
// engine's text behind it.
QSqlQuery executedForward(const db::Database& db, const QString& sql, const QVariantList& binds) {
  QSqlQuery q(db.connection());
  q.setForwardOnly(true);
  auto failed = [&] {
    db.check(q);
    return db::DbError(u"Ошибка базы данных."_s, q.lastError().text());
  };
  if (!q.prepare(sql)) throw failed();
  for (const QVariant& v : binds) q.addBindValue(v);
  if (!q.exec()) throw failed();
  return q;
}

}  // namespace

struct ListForm::Private {
  ListModel* model = nullptr;
  // The late fields of the last reload are read apart, by this statement narrowed to the keys.
  bool lateApart = false;
  shapes::ListDeclaration late;
  GridFilterRow* filterBar = nullptr;
  QHash<QString, QLineEdit*> filterEdits;  // field -> editor
  shapes::ListQueryState state;
  bool folderActive = true;  // the chosen folder restricts the rows ("Сброс" may lift it)
  int keyIndex = -1;
  int expected = 0;  // model columns of a successful load
  bool designApplied = false;
  bool layoutLoaded = false;
  bool paneFitted = false;
  bool layoutErrorShown = false;
  bool loadedOnce = false;
  bool restoring = false;  // a reload is re-applying the header state
  QByteArray headerState;
  qint64 lastEmitted = 0;
  QTimer* filterTimer = nullptr;
  QTimer* layoutTimer = nullptr;
  QTimer* drainTimer = nullptr;  // hands the rows that came to the grid, a few times a second
  QAction* excelAct = nullptr;
  QAction* htmlAct = nullptr;
  QAction* printAct = nullptr;
  QAction* helpAct = nullptr;
  QAction* fileExportAct = nullptr;
  TDogExportFolder* exportWindow = nullptr;
  QList<QAction*> shared;   // the shared commands, as the tool bar shows them
  QList<QAction*> writing;  // the window's own commands that write
  QLabel* emptyLabel = nullptr;
  QVBoxLayout* panelsAbove = nullptr;  // a window's own controls above the search panel
  QVBoxLayout* panelsBelow = nullptr;  // and below it
  QPoint dragStart;
  bool dragArmed = false;
  shapes::ListQueryState loadedState;  // the conditions of the last reload
  int aggregateRequest = 0;            // the newest request of readAggregates
  std::shared_ptr<std::atomic_bool> aggregateStop = std::make_shared<std::atomic_bool>(false);
  // The read under way or last done, and where the grid is with it.
  std::shared_ptr<shapes::ListRead> read;
  bool firstShown = false;  // the read's first rows (or its end) are in the grid
  bool readDone = true;     // every row of the read is in the grid
  QElapsedTimer lastDrain;
  // The row to make current once it arrives: the current row of the last reload, or one asked
  // for by selectKey; the user choosing a row of the new read drops it.
  qint64 wantKey = 0;
  bool placing = false;  // the form itself moves the current row
  bool countsDue = false;  // the folder counts are read after the next first rows
  bool wholeStatement = false;  // setQuery asked for the statement whole, not in key pages
  // The user's stored layout, read before the first reload so its sort orders that read.
  std::optional<QByteArray> layoutBytes;
};

int ListForm::firstRowsWaitMs_ = 25;

void ListForm::setFirstRowsWait(int ms) { firstRowsWaitMs_ = ms; }

ListForm::ListForm(Session& session, ListDeclaration def, QWidget* parent)
    : QWidget(parent), session_(session), decl_(std::move(def)), d_(std::make_unique<Private>()) {
  setWindowTitle(decl_.title);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(2);
  // With folders the pane is on the left and everything else on the right of a splitter.
  QWidget* right = this;
  QVBoxLayout* lay = outer;
  if (decl_.folders) {
    split_ = new QSplitter(Qt::Horizontal, this);
    split_->setObjectName(QStringLiteral("folderSplitter"));
    pane_ = new FolderPane(session_, *decl_.folders, split_);
    right = new QWidget(split_);
    lay = new QVBoxLayout(right);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(2);
    split_->addWidget(pane_);
    split_->addWidget(right);
    split_->setStretchFactor(1, 1);
    const bool collapsed = !decl_.folders->collapseFlag.isEmpty() &&
                           session_.folderCollapse.value(decl_.folders->collapseFlag);
    split_->setSizes(collapsed ? QList<int>{0, 1000} : QList<int>{220, 800});
    outer->addWidget(split_, 1);
    if (!decl_.folders->texts.pathPrefix.isEmpty()) {
      folderLabel_ = new QLabel(right);
      folderLabel_->setObjectName(QStringLiteral("folderLabel"));
      lay->addWidget(folderLabel_);
    }
  }

  toolBar_ = new ActionBar(right);
  toolBar_->setObjectName(QStringLiteral("listToolBar"));
  lay->addWidget(toolBar_);
  addAct_ = toolBar_->addAction(u"Добавить"_s, this, &ListForm::runAdd);
  addAct_->setObjectName(QStringLiteral("actAdd"));
  openAct_ = toolBar_->addAction(u"Открыть"_s, this, &ListForm::runOpen);
  openAct_->setObjectName(QStringLiteral("actOpen"));
  deleteAct_ = toolBar_->addAction(u"Удалить"_s, this, &ListForm::runDelete);
  deleteAct_->setObjectName(QStringLiteral("actDelete"));
  if (decl_.search) {
    searchAct_ = toolBar_->addAction(u"Поиск"_s, this, [this](bool on) { setSearchVisible(on); });
    searchAct_->setObjectName(QStringLiteral("actSearch"));
    searchAct_->setCheckable(true);
  }
  refreshAct_ = toolBar_->addAction(u"Обновить"_s, this, &ListForm::refresh);
  refreshAct_->setObjectName(QStringLiteral("actRefresh"));
  auto printAction = [this] {
    d_->printAct = toolBar_->addAction(u"Печать"_s, this, [this] {
      if (decl_.printKind) {
        if (const qint64 key = currentKey()) printObject(session_, {decl_.printKind, key, 0, {}}, this);
        return;
      }
      readToEnd();
      PrintGrid(grid_, decl_.title, this);
    });
    d_->printAct->setObjectName(QStringLiteral("actPrint"));
  };
  if (decl_.printFirst) printAction();
  d_->excelAct = toolBar_->addAction(QStringLiteral("Excel"), this, [this] {
    readToEnd();
    ExportGridToExcel(grid_, this, decl_.title);
  });
  d_->excelAct->setObjectName(QStringLiteral("actExcel"));
  d_->htmlAct = toolBar_->addAction(QStringLiteral("HTML"), this, [this] {
    readToEnd();
    ExportGridToHtml(grid_, this, decl_.title);
  });
  d_->htmlAct->setObjectName(QStringLiteral("actHtml"));
  if (!decl_.printFirst) printAction();
  d_->excelAct->setVisible(decl_.showExport);
  d_->htmlAct->setVisible(decl_.showExport && decl_.showHtml);
  d_->printAct->setVisible(decl_.showPrint);
  refreshAct_->setVisible(decl_.showRefresh);
  if (!decl_.helpTopic.isEmpty() && !hostShowsHelp(parent)) {
    d_->helpAct = toolBar_->addAction(u"Справка"_s, this,
                                      [this] { openHelpTopic(decl_.helpTopic); });
    d_->helpAct->setObjectName(QStringLiteral("actHelp"));
  }
  d_->shared = toolBar_->actions();
  if (decl_.fileExport) {
    d_->fileExportAct =
        addFileExportCommand(this, decl_.fileExport->currentItem, [this](int scope) { runFileExport(scope); });
    d_->shared << d_->fileExportAct;
  }
  if (!decl_.commands.isEmpty()) arrangeCommands();

  d_->filterTimer = new QTimer(this);
  d_->filterTimer->setSingleShot(true);
  d_->filterTimer->setInterval(kFilterDelayMs);
  connect(d_->filterTimer, &QTimer::timeout, this, &ListForm::reload);

  if (!decl_.searchFields.isEmpty() || !decl_.periodField.isEmpty()) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(4, 0, 4, 0);
    if (!decl_.periodField.isEmpty()) {
      const QDate today = session_.now().date();
      d_->state.from = QDate(today.year(), today.month(), 1);
      d_->state.to = today;
      row->addWidget(new QLabel(u"В период с"_s, right));
      from_ = new QDateEdit(d_->state.from, right);
      from_->setObjectName(QStringLiteral("periodFrom"));
      row->addWidget(from_);
      row->addWidget(new QLabel(u"по"_s, right));
      to_ = new QDateEdit(d_->state.to, right);
      to_->setObjectName(QStringLiteral("periodTo"));
      row->addWidget(to_);
      for (QDateEdit* e : {from_, to_}) {
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        connect(e, &QDateEdit::dateChanged, this, [this] {
          d_->state.from = from_->date();
          d_->state.to = to_->date();
          d_->filterTimer->start();
        });
      }
    }
    if (!decl_.searchFields.isEmpty()) {
      row->addWidget(new QLabel(u"Поиск"_s, right));
      search_ = new QLineEdit(right);
      search_->setObjectName(QStringLiteral("searchBox"));
      search_->setClearButtonEnabled(true);
      row->addWidget(search_, 1);
      connect(search_, &QLineEdit::textEdited, this, [this](const QString& t) {
        d_->state.searchText = t;
        d_->filterTimer->start();
      });
    } else {
      row->addStretch(1);
    }
    lay->addLayout(row);
  }

  auto* gridBox = new QWidget(right);
  auto* gridLay = new QVBoxLayout(gridBox);
  gridLay->setContentsMargins(0, 0, 0, 0);
  gridLay->setSpacing(0);
  grid_ = new QTableView(gridBox);
  grid_->setObjectName(decl_.objectName);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setSelectionMode(decl_.multiSelect ? QAbstractItemView::ExtendedSelection
                                             : QAbstractItemView::SingleSelection);
  grid_->setAlternatingRowColors(true);
  grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 6);
  grid_->verticalHeader()->hide();
  grid_->horizontalHeader()->setSectionsMovable(true);
  // Columns fit the rows of a first screen, not every row read so far.
  grid_->horizontalHeader()->setResizeContentsPrecision(kFitRows);
  grid_->horizontalHeader()->setHighlightSections(false);
  grid_->installEventFilter(this);
  fitColumnsOnFirstShow(grid_);
  if (!decl_.emptyText.isEmpty()) {
    // Over the viewport, letting clicks through to the grid.
    auto* over = new QVBoxLayout(grid_->viewport());
    d_->emptyLabel = new QLabel(decl_.emptyText, grid_->viewport());
    d_->emptyLabel->setObjectName(QStringLiteral("emptyText"));
    d_->emptyLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    d_->emptyLabel->setEnabled(false);
    over->addWidget(d_->emptyLabel, 0, Qt::AlignCenter);
  }

  d_->model = new ListModel;
  // A screen's rows are read on the window's connection: a few look-ups, never behind a long
  // read of the worker (a sum over the whole list). Every row's, on the session's read worker,
  // whose connection has read the list's tables already, so their pages are not cached twice;
  // the window waits for it. A failed read leaves the late fields of those rows empty rather
  // than asking again at every paint.
  d_->model->readLate = [this](const QList<qint64>& keys, bool bulk) {
    const db::SqlPiece q = shapes::buildLateQuery(d_->late, keys);
    auto read = [q](const db::Database& db) {
      auto out = std::make_shared<shapes::CompactRows>();
      db::RowCursor r(db, q.sql, q.binds);
      const int width = r.columnCount();
      while (r.next()) out->append(r, width);
      return out;
    };
    try {
      if (!bulk) return std::move(*read(session_.database()));
      QFuture<std::shared_ptr<shapes::CompactRows>> got =
          session_.database().reader().run<std::shared_ptr<shapes::CompactRows>>(read);
      got.waitForFinished();
      if (got.isResultReadyAt(0)) return std::move(*got.result());
    } catch (...) {
    }
    return shapes::CompactRows();
  };
  // The rows painted ask for their late fields; they are read together once the paint is over.
  d_->model->lateWanted = [this] { QTimer::singleShot(0, this, [this] { d_->model->readWaitingLate(); }); };
  d_->model->setParent(this);
  d_->model->onSort = [this](int column, Qt::SortOrder order) {
    const bool desc = order == Qt::DescendingOrder;
    if (column == d_->state.sortColumn && desc == d_->state.sortDescending) return;
    d_->state.sortColumn = column;
    d_->state.sortDescending = desc;
    if (d_->loadedOnce && !d_->restoring) QTimer::singleShot(0, this, &ListForm::reload);
  };
  grid_->setModel(d_->model);
  // No order of our own until the user clicks a header or the saved layout has one.
  grid_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);

  if (decl_.filterRow) {
    d_->filterBar = new GridFilterRow(grid_, gridBox);
    for (int i = 0; i < decl_.columns.size(); ++i) {
      const ListColumn& c = decl_.columns[i];
      if (c.kind == Kind::Masked) continue;
      QLineEdit* e = d_->filterBar->addEditor(i, QStringLiteral("filter_") + c.field);
      const QString field = c.field;
      connect(e, &QLineEdit::textEdited, this, [this, field](const QString& t) {
        d_->state.filters[field] = t;
        d_->filterTimer->start();
      });
      d_->filterEdits.insert(field, e);
    }
    gridLay->addWidget(d_->filterBar);
  }
  gridLay->addWidget(grid_, 1);
  lay->addWidget(gridBox, 1);
  d_->panelsAbove = new QVBoxLayout;
  d_->panelsAbove->setContentsMargins(0, 0, 0, 0);
  lay->addLayout(d_->panelsAbove);
  if (decl_.search) {
    searchPanel_ = new SearchPanel(session_, *decl_.search, right);
    searchPanel_->hide();
    connect(searchPanel_, &SearchPanel::findRequested, this, &ListForm::runSearch);
    connect(searchPanel_, &SearchPanel::resetRequested, this, &ListForm::resetSearch);
    lay->addWidget(searchPanel_);
  }
  d_->panelsBelow = new QVBoxLayout;
  d_->panelsBelow->setContentsMargins(0, 0, 0, 0);
  lay->addLayout(d_->panelsBelow);
  if (!decl_.filterHint.isEmpty()) {
    auto* hint = new QLabel(decl_.filterHint, right);
    hint->setObjectName(QStringLiteral("filterHint"));
    hint->setWordWrap(true);
    d_->panelsAbove->addWidget(hint);
  }
  if (pane_) buildFolders(right);
  d_->countsDue = pane_ != nullptr;

  connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
    const qint64 k = currentKey();
    // The user's own choice: among the rows of the new read it is final; among those still shown
    // from before, it is the row to find in the new read.
    if (!d_->placing && !d_->restoring) d_->wantKey = d_->firstShown ? 0 : k;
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

  d_->drainTimer = new QTimer(this);
  d_->drainTimer->setSingleShot(true);
  connect(d_->drainTimer, &QTimer::timeout, this, [this] { takeRows(); });

  updateCommands();
}

ListForm::~ListForm() {
  // What the worker would still read for this list is of no more use.
  if (d_->read) d_->read->cancel();
  *d_->aggregateStop = true;
}

void ListForm::buildFolders(QWidget* right) {
  connect(pane_, &FolderPane::folderChosen, this, &ListForm::applyFolder);
  connect(pane_, &FolderPane::reapply, this, &ListForm::applyFolder);
  connect(pane_, &FolderPane::membersMoved, this, &ListForm::reload);
  connect(pane_, &FolderPane::treeRead, this, &ListForm::updateFolderLabel);
  moveAct_ = new QAction(u"Переместить в папку..."_s, right);
  moveAct_->setObjectName(QStringLiteral("actMoveToFolder"));
  connect(moveAct_, &QAction::triggered, this, &ListForm::moveSelectedToChosenFolder);
  // Rows dragged from the grid onto a folder of the pane.
  if (decl_.folders->editable) grid_->viewport()->installEventFilter(this);
  updateFolderLabel();
}

void ListForm::hideEvent(QHideEvent* e) {
  // A column moved just before the window closed is still saved.
  if (d_->layoutTimer->isActive()) {
    d_->layoutTimer->stop();
    saveLayout();
  }
  QWidget::hideEvent(e);
}

void ListForm::placeFilterEditors() {
  if (d_->filterBar) d_->filterBar->place();
}

void ListForm::setCondition(const QString& sqlOverResultFields, const QVariantList& binds) {
  d_->state.condition = {sqlOverResultFields, binds};
}

void ListForm::setQuery(const QString& selectSql, const QVariantList& binds, bool keyPages) {
  decl_.selectSql = selectSql;
  decl_.selectBinds = binds;
  d_->wholeStatement = !keyPages;
}

void ListForm::setPeriod(const QDate& from, const QDate& to) {
  d_->state.from = from;
  d_->state.to = to;
  if (from_) {
    QSignalBlocker b1(from_), b2(to_);
    from_->setDate(from);
    to_->setDate(to);
  }
  if (d_->loadedOnce) reload();
}

void ListForm::setSearchText(const QString& text) {
  d_->state.searchText = text;
  if (search_) search_->setText(text);
  if (d_->loadedOnce) reload();
}

void ListForm::setColumnFilter(const QString& field, const QString& text) {
  d_->state.filters[field] = text;
  if (QLineEdit* e = d_->filterEdits.value(field)) e->setText(text);
  if (d_->loadedOnce) reload();
}

// ---- folders

QTreeView* ListForm::folderTree() const { return pane_ ? pane_->view() : nullptr; }

qint64 ListForm::currentFolder() const { return pane_ ? pane_->selectedFolder() : 0; }

void ListForm::setFolder(qint64 folderKey) {
  if (!pane_) return;
  pane_->select(folderKey);
  applyFolder(folderKey);
}

void ListForm::applyFolder(qint64 folderKey) {
  if (pane_ && pane_->selectedFolder() != folderKey) pane_->select(folderKey);
  d_->folderActive = true;
  d_->state.search = {};
  updateFolderLabel();
  if (d_->loadedOnce) reload();
}

void ListForm::updateFolderLabel() {
  if (folderLabel_) folderLabel_->setText(decl_.folders->texts.pathPrefix + pane_->pathText(pane_->selectedFolder()));
}

void ListForm::reloadFolders() {
  // The counts after the rows: the read worker takes them in that order.
  if (pane_) pane_->refresh(false);
  d_->countsDue = pane_ != nullptr;
  reload();
}

void ListForm::refresh() {
  if (onRefresh)
    onRefresh();
  else
    reloadFolders();
}

bool ListForm::moveSelectedTo(qint64 folderKey) {
  if (!pane_) return false;
  return pane_->moveMembers(selectedKeys(), folderKey);
}

void ListForm::moveSelectedToChosenFolder() {
  if (!pane_ || selectedKeys().isEmpty()) return;
  if (const std::optional<qint64> folder = pane_->chooseFolder()) moveSelectedTo(*folder);
}

void ListForm::startRowDrag() {
  const QList<qint64> keys = selectedKeys();
  if (keys.isEmpty() || !pane_->mayEdit()) return;
  auto* drag = new QDrag(grid_);
  drag->setMimeData(FolderPane::rowsMime(decl_.folders->memberTable, keys));
  drag->exec(Qt::MoveAction);
}

// ---- the search panel

void ListForm::setSearchVisible(bool on) {
  if (!searchPanel_) return;
  searchPanel_->setVisible(on);
  if (searchAct_->isChecked() != on) {
    QSignalBlocker b(searchAct_);
    searchAct_->setChecked(on);
  }
  if (on) searchPanel_->reloadParams();
}

void ListForm::runSearch() {
  if (!searchPanel_) return;
  db::SqlPiece piece;
  if (!runAndReport([&] { piece = shapes::searchCondition(*decl_.search, searchPanel_->values(), searchPanel_->params()); }))
    return;
  // In the chosen folder, as a click on it gives.
  d_->folderActive = true;
  d_->state.search = piece;
  reload();
}

void ListForm::resetSearch() {
  if (!searchPanel_) return;
  searchPanel_->clear();
  d_->state.search = {};
  if (decl_.search->resetShowsAll) d_->folderActive = false;
  reload();
}

// ---- what a window adds

void ListForm::arrangeCommands() {
  const QHash<ListCommand, QAction*> byCommand{
      {ListCommand::Add, addAct_},           {ListCommand::Open, openAct_},
      {ListCommand::Delete, deleteAct_},     {ListCommand::Search, searchAct_},
      {ListCommand::Refresh, refreshAct_},   {ListCommand::Print, d_->printAct},
      {ListCommand::Excel, d_->excelAct},    {ListCommand::Html, d_->htmlAct},
      {ListCommand::FileExport, d_->fileExportAct}, {ListCommand::Help, d_->helpAct}};
  for (QAction* a : std::as_const(d_->shared)) toolBar_->removeAction(a);
  d_->shared.clear();
  for (const shapes::ToolCommand& c : std::as_const(decl_.commands)) {
    QAction* a = byCommand.value(c.command);
    if (!a) continue;  // a search, help or export the list does not have
    if (!c.caption.isEmpty()) a->setText(c.caption);
    toolBar_->addAction(a);
    d_->shared << a;
  }
  auto listed = [&](QAction* a) { return d_->shared.contains(a); };
  decl_.showAdd = listed(addAct_);
  decl_.showOpen = listed(openAct_);
  decl_.showDelete = listed(deleteAct_);
  for (QAction* a : byCommand)
    if (a && !listed(a)) a->setVisible(false);
}

QAction* ListForm::addCommand(const QString& text, const QString& objectName, std::function<void()> run, Place place,
                              bool writes) {
  auto* a = new QAction(text, this);
  a->setObjectName(objectName);
  connect(a, &QAction::triggered, this, [this, writes, run = std::move(run)] {
    if (writes && !mayEdit()) {
      ShowInfo(kNoRightMessage);
      return;
    }
    if (run) run();
  });
  if (writes) d_->writing << a;
  // Before the first shared command, after the window's own added before.
  QAction* before = nullptr;
  for (QAction* b : toolBar_->actions())
    if (d_->shared.contains(b)) {
      before = b;
      break;
    }
  if (place == Place::Start && before)
    toolBar_->insertAction(before, a);
  else
    toolBar_->addAction(a);
  if (writes) a->setEnabled(mayEdit());
  return a;
}

void ListForm::addPanel(QWidget* panel, Place place) {
  (place == Place::Start ? d_->panelsAbove : d_->panelsBelow)->addWidget(panel);
}

// ---- reading

void ListForm::reload() {
  d_->filterTimer->stop();
  d_->drainTimer->stop();
  // A row still awaited from the read before stays the one wanted.
  if (d_->wantKey == 0) d_->wantKey = currentKey();
  QHeaderView* h = grid_->horizontalHeader();
  if (d_->expected > 0 && h->count() == d_->expected) d_->headerState = h->saveState();

  d_->state.folder = {};
  if (pane_ && d_->folderActive)
    d_->state.folder = shapes::folderCondition(*decl_.folders, pane_->tree(), pane_->selectedFolder(),
                                               shapes::resultField(decl_.folders->memberListColumn()));
  if (d_->read) d_->read->cancel();
  d_->read.reset();
  if (!d_->loadedOnce) takeSavedSort();
  d_->loadedOnce = true;
  const bool ok = runAndReport(u"Не удалось прочитать список."_s, [&] {
    const db::SqlPiece query = shapes::buildListQuery(decl_, d_->state);
    d_->lateApart = shapes::readsLateApart(decl_, d_->state);
    d_->late = {};
    d_->late.selectSql = decl_.selectSql;
    d_->late.selectBinds = decl_.selectBinds;
    d_->late.keyColumn = decl_.keyColumn;
    d_->late.lateFields = decl_.lateFields;
    d_->loadedState = d_->state;
    ++d_->aggregateRequest;
    *d_->aggregateStop = true;
    lastSql_ = query.sql;
    lastBinds_ = query.binds;
    shapes::ListRead::Plan plan{query.sql, query.binds, std::nullopt, decl_.keyColumn};
    if (!d_->wholeStatement && shapes::readsInPages(decl_, d_->state)) plan.pages = decl_.keyPages;
    plan.firstRowsApart = shapes::readsFirstRowsApart(decl_, d_->state);
    d_->read = shapes::ListRead::start(session_.database().reader(), std::move(plan), [this] {
      // On the worker's thread: the window takes the rows on its own.
      QMetaObject::invokeMethod(this, [this] { rowsArrived(); }, Qt::QueuedConnection);
    });
  });
  d_->firstShown = false;
  d_->readDone = false;
  if (!ok) {
    d_->firstShown = d_->readDone = true;
    d_->wantKey = 0;
    d_->restoring = true;
    d_->model->clear();
    d_->restoring = false;
    d_->keyIndex = -1;
    afterFirstRows();
    return;
  }
  // A list not on screen yet waits when it shows, the worker reading meanwhile.
  if (isVisible() || firstRowsWaitMs_ < 0) awaitFirstRows();
}

void ListForm::takeSavedSort() {
  if (decl_.layoutName.isEmpty() || d_->layoutLoaded) return;
  try {
    d_->layoutBytes = storedGridLayout(session_, decl_.layoutName);
  } catch (const Refusal&) {
    return;  // the layout's own load says what failed
  }
  const std::optional<LayoutSort> sort = layoutSort(*d_->layoutBytes);
  if (!sort) return;
  for (int i = 0; i < decl_.columns.size(); ++i)
    if (decl_.columns[i].field == sort->key && decl_.columns[i].kind != Kind::Masked) {
      d_->state.sortColumn = i;
      d_->state.sortDescending = sort->order == Qt::DescendingOrder;
      return;
    }
}

void ListForm::loadAhead() {
  if (!d_->loadedOnce) reload();
}

void ListForm::awaitFirstRows() {
  // A short wait spares a list that answers at once the flash of its old rows (or an empty grid).
  if (d_->read && !d_->firstShown && d_->read->wait(firstRowsWaitMs_)) takeRows();
}

void ListForm::rowsArrived() {
  if (!d_->read || d_->readDone) return;
  const qint64 since = d_->lastDrain.isValid() ? d_->lastDrain.elapsed() : kDrainMs;
  // The first rows and the end at once; the rows between a few times a second.
  if (!d_->firstShown || d_->read->ended() || since >= kDrainMs)
    takeRows();
  else if (!d_->drainTimer->isActive())
    d_->drainTimer->start(int(kDrainMs - since));
}

void ListForm::takeRows() {
  if (!d_->read || d_->readDone) return;
  bool ended = false;
  // The first screens alone first: they paint before the grid takes in more.
  ListModel::Chunks chunks = d_->read->take(&ended, d_->firstShown ? SIZE_MAX : 1);
  d_->lastDrain.restart();
  const std::exception_ptr failure = ended ? d_->read->failure() : std::exception_ptr();
  if (!d_->firstShown) {
    if (chunks.empty() && !ended) return;
    d_->firstShown = true;
    d_->readDone = ended;
    showFirstRows(std::move(chunks), failure);
  } else {
    d_->readDone = ended;
    const int before = d_->model->rowCount();
    d_->model->addRows(std::move(chunks));
    if (d_->wantKey != 0) {
      const int row = d_->model->rowOf(d_->wantKey, before);
      if (row >= 0) placeCurrent(row);
    }
    if (ended && failure && before > 0)
      runAndReport(u"Не удалось прочитать список до конца."_s, [failure] { std::rethrow_exception(failure); });
  }
  if (ended) {
    d_->wantKey = 0;
    d_->model->finish();
    if (d_->emptyLabel) d_->emptyLabel->setVisible(d_->model->rowCount() == 0);
    emit readFinished();
  }
}

void ListForm::showFirstRows(ListModel::Chunks&& chunks, std::exception_ptr failure) {
  QHeaderView* h = grid_->horizontalHeader();
  const bool failed = failure && chunks.empty();
  d_->restoring = d_->placing = true;
  if (failed) {
    d_->model->clear();
    d_->keyIndex = -1;
  } else {
    d_->model->columns = decl_.columns;
    d_->model->setRows(d_->read->fields(), std::move(chunks));
    // The first screen's late fields come with its rows: they paint, and the columns fit, whole.
    if (d_->lateApart) {
      d_->model->setLateFields(decl_.lateFields);
      d_->model->readFirstLate(kFitRows);
    }
    d_->keyIndex = d_->model->fields.indexOf(decl_.keyColumn);
  }
  d_->restoring = d_->placing = false;
  if (failed) {
    d_->wantKey = 0;
    runAndReport(u"Не удалось прочитать список."_s, [failure] { std::rethrow_exception(failure); });
  } else {
    const int n = d_->model->columnCount();
    if (!d_->designApplied) {
      d_->expected = n;
      d_->designApplied = true;
      applyDesign();
      loadLayout();
    } else if (h->count() == d_->expected && !d_->headerState.isEmpty() && h->saveState() != d_->headerState) {
      d_->restoring = true;
      h->restoreState(d_->headerState);
      d_->restoring = false;
    }
  }
  const int row = d_->wantKey != 0 ? d_->model->rowOf(d_->wantKey) : -1;
  if (row >= 0) {
    placeCurrent(row);
  } else if (d_->model->rowCount() > 0) {
    // The top until the wanted row arrives; it stays wanted while the read goes on.
    const qint64 wanted = d_->readDone ? 0 : d_->wantKey;
    placeCurrent(0);
    d_->wantKey = wanted;
  }
  afterFirstRows();
}

void ListForm::afterFirstRows() {
  if (d_->countsDue) {
    // Once the first rows have painted.
    d_->countsDue = false;
    QTimer::singleShot(0, pane_, &FolderPane::readCounts);
  }
  placeFilterEditors();
  if (d_->emptyLabel) d_->emptyLabel->setVisible(d_->readDone && d_->model->rowCount() == 0);
  updateCommands();
  const qint64 k = currentKey();
  if (k != d_->lastEmitted) {
    d_->lastEmitted = k;
    emit currentChanged(k);
  }
  emit reloaded();
}

void ListForm::placeCurrent(int row) {
  int col = 0;
  while (col < d_->model->columnCount() && grid_->isColumnHidden(col)) ++col;
  const QModelIndex idx = d_->model->index(row, col);
  d_->placing = true;
  grid_->setCurrentIndex(idx);
  d_->placing = false;
  grid_->scrollTo(idx);
  d_->wantKey = 0;
}

bool ListForm::reading() const { return !d_->readDone; }

void ListForm::readToEnd() {
  while (d_->read && !d_->readDone) {
    d_->read->wait(-1);
    takeRows();
  }
  d_->model->readAllLate();
}

QList<qint64> ListForm::allKeys() const {
  QList<qint64> keys;
  if (lastSql_.isEmpty() || d_->keyIndex < 0) return keys;
  if (d_->readDone) {
    keys.reserve(qsizetype(d_->model->keys().size()));
    for (qint64 k : d_->model->keys()) keys << k;
    return keys;
  }
  QSqlQuery q = executedForward(session_.database(), lastSql_, lastBinds_);
  const int k = q.record().indexOf(decl_.keyColumn);
  while (q.next()) keys << q.value(k).toLongLong();
  return keys;
}

void ListForm::readAggregates(const QStringList& aggregates, std::function<void(const QVariantList&)> done) {
  const int request = ++d_->aggregateRequest;
  // A read asked for earlier is of no more use: it gives way to this one.
  *d_->aggregateStop = true;
  d_->aggregateStop = std::make_shared<std::atomic_bool>(false);
  const db::SqlPiece query = shapes::buildListAggregate(decl_, d_->loadedState, aggregates);
  auto* watcher = new QFutureWatcher<QVariantList>(this);
  connect(watcher, &QFutureWatcher<QVariantList>::finished, this, [this, watcher, request, done = std::move(done)] {
    watcher->deleteLater();
    // A read dropped when the session closed has no result.
    if (request == d_->aggregateRequest && done && watcher->future().isResultReadyAt(0)) done(watcher->result());
  });
  watcher->setFuture(session_.database().reader().run<QVariantList>(
      [query](const db::Database& db) { return shapes::readAggregateRow(db, query); }, d_->aggregateStop));
}

qint64 ListForm::currentKey() const {
  const QModelIndex idx = grid_->currentIndex();
  if (!idx.isValid() || d_->keyIndex < 0) return 0;
  return d_->model->key(idx.row());
}

QList<qint64> ListForm::selectedKeys() const {
  QList<qint64> keys;
  if (d_->keyIndex < 0) return keys;
  QList<int> rows;
  for (const QModelIndex& i : grid_->selectionModel()->selectedRows()) rows << i.row();
  std::sort(rows.begin(), rows.end());
  for (int r : rows) {
    const qint64 k = d_->model->key(r);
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
  if (c < decl_.columns.size() && decl_.columns[c].kind == Kind::Masked) return kMaskText;
  return d_->model->raw(row, c, true);
}

bool ListForm::selectKey(qint64 key) {
  if (d_->keyIndex < 0 && !reading()) return false;
  const int row = d_->firstShown ? d_->model->rowOf(key) : -1;
  if (row >= 0) {
    placeCurrent(row);
    return true;
  }
  // Not read yet: made current when it comes, unless the user chooses another row first.
  if (reading()) d_->wantKey = key;
  return false;
}

int ListForm::rowCount() const { return d_->model->rowCount(); }

void ListForm::setDropDown(QAction* command, QMenu* menu) {
  command->setMenu(menu);
  if (auto* b = qobject_cast<QToolButton*>(toolBar_->widgetForAction(command))) b->setPopupMode(QToolButton::MenuButtonPopup);
}

bool ListForm::mayEdit() const {
  const bool mayUse = !decl_.adminOnly || session_.isAdmin();
  return mayUse && (decl_.editBan.isEmpty() || !session_.rights.banned(decl_.editBan));
}

void ListForm::updateCommands() {
  const bool mayUse = !decl_.adminOnly || session_.isAdmin();
  const bool mayEdit = this->mayEdit();
  const bool hasRow = currentKey() != 0;
  // A writing command the window enables itself stays disabled under the ban.
  if (!mayEdit)
    for (QAction* a : std::as_const(d_->writing)) a->setEnabled(false);
  if (decl_.printKind) {
    const bool wired = printLayerWired();
    d_->printAct->setEnabled(wired && hasRow);
    d_->printAct->setToolTip(wired ? QString() : kPrintLayerMissing);
  }
  addAct_->setVisible(decl_.showAdd && bool(onAdd));
  openAct_->setVisible(decl_.showOpen && bool(onOpen));
  deleteAct_->setVisible(decl_.showDelete && (bool(onDelete) || bool(onDeleteSelected)));
  addAct_->setEnabled(mayEdit);
  openAct_->setEnabled((decl_.openEdits ? mayEdit : mayUse) && hasRow);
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

void ListForm::runAdd() {
  if (!mayRun(addAct_)) return;
  runAndReport(onAdd);
  // Counts of the folders may have changed as well.
  reloadFolders();
}

void ListForm::runOpen() {
  if (!mayRun(openAct_)) return;
  const qint64 key = currentKey();
  runAndReport([&] { onOpen(key); });
  reloadFolders();
}

void ListForm::runDelete() {
  if (!mayRun(deleteAct_)) return;
  const qint64 key = currentKey();
  if (beforeDelete) {
    bool go = false;
    if (!runAndReport([&] { go = beforeDelete(key); }) || !go) return;
  }
  if (AskYesNo(deleteQuestion) != kYes) return;
  if (onDeleteSelected)
    runAndReport([&] { onDeleteSelected(selectedKeys()); });
  else
    runAndReport([&] { onDelete(key); });
  reloadFolders();
}

void ListForm::runFileExport(int scope) {
  if (!decl_.fileExport) return;
  const shapes::ListFileExport& e = *decl_.fileExport;
  exportListFiles(session_, this, scope, e.mode, d_->exportWindow, this, e.other ? &*e.other : nullptr);
}

void ListForm::activateCurrent() {
  const qint64 key = currentKey();
  if (key == 0 && !grid_->currentIndex().isValid()) return;
  emit rowActivated(key);
  updateCommands();
  if (openAct_->isVisible() && openAct_->isEnabled()) runOpen();
}

void ListForm::saveLayout() {
  if (decl_.layoutName.isEmpty()) return;
  if (d_->layoutErrorShown) {
    // Told once; a later failure of the same kind stays quiet.
    try {
      SaveGridLayout(session_, decl_.layoutName, grid_);
    } catch (const Refusal&) {
    }
    return;
  }
  d_->layoutErrorShown = !runAndReport(u"Не удалось сохранить вид списка."_s,
                                       [&] { SaveGridLayout(session_, decl_.layoutName, grid_); });
}

void ListForm::applyDesign() {
  QHeaderView* h = grid_->horizontalHeader();
  for (int i = 0; i < d_->model->columnCount(); ++i) {
    const bool shown = i < decl_.columns.size() && decl_.columns[i].visible;
    grid_->setColumnHidden(i, !shown);
    if (i < decl_.columns.size() && decl_.columns[i].width > 0)
      h->resizeSection(i, decl_.columns[i].width);
    else if (shown)
      h->resizeSection(i, h->sectionSizeHint(i));  // the rows' widths are fitted once the grid shows
  }
}

QByteArray ListForm::captureLayout() const { return captureHeaderLayout(grid_->horizontalHeader()); }

bool ListForm::applyLayout(const QByteArray& layout) {
  QHeaderView* h = grid_->horizontalHeader();
  if (!applyHeaderLayout(h, layout)) return false;
  // The header's own restore does not tell the view to sort.
  if (grid_->isSortingEnabled()) grid_->sortByColumn(h->sortIndicatorSection(), h->sortIndicatorOrder());
  layoutChangedByCommand();
  return true;
}

void ListForm::resetLayout() {
  QHeaderView* h = grid_->horizontalHeader();
  for (int logical = 0; logical < h->count(); ++logical)
    if (h->visualIndex(logical) != logical) h->moveSection(h->visualIndex(logical), logical);
  applyDesign();
  if (grid_->isSortingEnabled())
    grid_->sortByColumn(-1, Qt::AscendingOrder);
  else
    h->setSortIndicator(-1, Qt::AscendingOrder);
  layoutChangedByCommand();
}

void ListForm::layoutChangedByCommand() {
  placeFilterEditors();
  // Kept as the user's layout like a change made by hand.
  if (!decl_.layoutName.isEmpty()) d_->layoutTimer->start();
}

void ListForm::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (split_ && !d_->paneFitted) {
    // The folder commands wrap onto more lines; the pane only needs its widest line.
    d_->paneFitted = true;
    QList<int> sizes = split_->sizes();
    const int want = pane_->minimumSizeHint().width();
    if (sizes.size() == 2 && sizes[0] > 0 && sizes[0] < want) {
      sizes[1] = std::max(sizes[1] - (want - sizes[0]), 1);
      sizes[0] = want;
      split_->setSizes(sizes);
    }
  }
  if (!d_->loadedOnce)
    reload();
  else
    awaitFirstRows();
  updateCommands();
  loadLayout();
}

void ListForm::loadLayout() {
  // Once the list is on screen with its columns (its first rows may come after the show).
  if (d_->layoutLoaded || !d_->designApplied || !isVisible()) return;
  d_->layoutLoaded = true;
  if (!decl_.layoutName.isEmpty()) {
    d_->restoring = true;
    runAndReport(u"Не удалось прочитать вид списка."_s, [&] {
      if (d_->layoutBytes)
        applyHeaderLayout(grid_->horizontalHeader(), *d_->layoutBytes);
      else
        LoadGridLayout(session_, decl_.layoutName, grid_);
    });
    d_->layoutBytes.reset();
    d_->restoring = false;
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
  if (pane_ && watched == grid_->viewport()) {
    if (e->type() == QEvent::MouseButtonPress) {
      auto* m = static_cast<QMouseEvent*>(e);
      const QModelIndex idx = grid_->indexAt(m->position().toPoint());
      // A press on a row already selected may start a drag; elsewhere it selects as usual.
      d_->dragArmed = m->button() == Qt::LeftButton && idx.isValid() &&
                      grid_->selectionModel()->isRowSelected(idx.row(), QModelIndex()) &&
                      !(m->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier));
      d_->dragStart = m->position().toPoint();
    } else if (e->type() == QEvent::MouseMove && d_->dragArmed) {
      auto* m = static_cast<QMouseEvent*>(e);
      if ((m->buttons() & Qt::LeftButton) &&
          (m->position().toPoint() - d_->dragStart).manhattanLength() >= QApplication::startDragDistance()) {
        d_->dragArmed = false;
        startRowDrag();
        return true;
      }
    } else if (e->type() == QEvent::MouseButtonRelease) {
      d_->dragArmed = false;
    }
  }
  return QWidget::eventFilter(watched, e);
}

}  // namespace kv::ui
