#include "counterparties/ui/counterpartylistwindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCollator>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QSet>
#include <QSplitter>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "core/db/database.h"
#include "core/services.h"
#include "core/session.h"
#include "core/ui/shapes/listform.h"
#include "core/shell/docking.h"
#include "core/dialogs.h"
#include "core/ui/skins.h"
#include "core/rights.h"
#include "counterparties/ui/agentcard.h"
#include "counterparties/counterpartystore.h"
#include "counterparties/ui/lookup/lookupdialogs.h"

namespace kv::counterparties {

namespace {

using Kind = ui::ListColumn::Kind;

const QString kEditRight = QStringLiteral("IS_SPR_KONTR");
const QString kCollapseFlag = QStringLiteral("CLOSE_AGENT_FOLDER");
const QString kRowsMime = QStringLiteral("application/x-kalvero-counterparties");
const QString kFolderMime = QStringLiteral("application/x-kalvero-agent-folder");
const QString kFolderPrefix = QStringLiteral("Выбрана папка: ");
constexpr int kIdRole = Qt::UserRole;

QList<ui::ListColumn> fixedColumns() {
  static const QList<std::pair<const char*, const char*>> cols = {
      {"name_agent", "Наименование"},
      {"NAME_SHORT", "Краткое наименование"},
      {"NALOG_CODE", "Налогообл."},
      {"Tip", "Тип"},
      {"PAPKASTR", "Папка"},
      {"INN", "ИНН"},
      {"MYORG", "Наша организация"},
      {"DEFROL", "Роль по умолчанию"},
      {"KPP", "КПП"},
      {"PFR", "ПФР"},
      {"OKPOF", "ОКОПФ"},
      {"OGRN", "ОГРН"},
      {"OKATO", "ОКАТО"},
      {"OKVD", "ОКВЭД"},
      {"OKFS", "ОКФС"},
      {"OKPO", "ОКПО"},
      {"FSS", "ФСС"},
      {"FOMS6", "ФОМС6"},
      {"OGRNIP", "ОГРНИП"},
      {"FIO_DIR", "ФИО директора"},
      {"FIO_DIR_ROD", "ФИО (род. падеж)"},
      {"DOLJN_DIR", "Должность"},
      {"DOLJN_DIR_ROD", "Должность (род. падеж)"},
      {"FAMILY_INIC", "Фамилия и инициалы"},
      {"OSN_ACTION", "Действует на основании"},
      {"passSeries", "Серия паспорта"},
      {"passNumber", "Номер паспорта"},
      {"passDate", "Дата выдачи"},
      {"passWho", "Кем выдан"},
      {"dateB", "Дата рождения"},
      {"areaB", "Место рождения"},
      {"MESTO_REG", "Место регистрации"},
      {"ur_IndexStr_str", "Индекс (юр. адрес)"},
      {"ur_adr_str", "Юридический адрес"},
      {"fact_IndexStr_str", "Индекс (факт. адрес)"},
      {"fact_adr_str", "Факт. адрес"},
      {"kor_IndexStr_str", "Индекс (кор. адрес)"},
      {"kor_adr_str", "Кор. адрес"},
      {"name_ba", "Банк"},
      {"RAS_ba", "Рас. счет"},
      {"Krat_ba", "Кор. счет"},
      {"BIK_ba", "БИК"},
      {"LSHET", "Л/Счет"},
      {"UFK", "УФК"},
      {"mail_str", "E-MAIL"},
  };
  QList<ui::ListColumn> out;
  for (const auto& [field, caption] : cols) {
    ui::ListColumn c{QString::fromUtf8(field), QString::fromUtf8(caption)};
    if (c.field == QLatin1String("MYORG")) c.kind = Kind::Bool;
    if (c.field == QLatin1String("passDate") || c.field == QLatin1String("dateB")) c.kind = Kind::Date;
    out << c;
  }
  return out;
}

QByteArray idsToBytes(const QList<qint64>& ids) {
  QStringList parts;
  for (qint64 id : ids) parts << QString::number(id);
  return parts.join(QLatin1Char(',')).toLatin1();
}

QList<qint64> idsFromBytes(const QByteArray& bytes) {
  QList<qint64> ids;
  for (const QByteArray& part : bytes.split(',')) {
    bool ok = false;
    const qint64 id = part.toLongLong(&ok);
    if (ok) ids << id;
  }
  return ids;
}

// The tree in the order the pane shows it: table order, or "Все", "Удалённые" and the rest by name.
void fillFolderModel(QStandardItemModel* model, const AgentFolderTree& tree, bool alphabetical) {
  model->clear();
  model->setHorizontalHeaderLabels({QStringLiteral("Папки"), QStringLiteral("Кол-во")});
  QCollator collator(QLocale(QLocale::Russian, QLocale::Russia));
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  auto rank = [](const QString& name) {
    const QString n = name.trimmed();
    return n == kRootFolderName ? 0 : n == kDeletedAgentsFolder ? 1 : 2;
  };
  auto ordered = [&](QList<qint64> ids) {
    if (alphabetical)
      std::stable_sort(ids.begin(), ids.end(), [&](qint64 a, qint64 b) {
        const QString na = tree.find(a)->name, nb = tree.find(b)->name;
        if (rank(na) != rank(nb)) return rank(na) < rank(nb);
        return collator.compare(na, nb) < 0;
      });
    return ids;
  };
  QSet<qint64> placed;
  std::function<void(QStandardItem*, qint64)> add = [&](QStandardItem* parent, qint64 id) {
    if (placed.contains(id)) return;
    placed.insert(id);
    const AgentFolderNode* f = tree.find(id);
    auto* name = new QStandardItem(f->name);
    name->setData(id, kIdRole);
    auto* count = new QStandardItem(QString::number(f->count));
    count->setData(id, kIdRole);
    count->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (parent)
      parent->appendRow({name, count});
    else
      model->appendRow({name, count});
    for (qint64 c : ordered(tree.childrenOf(id))) add(name, c);
  };
  QList<qint64> top;
  for (const AgentFolderNode& f : tree.folders())
    if (f.parent == 0 || f.parent == f.id || !tree.find(f.parent)) top << f.id;
  for (qint64 id : ordered(top)) add(nullptr, id);
  // Folders on a cycle of parents have no top: shown at the top rather than lost.
  QList<qint64> rest;
  for (const AgentFolderNode& f : tree.folders())
    if (!placed.contains(f.id)) rest << f.id;
  for (qint64 id : ordered(rest)) add(nullptr, id);
}

QModelIndex findFolderIndex(const QStandardItemModel* model, qint64 id) {
  const QModelIndexList hit =
      model->match(model->index(0, 0), kIdRole, id, 1, Qt::MatchExactly | Qt::MatchRecursive);
  return hit.isEmpty() ? QModelIndex() : hit.first();
}

}  // namespace

// The folder pane's tree: takes folders dragged inside it and counterparty rows dragged from the
// grid; the window decides what a drop may do.
class AgentFolderView : public QTreeView {
 public:
  using QTreeView::QTreeView;
  std::function<bool(const QMimeData*, qint64)> accepts;
  std::function<void(const QMimeData*, qint64)> dropped;
  std::function<bool(qint64)> mayDrag;

 protected:
  qint64 folderAt(const QPoint& pos) const {
    const QModelIndex idx = indexAt(pos);
    return idx.isValid() ? idx.data(kIdRole).toLongLong() : 0;
  }
  void startDrag(Qt::DropActions) override {
    const QModelIndex idx = currentIndex();
    if (!idx.isValid()) return;
    const qint64 id = idx.data(kIdRole).toLongLong();
    if (mayDrag && !mayDrag(id)) return;
    auto* mime = new QMimeData;
    mime->setData(kFolderMime, QByteArray::number(id));
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->exec(Qt::MoveAction);
  }
  void dragEnterEvent(QDragEnterEvent* e) override {
    if (e->mimeData()->hasFormat(kFolderMime) || e->mimeData()->hasFormat(kRowsMime))
      e->acceptProposedAction();
    else
      e->ignore();
  }
  void dragMoveEvent(QDragMoveEvent* e) override {
    const QPoint pos = e->position().toPoint();
    const qint64 target = folderAt(pos);
    const QModelIndex idx = indexAt(pos);
    if (idx.isValid() && !isExpanded(idx)) expand(idx);
    if (target != 0 && accepts && accepts(e->mimeData(), target))
      e->acceptProposedAction();
    else
      e->ignore();
  }
  void dropEvent(QDropEvent* e) override {
    const qint64 target = folderAt(e->position().toPoint());
    if (target == 0 || !accepts || !accepts(e->mimeData(), target)) {
      e->ignore();
      return;
    }
    e->acceptProposedAction();
    // The questions run after the drag has ended, not inside the drag's own loop.
    auto* copy = new QMimeData;
    for (const QString& f : e->mimeData()->formats()) copy->setData(f, e->mimeData()->data(f));
    QTimer::singleShot(0, this, [this, copy, target] {
      if (dropped) dropped(copy, target);
      delete copy;
    });
  }
};

CounterpartyListWindow::CounterpartyListWindow(Session& session, Options options, QWidget* parent)
    : QWidget(parent), session_(session), opts_(options) {
  setObjectName(QStringLiteral("TLIST_AGENTS"));
  setWindowTitle(QStringLiteral("Контрагенты"));
  ui::runAndReport([&] { params_ = agentParamDefinitions(session_.database()); });

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  split_ = new QSplitter(Qt::Horizontal, this);
  split_->setObjectName(QStringLiteral("folderSplitter"));
  auto* pane = new QWidget(split_);
  buildFolderPane(pane);
  auto* right = new QWidget(split_);
  auto* rightLay = new QVBoxLayout(right);
  rightLay->setContentsMargins(0, 0, 0, 0);
  folderLabel_ = new QLabel(kFolderPrefix + kRootFolderName, right);
  folderLabel_->setObjectName(QStringLiteral("folderLabel"));
  rightLay->addWidget(folderLabel_);
  buildList();
  rightLay->addWidget(list_, 1);
  auto* hint = new QLabel(QStringLiteral("Для поиска по части текста в фильтре по столбцам, сначала введите знак "
                                         "процента %, далее без пробела укажите необходимый фрагмент для поиска."),
                          right);
  hint->setObjectName(QStringLiteral("filterHint"));
  hint->setWordWrap(true);
  rightLay->addWidget(hint);
  footer_ = new QLabel(right);
  footer_->setObjectName(QStringLiteral("footerSums"));
  footer_->hide();
  rightLay->addWidget(footer_);
  buildSearchPanel();
  rightLay->addWidget(searchPanel_);
  selectBtn_ = new QPushButton(QStringLiteral("Выбрать"), right);
  selectBtn_->setAutoDefault(false);  // Enter in a search field searches, it never picks
  selectBtn_->setObjectName(QStringLiteral("selectAgent"));
  selectBtn_->setVisible(opts_.selectMode);
  connect(selectBtn_, &QPushButton::clicked, this, &CounterpartyListWindow::pickCurrent);
  auto* btnRow = new QHBoxLayout;
  btnRow->addStretch(1);
  btnRow->addWidget(selectBtn_);
  rightLay->addLayout(btnRow);
  split_->addWidget(pane);
  split_->addWidget(right);
  split_->setStretchFactor(1, 1);
  split_->setSizes({220, 800});
  outer->addWidget(split_, 1);

  // The tree as the first showing finds it: "Все" made when there is no folder, the counts
  // refreshed, "Все" selected. The list's condition is set before the grid first reads it.
  ui::runAndReport([&] { ensureRootFolder(session_.database()); });
  refreshFolders();
  selectedFolder_ = folders_.rootId();
  selectTreeItem(selectedFolder_);
  applyConditions();

  const bool collapsed = session_.folderCollapse.value(kCollapseFlag);
  {
    QSignalBlocker b(collapseBox_);
    collapseBox_->setChecked(collapsed);
  }
  if (collapsed) split_->setSizes({0, 1000});
  ui::ApplySkin(session_.skinName, this);
  updateCommands();
}

CounterpartyListWindow::~CounterpartyListWindow() = default;

QTreeView* CounterpartyListWindow::folderTree() const { return tree_; }

void CounterpartyListWindow::buildList() {
  ui::ListSpec def;
  def.objectName = QStringLiteral("cxGrid_AGENTS");
  def.title = QStringLiteral("Контрагенты");
  def.selectSql = counterpartyListSql(params_);
  def.keyColumn = QStringLiteral("Код");
  def.columns = fixedColumns();
  for (const AgentParam& p : params_) {
    if (p.name.trimmed().isEmpty()) continue;  // a column without a caption is not shown
    ui::ListColumn c{agentParamColumn(p), p.name};
    c.width = 80;
    if (p.type == QLatin1String("FLOAT")) c.kind = Kind::Money;
    if (p.type == QLatin1String("DATE")) c.kind = Kind::Date;
    def.columns << c;
  }
  def.hiddenFields = {QStringLiteral("PREFIXDOC"), QStringLiteral("PAPKA")};
  def.layoutName = QStringLiteral("cxGrid_AGENTS");
  def.editBan = kEditRight;
  def.helpTopic = QStringLiteral("partners.htm");
  def.showPrint = false;
  def.multiSelect = opts_.multiSelect;
  def.emptyText = QStringLiteral("<Нет данных для отображения>");
  list_ = new ui::ListForm(session_, def, this);
  QTableView* grid = list_->grid();
  grid->installEventFilter(this);  // after the list's own: sees Enter first
  grid->viewport()->installEventFilter(this);

  QToolBar* bar = list_->toolBar();
  QAction* before = bar->actions().isEmpty() ? nullptr : bar->actions().first();
  auto action = [&](const QString& text, const char* name, auto slot) {
    auto* a = new QAction(text, this);
    a->setObjectName(QString::fromLatin1(name));
    connect(a, &QAction::triggered, this, slot);
    bar->insertAction(before, a);
    return a;
  };
  addAct_ = action(QStringLiteral("Добавить"), "actAddAgent", [this] { addCounterparty(); });
  loadInnAct_ = action(QStringLiteral("Загрузить по ИНН"), "actLoadByInn", [this] { loadByInn(); });
  viewAct_ = action(QStringLiteral("Просмотр"), "actViewAgent", [this] { openCurrent(); });
  deleteAct_ = action(QStringLiteral("Удалить"), "actDeleteAgent", [this] { deleteSelected(); });
  searchAct_ = action(QStringLiteral("Поиск"), "actSearch", [this](bool on) { setSearchVisible(on); });
  searchAct_->setCheckable(true);
  moveAct_ = new QAction(QStringLiteral("Переместить в папку..."), this);
  moveAct_->setObjectName(QStringLiteral("actMoveToFolder"));
  connect(moveAct_, &QAction::triggered, this, &CounterpartyListWindow::moveSelectedToChosenFolder);

  grid->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(grid, &QWidget::customContextMenuRequested, this, [this, grid](const QPoint& pos) {
    updateCommands();
    QMenu menu(this);
    menu.addAction(addAct_);
    menu.addAction(viewAct_);
    menu.addAction(deleteAct_);
    menu.addSeparator();
    menu.addAction(moveAct_);
    menu.exec(grid->viewport()->mapToGlobal(pos));
  });


  connect(list_, &ui::ListForm::rowActivated, this, [this] {
    // Enter is taken before the list sees it; what comes here is a double click.
    if (opts_.selectMode)
      pickCurrent();
    else
      openCurrent();
  });
  connect(list_, &ui::ListForm::currentChanged, this, [this] { updateCommands(); });
  connect(list_, &ui::ListForm::reloaded, this, [this] {
    updateCommands();
    QTimer::singleShot(0, this, [this] { updateFooter(); });
  });
}

void CounterpartyListWindow::buildFolderPane(QWidget* pane) {
  auto* lay = new QVBoxLayout(pane);
  lay->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QToolBar(pane);
  bar->setObjectName(QStringLiteral("folderToolBar"));
  folderAddAct_ = bar->addAction(QStringLiteral("Добавить"), this, &CounterpartyListWindow::addFolder);
  folderAddAct_->setObjectName(QStringLiteral("actFolderAdd"));
  folderRenameAct_ = bar->addAction(QStringLiteral("Изменить"), this, &CounterpartyListWindow::renameFolder);
  folderRenameAct_->setObjectName(QStringLiteral("actFolderRename"));
  folderDeleteAct_ = bar->addAction(QStringLiteral("Удалить папку"), this, &CounterpartyListWindow::deleteFolder);
  folderDeleteAct_->setObjectName(QStringLiteral("actFolderDelete"));
  folderRefreshAct_ = bar->addAction(QStringLiteral("Обновить"), this, &CounterpartyListWindow::refreshFolders);
  folderRefreshAct_->setObjectName(QStringLiteral("actFolderRefresh"));
  folderRefreshAct_->setToolTip(QStringLiteral("Обновить"));
  lay->addWidget(bar);
  sortBox_ = new QCheckBox(QStringLiteral("Сортировать по алфавиту"), pane);
  sortBox_->setObjectName(QStringLiteral("checkSortFolders"));
  connect(sortBox_, &QCheckBox::toggled, this, &CounterpartyListWindow::setAlphabetical);
  lay->addWidget(sortBox_);

  tree_ = new AgentFolderView(pane);
  tree_->setObjectName(QStringLiteral("cxDBTreeList1"));
  tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree_->setSelectionMode(QAbstractItemView::SingleSelection);
  tree_->setDragEnabled(true);
  tree_->setAcceptDrops(true);
  tree_->setDropIndicatorShown(true);
  tree_->setDragDropMode(QAbstractItemView::DragDrop);
  treeModel_ = new QStandardItemModel(this);
  tree_->setModel(treeModel_);
  tree_->accepts = [this](const QMimeData* m, qint64 target) { return acceptsDrop(m, target); };
  tree_->dropped = [this](const QMimeData* m, qint64 target) { dropped(m, target); };
  tree_->mayDrag = [this](qint64 id) { return mayEdit() && !folders_.isSystem(id); };
  connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& idx) {
    if (idx.isValid()) applyFolder(idx.data(kIdRole).toLongLong());
  });
  tree_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(tree_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    updateCommands();
    QMenu menu(this);
    menu.addAction(QStringLiteral("Добавить"), this, &CounterpartyListWindow::addFolder)
        ->setEnabled(folderAddAct_->isEnabled());
    menu.addAction(QStringLiteral("Изменить"), this, &CounterpartyListWindow::renameFolder)
        ->setEnabled(folderRenameAct_->isEnabled());
    menu.addAction(QStringLiteral("Удалить"), this, &CounterpartyListWindow::deleteFolder)
        ->setEnabled(folderDeleteAct_->isEnabled());
    menu.addAction(QStringLiteral("Обновить"), this, &CounterpartyListWindow::refreshFolders);
    menu.exec(tree_->viewport()->mapToGlobal(pos));
  });
  lay->addWidget(tree_, 1);
  collapseBox_ = new QCheckBox(QStringLiteral("Свернуть по умолчанию папки"), pane);
  collapseBox_->setObjectName(QStringLiteral("checkCollapseFolders"));
  connect(collapseBox_, &QCheckBox::toggled, this, &CounterpartyListWindow::setFoldersCollapsedByDefault);
  lay->addWidget(collapseBox_);
}

void CounterpartyListWindow::buildSearchPanel() {
  searchPanel_ = new QWidget(this);
  searchPanel_->setObjectName(QStringLiteral("searchPanel"));
  searchPanel_->hide();
  auto* grid = new QGridLayout(searchPanel_);
  auto edit = [&](const char* name) {
    auto* e = new QLineEdit(searchPanel_);
    e->setObjectName(QString::fromLatin1(name));
    connect(e, &QLineEdit::returnPressed, this, &CounterpartyListWindow::find);
    return e;
  };
  findName_ = edit("findName");
  findType_ = new QComboBox(searchPanel_);
  findType_->setObjectName(QStringLiteral("findType"));
  findType_->setEditable(true);
  findType_->addItems({QString(), QStringLiteral("Юридическое лицо"), QStringLiteral("Индивидуальный предприниматель"),
                       QStringLiteral("Физическое лицо")});
  connect(findType_->lineEdit(), &QLineEdit::returnPressed, this, &CounterpartyListWindow::find);
  findINN_ = edit("findINN");
  findFIO_ = edit("findFIO");
  findRole_ = edit("findRole");
  findNomer_ = edit("findNomer");
  findSeria_ = edit("findSeria");
  findContact_ = edit("findContact");
  findFiz_ = edit("findFiz");
  auto* roleBtn = new QPushButton(QStringLiteral("Выбрать"), searchPanel_);
  roleBtn->setAutoDefault(false);  // Enter in a search field searches, it never picks
  roleBtn->setObjectName(QStringLiteral("btnPickRole"));
  roleBtn->setEnabled(bool(agentCardServices().pickRole));
  connect(roleBtn, &QPushButton::clicked, this, &CounterpartyListWindow::pickRole);
  auto* roleBox = new QHBoxLayout;
  roleBox->addWidget(findRole_, 1);
  roleBox->addWidget(roleBtn);

  int r = 0;
  auto row = [&](const QString& caption, QWidget* w, int col) {
    grid->addWidget(new QLabel(caption, searchPanel_), r, col * 2);
    grid->addWidget(w, r, col * 2 + 1);
  };
  row(QStringLiteral("Наименование"), findName_, 0);
  row(QStringLiteral("Тип"), findType_, 1);
  row(QStringLiteral("ИНН"), findINN_, 2);
  ++r;
  row(QStringLiteral("ФИО директора"), findFIO_, 0);
  grid->addWidget(new QLabel(QStringLiteral("Роль "), searchPanel_), r, 2);
  grid->addLayout(roleBox, r, 3);
  row(QStringLiteral("Номер паспорта"), findNomer_, 2);
  ++r;
  row(QStringLiteral("Серия"), findSeria_, 0);
  row(QStringLiteral("Контакт"), findContact_, 1);
  row(QStringLiteral("ФИО контакт. лица"), findFiz_, 2);
  ++r;

  paramBox_ = new QCheckBox(QStringLiteral("Параметр"), searchPanel_);
  paramBox_->setObjectName(QStringLiteral("checkParam"));
  paramLookup_ = new QComboBox(searchPanel_);
  paramLookup_->setObjectName(QStringLiteral("paramLookup"));
  connect(paramLookup_, &QComboBox::currentIndexChanged, this, [this] { showParamPanel(); });
  paramPanels_ = new QStackedWidget(searchPanel_);
  paramPanels_->setObjectName(QStringLiteral("paramPanels"));
  paramPanels_->addWidget(new QWidget(paramPanels_));  // nothing chosen
  paramText_ = edit("paramText");
  paramPanels_->addWidget(paramText_);
  auto* floatPanel = new QWidget(paramPanels_);
  auto* fl = new QHBoxLayout(floatPanel);
  fl->setContentsMargins(0, 0, 0, 0);
  paramComparison_ = new QComboBox(floatPanel);
  paramComparison_->setObjectName(QStringLiteral("paramComparison"));
  paramComparison_->addItems(kComparisons);
  paramAmount_ = new QDoubleSpinBox(floatPanel);
  paramAmount_->setObjectName(QStringLiteral("paramAmount"));
  paramAmount_->setRange(-1e12, 1e12);
  paramAmount_->setDecimals(2);
  paramAmount_->setGroupSeparatorShown(true);
  fl->addWidget(paramComparison_);
  fl->addWidget(paramAmount_, 1);
  paramPanels_->addWidget(floatPanel);
  auto* datePanel = new QWidget(paramPanels_);
  auto* dl = new QHBoxLayout(datePanel);
  dl->setContentsMargins(0, 0, 0, 0);
  paramFrom_ = new QDateEdit(datePanel);
  paramFrom_->setObjectName(QStringLiteral("paramFrom"));
  paramTo_ = new QDateEdit(datePanel);
  paramTo_->setObjectName(QStringLiteral("paramTo"));
  for (QDateEdit* d : {paramFrom_, paramTo_}) {
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
  }
  dl->addWidget(new QLabel(QStringLiteral("C"), datePanel));
  dl->addWidget(paramFrom_);
  dl->addWidget(new QLabel(QStringLiteral("ПО"), datePanel));
  dl->addWidget(paramTo_);
  paramPanels_->addWidget(datePanel);
  paramSpr_ = edit("paramSpr");
  paramPanels_->addWidget(paramSpr_);
  grid->addWidget(paramBox_, r, 0);
  grid->addWidget(new QLabel(QStringLiteral("Значение"), searchPanel_), r, 1);
  grid->addWidget(paramLookup_, r, 2);
  grid->addWidget(paramPanels_, r, 3, 1, 3);
  ++r;

  auto* findBtn = new QPushButton(QStringLiteral("Найти"), searchPanel_);
  findBtn->setAutoDefault(false);  // Enter in a search field searches, it never picks
  findBtn->setObjectName(QStringLiteral("btnFind"));
  connect(findBtn, &QPushButton::clicked, this, &CounterpartyListWindow::find);
  auto* resetBtn = new QPushButton(QStringLiteral("Сброс"), searchPanel_);
  resetBtn->setAutoDefault(false);  // Enter in a search field searches, it never picks
  resetBtn->setObjectName(QStringLiteral("btnReset"));
  connect(resetBtn, &QPushButton::clicked, this, &CounterpartyListWindow::resetSearch);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(findBtn);
  buttons->addWidget(resetBtn);
  grid->addLayout(buttons, r, 0, 1, 6);
}

// ---- folders ----

void CounterpartyListWindow::rebuildTree() {
  QSet<qint64> expanded;
  std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
    for (int r = 0; r < treeModel_->rowCount(parent); ++r) {
      const QModelIndex i = treeModel_->index(r, 0, parent);
      if (tree_->isExpanded(i)) expanded.insert(i.data(kIdRole).toLongLong());
      walk(i);
    }
  };
  walk(QModelIndex());
  QSignalBlocker b(tree_->selectionModel());
  fillFolderModel(treeModel_, folders_, alphabetical_);
  tree_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  tree_->header()->setStretchLastSection(false);
  for (qint64 id : expanded)
    if (const QModelIndex i = findFolderIndex(treeModel_, id); i.isValid()) tree_->expand(i);
  selectTreeItem(selectedFolder_);
}

void CounterpartyListWindow::selectTreeItem(qint64 folderId) {
  const QModelIndex idx = findFolderIndex(treeModel_, folderId);
  QSignalBlocker b(tree_->selectionModel());
  if (idx.isValid()) {
    tree_->setCurrentIndex(idx);
    tree_->scrollTo(idx);
  }
}

QString CounterpartyListWindow::folderLabelText() const { return folderLabel_->text(); }

void CounterpartyListWindow::setFolderRestriction(qint64 folderId) {
  selectedFolder_ = folderId;
  selectTreeItem(folderId);
  if (folderId == 0 || folders_.isRoot(folderId) || !folders_.find(folderId)) {
    folderPiece_ = {};
    folderLabel_->setText(kFolderPrefix + kRootFolderName);
  } else {
    folderPiece_ = folderCondition(folders_.subtreeIds(folderId));
    folderLabel_->setText(kFolderPrefix + folders_.path(folderId));
  }
}

void CounterpartyListWindow::applyFolder(qint64 folderId) {
  setFolderRestriction(folderId);
  searchPiece_ = {};
  applyConditions();
  list_->reload();
  updateCommands();
}

void CounterpartyListWindow::applyConditions() {
  const SqlPiece all = allOf({contractCondition(opts_.contractFilterId), folderPiece_, searchPiece_});
  list_->setCondition(all.sql, all.binds);
}

void CounterpartyListWindow::refreshFolders() {
  if (!ui::runAndReport([&] { folders_ = refreshFolderCounts(session_.database()); }))
    ui::runAndReport([&] { folders_ = AgentFolderTree::load(session_.database()); });
  if (!folders_.find(selectedFolder_)) selectedFolder_ = folders_.rootId();
  rebuildTree();
  updateCommands();
}

void CounterpartyListWindow::setAlphabetical(bool on) {
  alphabetical_ = on;
  if (sortBox_->isChecked() != on) {
    QSignalBlocker b(sortBox_);
    sortBox_->setChecked(on);
  }
  refreshFolders();
}

void CounterpartyListWindow::setFoldersCollapsedByDefault(bool on) {
  if (collapseBox_->isChecked() != on) {
    QSignalBlocker b(collapseBox_);
    collapseBox_->setChecked(on);
  }
  ui::runAndReport([&] { writeCollapseAgentFolders(session_, on); });
}

void CounterpartyListWindow::addFolder() {
  QString name;
  if (ui::InputText(QStringLiteral("Задайте название новой папки"), QStringLiteral("Название новой папки"), name) !=
          ui::kYes ||
      name.trimmed().isEmpty())
    return;
  qint64 id = 0;
  if (!ui::runAndReport([&] { id = addAgentFolder(session_, selectedFolder_, name); })) return;
  ui::runAndReport([&] { folders_ = AgentFolderTree::load(session_.database()); });
  rebuildTree();
  if (const QModelIndex i = findFolderIndex(treeModel_, id); i.isValid()) tree_->expand(i.parent());
}

void CounterpartyListWindow::renameFolder() {
  const AgentFolderNode* f = folders_.find(selectedFolder_);
  if (!f) return;
  if (isSystemFolderName(f->name)) {
    ui::ShowInfo(QStringLiteral("Папка \"%1\" системная и её нельзя изменить!").arg(f->name.trimmed()));
    return;
  }
  QString name;
  if (ui::InputText(QStringLiteral("Задайте название папки"), QStringLiteral("Название папки"), name) != ui::kYes ||
      name.trimmed().isEmpty())
    return;
  if (!ui::runAndReport([&] { renameAgentFolder(session_, selectedFolder_, name); })) return;
  ui::runAndReport([&] { folders_ = AgentFolderTree::load(session_.database()); });
  rebuildTree();
  if (folders_.find(selectedFolder_)) folderLabel_->setText(kFolderPrefix + folders_.path(selectedFolder_));
}

void CounterpartyListWindow::deleteFolder() {
  const AgentFolderNode* f = folders_.find(selectedFolder_);
  if (!f) return;
  if (isSystemFolderName(f->name)) {
    ui::ShowInfo(QStringLiteral("Папка \"%1\" системная и её нельзя удалить!").arg(f->name.trimmed()));
    return;
  }
  FolderDeletion plan;
  if (!ui::runAndReport([&] { plan = planFolderDeletion(session_.database(), selectedFolder_); })) return;
  QString question = QStringLiteral("Удалить папку?");
  if (plan.subfolders > 0 || plan.members > 0)
    question += QStringLiteral("\nВложенные папки (%1) и контрагенты (%2) будут перенесены в папку \"%3\".")
                    .arg(plan.subfolders)
                    .arg(plan.members)
                    .arg(plan.targetName);
  if (ui::AskYesNo(question) != ui::kYes) return;
  if (!ui::runAndReport([&] { deleteAgentFolder(session_, selectedFolder_); })) return;
  refreshFolders();
  applyFolder(folders_.rootId());
}

bool CounterpartyListWindow::acceptsDrop(const QMimeData* mime, qint64 targetId) const {
  if (!mayEdit()) return false;
  if (mime->hasFormat(kFolderMime))
    return folderMoveRefusal(folders_, mime->data(kFolderMime).toLongLong(), targetId).isEmpty();
  if (mime->hasFormat(kRowsMime)) return counterpartyDropRefusal(folders_, targetId).isEmpty();
  return false;
}

void CounterpartyListWindow::dropped(const QMimeData* mime, qint64 targetId) {
  if (mime->hasFormat(kFolderMime))
    dropFolder(mime->data(kFolderMime).toLongLong(), targetId);
  else if (mime->hasFormat(kRowsMime))
    dropCounterparties(idsFromBytes(mime->data(kRowsMime)), targetId);
}

bool CounterpartyListWindow::dropFolder(qint64 folderId, qint64 targetId) {
  if (!mayEdit()) {
    ui::ShowInfo(kNoRightMessage);
    return false;
  }
  ui::runAndReport([&] { folders_ = AgentFolderTree::load(session_.database()); });
  const QString why = folderMoveRefusal(folders_, folderId, targetId);
  if (!why.isEmpty()) {
    ui::ShowInfo(why);
    rebuildTree();
    return false;
  }
  // Asked before anything is written: "Нет" leaves the folder where it was.
  if (ui::AskYesNo(QStringLiteral("Переместить папку \"%1\"?").arg(folders_.find(folderId)->name)) != ui::kYes)
    return false;
  const bool ok = ui::runAndReport([&] { moveAgentFolder(session_, folderId, targetId); });
  refreshFolders();
  if (ok && selectedFolder_ != 0 && folders_.find(selectedFolder_)) applyFolder(selectedFolder_);
  return ok;
}

bool CounterpartyListWindow::dropCounterparties(const QList<qint64>& ids, qint64 folderId) {
  if (ids.isEmpty()) return false;
  if (!mayEdit()) {
    ui::ShowInfo(kNoRightMessage);
    return false;
  }
  ui::runAndReport([&] { folders_ = AgentFolderTree::load(session_.database()); });
  if (!counterpartyDropRefusal(folders_, folderId).isEmpty()) return false;
  const QString folderName = folders_.find(folderId)->name;
  QString question;
  if (ids.size() == 1) {
    QString name;
    ui::runAndReport([&] {
      name = session_.database()
                 .scalar(QStringLiteral("SELECT name_agent FROM ContrAgent WHERE \"Код\" = ?"), {ids.first()})
                 .toString();
    });
    question = QStringLiteral("Переместить контрагента \"%1\" в папку \"%2\"").arg(name, folderName);
  } else {
    question = QStringLiteral("Переместить %1 контрагента(ов) в папку \"%2\"").arg(ids.size()).arg(folderName);
  }
  if (ui::AskYesNo(question) != ui::kYes) return false;
  const bool ok = ui::runAndReport([&] { moveCounterpartiesToFolder(session_, ids, folderId); });
  list_->reload();
  refreshFolders();
  return ok;
}

bool CounterpartyListWindow::moveSelectedTo(qint64 folderId) {
  const QList<qint64> ids = selectedIds();
  if (ids.isEmpty() || folderId <= 0) return false;
  const bool ok = ui::runAndReport([&] { moveCounterpartiesToFolder(session_, ids, folderId); });
  list_->reload();
  refreshFolders();
  return ok;
}

void CounterpartyListWindow::moveSelectedToChosenFolder() {
  if (selectedIds().isEmpty()) return;
  QDialog dlg(this);
  dlg.setObjectName(QStringLiteral("folderPicker"));
  dlg.setWindowTitle(QStringLiteral("Выбор папки"));
  auto* lay = new QVBoxLayout(&dlg);
  auto* view = new QTreeView(&dlg);
  auto* model = new QStandardItemModel(&dlg);
  fillFolderModel(model, folders_, alphabetical_);
  view->setModel(model);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->expandAll();
  lay->addWidget(view, 1);
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
  box->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Выбрать"));
  box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
  connect(box, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  connect(view, &QTreeView::doubleClicked, &dlg, &QDialog::accept);
  lay->addWidget(box);
  dlg.resize(360, 420);
  if (dlg.exec() != QDialog::Accepted || !view->currentIndex().isValid()) return;
  moveSelectedTo(view->currentIndex().data(kIdRole).toLongLong());
}

// ---- search ----

void CounterpartyListWindow::setSearchVisible(bool on) {
  searchPanel_->setVisible(on);
  if (searchAct_->isChecked() != on) {
    QSignalBlocker b(searchAct_);
    searchAct_->setChecked(on);
  }
  if (!on) return;
  const qint64 keep = paramLookup_->currentData().toLongLong();
  ui::runAndReport([&] { params_ = agentParamDefinitions(session_.database()); });
  QSignalBlocker b(paramLookup_);
  paramLookup_->clear();
  paramLookup_->addItem(QString(), qint64(0));
  for (const AgentParam& p : params_) paramLookup_->addItem(p.name, p.id);
  const int at = paramLookup_->findData(keep);
  paramLookup_->setCurrentIndex(at < 0 ? 0 : at);
  showParamPanel();
}

void CounterpartyListWindow::showParamPanel() {
  const qint64 id = paramLookup_->currentData().toLongLong();
  AgentParam chosen;
  for (const AgentParam& p : params_)
    if (p.id == id) chosen = p;
  const QDate today = session_.now().date();
  if (chosen.id == 0) {
    paramPanels_->setCurrentIndex(0);
  } else if (chosen.type == QLatin1String("FLOAT")) {
    paramAmount_->setValue(0);
    paramComparison_->setCurrentIndex(0);
    paramPanels_->setCurrentIndex(2);
  } else if (chosen.type == QLatin1String("DATE")) {
    paramFrom_->setDate(today);
    paramTo_->setDate(today);
    paramPanels_->setCurrentIndex(3);
  } else if (chosen.type == QLatin1String("SPR")) {
    paramSpr_->clear();
    paramSpr_->setToolTip(chosen.kind);
    paramPanels_->setCurrentIndex(4);
  } else {
    paramText_->clear();
    paramPanels_->setCurrentIndex(1);
  }
}

CounterpartySearch CounterpartyListWindow::searchFromPanel() const {
  CounterpartySearch s;
  s.name = findName_->text();
  s.type = findType_->currentText();
  s.inn = findINN_->text();
  s.director = findFIO_->text();
  s.role = findRole_->text();
  s.passportNumber = findNomer_->text();
  s.passportSeries = findSeria_->text();
  s.contact = findContact_->text();
  s.contactPerson = findFiz_->text();
  const qint64 id = paramLookup_->currentData().toLongLong();
  for (const AgentParam& p : params_)
    if (p.id == id) s.param = p;
  s.byParam = paramBox_->isChecked() && s.param.id > 0;
  s.paramText = s.param.type == QLatin1String("SPR") ? paramSpr_->text() : paramText_->text();
  s.amount = Money::fromDouble(paramAmount_->value());
  s.comparison = paramComparison_->currentText();
  s.from = paramFrom_->date();
  s.to = paramTo_->date();
  return s;
}

void CounterpartyListWindow::find() {
  SqlPiece search;
  if (!ui::runAndReport([&] { search = searchCondition(searchFromPanel()); })) return;
  // The folder restriction and label as a click on the selected folder gives them.
  setFolderRestriction(selectedFolder_);
  searchPiece_ = search;
  applyConditions();
  list_->reload();
}

void CounterpartyListWindow::resetSearch() {
  paramBox_->setChecked(false);
  for (QLineEdit* e : {findName_, findINN_, findFIO_, findRole_, findNomer_, findSeria_, findContact_, findFiz_})
    e->clear();
  findType_->setCurrentIndex(0);
  findType_->setEditText(QString());
  // Every counterparty, although the folder stays selected in the tree.
  folderPiece_ = {};
  searchPiece_ = {};
  applyConditions();
  list_->reload();
}

void CounterpartyListWindow::pickRole() {
  // The same role picker as the card's "Роль по умолчанию".
  const auto& pick = agentCardServices().pickRole;
  if (!pick) return;
  if (const std::optional<QString> role = pick(session_, this)) findRole_->setText(*role);
}

// ---- counterparties ----

bool CounterpartyListWindow::mayEdit() const { return session_.rights.may(kEditRight); }

QList<qint64> CounterpartyListWindow::selectedIds() const { return list_->selectedKeys(); }

qint64 CounterpartyListWindow::addCounterparty(const QString& mailId) {
  qint64 id = 0;
  const qint64 folder = folders_.find(selectedFolder_) ? selectedFolder_ : 0;
  if (!ui::runAndReport([&] { id = createCounterparty(session_, folder, mailId); })) return 0;
  const bool kept = openCounterpartyCard(session_, id, true, this);
  if (!kept) {
    // A card not wired leaves the blank row behind; nothing else may refer to it yet.
    ui::runAndReport([&] {
      const db::Database& db = session_.database();
      if (db.hasRows(QStringLiteral("SELECT 1 FROM ContrAgent WHERE \"Код\" = ? AND COALESCE(name_agent, '') = ''"),
                     {id})) {
        deleteCounterpartyRows(session_, id);
      }
    });
  }
  list_->reload();
  if (kept) list_->selectKey(id);
  refreshFolders();
  return kept ? id : 0;
}

qint64 CounterpartyListWindow::loadByInn() {
  if (!mayEdit()) {
    ui::ShowInfo(kNoRightMessage);
    return 0;
  }
  lookup::CompanyTarget target;
  target.folderId = folders_.find(selectedFolder_) ? selectedFolder_ : 0;
  const std::optional<lookup::LoadedCompany> loaded = lookup::runCompanyLookup(session_, QString(), target, this);
  if (!loaded || loaded->agentId == 0) return 0;
  refreshFolders();
  list_->reload();
  list_->selectKey(loaded->agentId);
  openCurrent();
  return loaded->agentId;
}

void CounterpartyListWindow::openCurrent() {
  const qint64 id = list_->currentKey();
  if (id == 0) return;
  openCounterpartyCard(session_, id, false, this);
  list_->reload();
  list_->selectKey(id);
  refreshFolders();
}

void CounterpartyListWindow::deleteSelected() {
  const QList<qint64> ids = selectedIds();
  if (ids.isEmpty()) return;
  if (!mayEdit()) {
    ui::ShowInfo(kNoRightMessage);
    return;
  }
  CounterpartyDeletionCheck check;
  if (!ui::runAndReport([&] { check = checkCounterpartyDeletion(session_.database(), ids); })) return;
  if (check.items.isEmpty()) return;
  if (check.blocked()) {
    ui::ShowInfo(check.refusal());
    return;
  }
  if (ui::AskYesNo(check.question()) != ui::kYes) return;
  QString fileError;
  ui::runAndReport([&] { deleteCounterparties(session_, ids, &fileError); });
  if (!fileError.isEmpty()) ui::ShowInfo(fileError);
  refreshFolders();
  list_->reload();
}

void CounterpartyListWindow::pickCurrent() {
  if (list_->rowCount() == 0 || list_->currentKey() == 0) return;
  auto text = [this](const char* field) { return list_->currentValue(QString::fromUtf8(field)).toString(); };
  CounterpartyPick p;
  p.id = list_->currentKey();
  p.name = text("name_agent");
  p.type = text("Tip");
  p.defaultRole = text("DEFROL");
  p.mail = text("mail_str");
  p.postalAddress = text("kor_adr_str");
  p.prefix = text("PREFIXDOC");
  p.actualAddress = text("fact_adr_str");
  if (opts_.multiSelect) {
    const QModelIndexList rows = list_->grid()->selectionModel()->selectedRows();
    QSet<qint64> seen;
    for (const QModelIndex& r : rows) {
      const qint64 id = list_->value(r.row(), QStringLiteral("Код")).toLongLong();
      if (id == 0 || seen.contains(id)) continue;
      seen.insert(id);
      p.selected << SelectedCounterparty{id, list_->value(r.row(), QStringLiteral("name_agent")).toString(),
                                         list_->value(r.row(), QStringLiteral("mail_str")).toString()};
    }
  }
  pick_ = p;
  emit picked();
}

void CounterpartyListWindow::updateCommands() {
  const bool edit = mayEdit();
  const bool hasRow = list_->currentKey() != 0;
  addAct_->setEnabled(edit);
  loadInnAct_->setEnabled(edit);
  deleteAct_->setEnabled(edit && hasRow);
  viewAct_->setEnabled(hasRow);
  moveAct_->setEnabled(edit && hasRow);
  folderAddAct_->setEnabled(edit);
  const bool system = folders_.isSystem(selectedFolder_);
  folderRenameAct_->setEnabled(edit && !system);
  folderDeleteAct_->setEnabled(edit && !system);
  selectBtn_->setEnabled(hasRow);
}

void CounterpartyListWindow::updateFooter() {
  QStringList parts;
  QStringList sums;
  QList<const AgentParam*> money;
  for (const AgentParam& p : params_)
    if (p.type == QLatin1String("FLOAT") && !p.name.trimmed().isEmpty()) {
      sums << QStringLiteral("SUM(t.%1)").arg(db::quoteName(agentParamColumn(p)));
      money << &p;
    }
  if (money.isEmpty() || list_->lastSql().isEmpty()) {
    footer_->hide();
    return;
  }
  try {
    QSqlQuery q = session_.database().exec(
        QStringLiteral("SELECT %1 FROM (%2) AS t").arg(sums.join(QStringLiteral(", ")), list_->lastSql()),
        list_->lastBinds());
    if (q.next())
      for (int i = 0; i < money.size(); ++i)
        parts << money[i]->name + QStringLiteral(": ") + Money::fromDouble(q.value(i).toDouble()).toText(true);
  } catch (const db::DbError&) {
    // The sums are a convenience: a failure leaves them out.
  }
  footer_->setText(QStringLiteral("Итого: ") + parts.join(QStringLiteral("; ")));
  footer_->setVisible(!parts.isEmpty());
}

void CounterpartyListWindow::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  ui::applyFontSize(this, ui::uiFontSize());
  if (!shownOnce_) {
    shownOnce_ = true;
    pick_.reset();
  }
  updateCommands();
}

void CounterpartyListWindow::startRowDrag() {
  const QList<qint64> ids = selectedIds();
  if (ids.isEmpty() || !mayEdit()) return;
  auto* mime = new QMimeData;
  mime->setData(kRowsMime, idsToBytes(ids));
  auto* drag = new QDrag(list_->grid());
  drag->setMimeData(mime);
  drag->exec(Qt::MoveAction);
}

bool CounterpartyListWindow::eventFilter(QObject* watched, QEvent* e) {
  QTableView* grid = list_ ? list_->grid() : nullptr;
  if (grid && watched == grid && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
      openCurrent();  // Enter is "Просмотр", also in a picker
      return true;
    }
  }
  if (grid && watched == grid->viewport()) {
    if (e->type() == QEvent::MouseButtonPress) {
      auto* m = static_cast<QMouseEvent*>(e);
      const QModelIndex idx = grid->indexAt(m->position().toPoint());
      // A press on a row already selected may start a drag; elsewhere it selects as usual.
      dragArmed_ = m->button() == Qt::LeftButton && idx.isValid() &&
                   grid->selectionModel()->isRowSelected(idx.row(), QModelIndex()) &&
                   !(m->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier));
      dragStart_ = m->position().toPoint();
    } else if (e->type() == QEvent::MouseMove && dragArmed_) {
      auto* m = static_cast<QMouseEvent*>(e);
      if ((m->buttons() & Qt::LeftButton) &&
          (m->position().toPoint() - dragStart_).manhattanLength() >= QApplication::startDragDistance()) {
        dragArmed_ = false;
        startRowDrag();
        return true;
      }
    } else if (e->type() == QEvent::MouseButtonRelease) {
      dragArmed_ = false;
    }
  }
  return QWidget::eventFilter(watched, e);
}

// ---- the picker and the docked list ----

namespace {

class CounterpartyPickerDialog : public QDialog {
 public:
  CounterpartyPickerDialog(Session& session, const PickCounterpartyOptions& o, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("counterpartyPicker"));
    setWindowTitle(QStringLiteral("Контрагенты"));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(2, 2, 2, 2);
    CounterpartyListWindow::Options opts;
    opts.selectMode = true;
    opts.contractFilterId = o.contractFilterId;
    opts.multiSelect = o.multiSelect;
    list = new CounterpartyListWindow(session, opts, this);
    lay->addWidget(list);
    connect(list, &CounterpartyListWindow::picked, this, &QDialog::accept);
    resize(1000, 640);
  }
  CounterpartyListWindow* list = nullptr;
};

}  // namespace

std::optional<CounterpartyPick> pickCounterparty(Session& session, const PickCounterpartyOptions& options,
                                                 QWidget* parent) {
  CounterpartyPickerDialog dlg(session, options, parent);
  if (dlg.exec() != QDialog::Accepted) return std::nullopt;
  return dlg.list->pick();
}

void registerCounterpartyList() {
  shell::registerDockedList(shell::DockSlot::Counterparties, [](Session& session, QWidget* host) -> QWidget* {
    return new CounterpartyListWindow(session, {}, host);
  });
}

}  // namespace kv::counterparties
