#include "core/ui/users/userwindows.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollArea>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/db/database.h"
#include "core/session.h"
#include "core/ui/shapes/listform.h"
#include "core/dialogs.h"
#include "core/rights.h"
#include "core/records/record.h"
#include "core/users/passwords.h"
#include "core/users/userrecord.h"

namespace kv::ui {

namespace {

const QString kHelpTopic = QStringLiteral("users.htm");
constexpr int kTabNameRole = Qt::UserRole;
constexpr int kFolderIdRole = Qt::UserRole;

QString tabPageCaption(TabCatalogKind kind) {
  switch (kind) {
    case TabCatalogKind::MainWindow: return QStringLiteral("Доступ к основным вкладкам");
    case TabCatalogKind::ContractCard: return QStringLiteral("Доступ к вкладкам карточки договора");
    case TabCatalogKind::CounterpartyCard: return QStringLiteral("Доступ к вкладкам карточки контрагента");
  }
  return {};
}

QString tabKindSuffix(TabCatalogKind kind) {
  switch (kind) {
    case TabCatalogKind::MainWindow: return QStringLiteral("Main");
    case TabCatalogKind::ContractCard: return QStringLiteral("Contract");
    case TabCatalogKind::CounterpartyCard: return QStringLiteral("Counterparty");
  }
  return {};
}

QListWidgetItem* tabItem(const QPair<QString, QString>& tab) {
  auto* it = new QListWidgetItem(tab.second.isEmpty() ? tab.first : tab.second);
  it->setData(kTabNameRole, tab.first);
  return it;
}

}  // namespace

// ---------------------------------------------------------------- the card

UserCard::UserCard(Session& session, QWidget* parent)
    : CardForm(session, users::usersRecord(), parent, false) {
  setObjectName(QStringLiteral("TUSEREDIT"));
  setWindowTitle(QStringLiteral("Редактирование пользователя"));
  setChildTables({{QStringLiteral("SETTINGSTAB"), QStringLiteral("USER_ID")},
                  {QStringLiteral("SETTINGSTABDOG"), QStringLiteral("USER_ID")},
                  {QStringLiteral("SETTINGSTABAGENT"), QStringLiteral("USER_ID")},
                  {QStringLiteral("SETPAPK"), QStringLiteral("USER_ID")}});

  QVBoxLayout* outer = outerLayout();
  addCommandBar(QStringLiteral("userCardToolBar"), kHelpTopic);

  name_ = lineEditor(QStringLiteral("NAME_US"));
  role_ = qobject_cast<QComboBox*>(editor(QStringLiteral("PRAVA")));
  email_ = lineEditor(QStringLiteral("LOG"));
  password_ = lineEditor(QStringLiteral("PAROL_US"));
  smtpServer_ = lineEditor(QStringLiteral("SERV"));
  smtpPassword_ = lineEditor(QStringLiteral("PASS"));
  smtpPassword_->setEchoMode(QLineEdit::Password);
  for (const rec::Field& f : record()->fields)
    if (auto* box = qobject_cast<QCheckBox*>(editor(f.column))) switches_.insert(f.column, box);

  auto* top = new QHBoxLayout;
  QFormLayout* form = formRows(QStringList{"NAME_US", "PRAVA", "LOG", "PAROL_US"});
  showPassword_ = new QCheckBox(QStringLiteral("Показать пароль"), this);
  showPassword_->setObjectName(QStringLiteral("showPassword"));
  connect(showPassword_, &QCheckBox::toggled, this, [this](bool on) {
    password_->setEchoMode(on ? QLineEdit::Normal : QLineEdit::Password);
  });
  form->addRow(QString(), showPassword_);
  auto* note = new QLabel(QStringLiteral("Внимание: не применяйте в имени пользователя и пароле символы кавычек!"), this);
  note->setObjectName(QStringLiteral("quoteNote"));
  note->setWordWrap(true);
  form->addRow(note);

  mailGroup_ = new QGroupBox(QString::fromUtf8(users::kMailGroup), this);
  mailGroup_->setObjectName(QStringLiteral("mailGroup"));
  mailGroup_->setLayout(formRows(QString::fromUtf8(users::kMailGroup)));
  mailGroup_->hide();
  form->addRow(mailGroup_);
  top->addLayout(form, 1);

  auto* options = new QVBoxLayout;
  for (const rec::Field* f : record()->inGroup(QString::fromUtf8(users::kOptionsGroup))) options->addWidget(editor(f->column));
  options->addStretch(1);
  top->addLayout(options, 1);
  outer->addLayout(top);

  tabs_ = new QTabWidget(this);
  tabs_->setObjectName(QStringLiteral("userTabs"));
  tabs_->addTab(buildEditBansPage(), QStringLiteral("Настройки редактирования"));
  for (TabCatalogKind kind : tabCatalogKinds()) tabs_->addTab(buildTabPage(kind), tabPageCaption(kind));
  tabs_->addTab(buildDocumentsPage(), QString::fromUtf8(users::kDocumentsGroup));
  tabs_->addTab(buildFoldersPage(), QStringLiteral("Доступ к папкам договоров"));
  outer->addWidget(tabs_, 1);

  // The whole row is written by saveUser inside the card's save transaction; nothing is bound,
  // so the card's own column writer and journal diff stay unused and its load reads no column
  // (the password hash is never read into the card).
  validate = [this] { return runValidate(); };
  writeExtra = [this](const db::Database&) {
    users::UserEdit u = collect();
    if (hashedPassword_.first == u.password) u.passwordHash = hashedPassword_.second;
    hashedPassword_ = {};
    users::saveUser(this->session(), u, this->isNew());
  };
  journalEntry = [](const QList<FieldChange>&) { return std::pair<QString, QString>(); };
  resize(900, 700);
}

UserCard::~UserCard() = default;

QWidget* UserCard::buildEditBansPage() {
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("editBansPage"));
  scroll->setWidgetResizable(true);
  auto* inner = new QWidget;
  auto* lay = new QGridLayout(inner);
  // The two long groups get a column each, the three short ones share the middle column.
  struct Place {
    int row, column, rowSpan;
  };
  const QHash<QString, Place> places = {{QStringLiteral("Договоры"), {0, 0, 3}},
                                        {QStringLiteral("Документы"), {0, 1, 1}},
                                        {QStringLiteral("Письма"), {1, 1, 1}},
                                        {QStringLiteral("Контрагенты"), {2, 1, 1}},
                                        {QStringLiteral("Прочие"), {0, 2, 3}}};
  QHash<QString, QVBoxLayout*> groups;
  for (const UserSwitch& sw : editBanSwitches()) {
    const QString group = QString::fromUtf8(sw.group);
    QVBoxLayout* g = groups.value(group);
    if (!g) {
      auto* box = new QGroupBox(group, inner);
      g = new QVBoxLayout(box);
      groups.insert(group, g);
      const Place at = places.value(group, Place{3, 0, 1});
      lay->addWidget(box, at.row, at.column, at.rowSpan, 1);
    }
    g->addWidget(editor(QString::fromUtf8(sw.column)));
  }
  for (QVBoxLayout* g : groups) g->addStretch(1);
  scroll->setWidget(inner);
  return scroll;
}

QWidget* UserCard::buildDocumentsPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("documentsPage"));
  auto* lay = new QVBoxLayout(page);
  for (const rec::Field* f : record()->inGroup(QString::fromUtf8(users::kDocumentsGroup))) lay->addWidget(editor(f->column));
  lay->addStretch(1);
  return page;
}

QWidget* UserCard::buildTabPage(TabCatalogKind kind) {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("tabsPage") + tabKindSuffix(kind));
  auto* lay = new QGridLayout(page);
  TabPage p;
  p.available = new QListWidget(page);
  p.available->setObjectName(QStringLiteral("availableTabs") + tabKindSuffix(kind));
  p.hidden = new QListWidget(page);
  p.hidden->setObjectName(QStringLiteral("hiddenTabs") + tabKindSuffix(kind));
  lay->addWidget(new QLabel(QStringLiteral("Доступные вкладки"), page), 0, 0);
  lay->addWidget(new QLabel(QStringLiteral("Скрытые вкладки"), page), 0, 1);
  lay->addWidget(p.available, 1, 0);
  lay->addWidget(p.hidden, 1, 1);
  connect(p.available, &QListWidget::itemDoubleClicked, this,
          [this, kind](QListWidgetItem* it) { hideTabItem(kind, it); });
  connect(p.hidden, &QListWidget::itemDoubleClicked, this,
          [this, kind](QListWidgetItem* it) { showTabItem(kind, it); });
  tabPages_.insert(int(kind), p);
  return page;
}

QWidget* UserCard::buildFoldersPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("foldersPage"));
  auto* lay = new QVBoxLayout(page);
  folders_ = new QTreeWidget(page);
  folders_->setObjectName(QStringLiteral("folderTree"));
  folders_->setColumnCount(2);
  folders_->setHeaderLabels({QStringLiteral("Папка"), QStringLiteral("Запретить доступ")});
  connect(folders_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* it, int column) {
    if (fillingFolders_ || column != 1) return;
    setFolderDenied(it->data(0, kFolderIdRole).toLongLong(), it->checkState(1) == Qt::Checked);
  });
  lay->addWidget(folders_);
  return page;
}

QListWidget* UserCard::availableTabList(TabCatalogKind kind) const {
  return tabPages_.value(int(kind)).available;
}

QListWidget* UserCard::hiddenTabList(TabCatalogKind kind) const { return tabPages_.value(int(kind)).hidden; }

bool UserCard::open(qint64 userId, bool isNew) {
  if (!load(userId, isNew)) return false;
  users::UserEdit u;
  if (!ui::runAndReport([&] { u = users::readUser(session(), userId); })) return false;
  name_->setText(u.name);
  // A new user starts as an ordinary user, never as an administrator.
  role_->setCurrentText(isNew ? kRoleUser : u.role);
  email_->setText(u.email);
  password_->clear();
  smtpServer_->setText(u.smtpServer);
  // The stored mail password is never shown: the editor starts empty and is written only when
  // typed into.
  smtpPassword_->setText(QString());
  smtpPassword_->setModified(false);
  smtpPassword_->setPlaceholderText(u.smtpPasswordStored ? QStringLiteral("сохранён; введите, чтобы заменить") : QString());
  for (auto it = switches_.cbegin(); it != switches_.cend(); ++it)
    it.value()->setChecked(u.switches.value(it.key(), false));
  fillTabs();
  fillFolders();
  return true;
}

void UserCard::fillTabs() {
  for (TabCatalogKind kind : tabCatalogKinds()) {
    const TabPage p = tabPages_.value(int(kind));
    p.available->clear();
    p.hidden->clear();
    ui::runAndReport([&] {
      for (const auto& t : users::availableTabs(session(), kind, key())) p.available->addItem(tabItem(t));
      for (const auto& t : users::hiddenTabs(session(), kind, key())) p.hidden->addItem(tabItem(t));
    });
  }
}

void UserCard::fillFolders() {
  fillingFolders_ = true;
  folders_->clear();
  folderItems_.clear();
  folderNodes_.clear();
  ui::runAndReport([&] { folderNodes_ = users::folderDenialTree(session(), key()); });
  const QHash<qint64, qint64> parents = users::folderDisplayParents(folderNodes_);
  for (const users::FolderNode& n : folderNodes_) {
    auto* it = new QTreeWidgetItem;
    it->setText(0, n.name);
    it->setData(0, kFolderIdRole, n.id);
    it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
    it->setCheckState(1, n.denied ? Qt::Checked : Qt::Unchecked);
    folderItems_.insert(n.id, it);
  }
  // Parents first is not guaranteed by the keys, so place the items once all exist.
  for (const users::FolderNode& n : folderNodes_) {
    QTreeWidgetItem* it = folderItems_.value(n.id);
    const qint64 p = parents.value(n.id);
    if (QTreeWidgetItem* parent = p ? folderItems_.value(p) : nullptr)
      parent->addChild(it);
    else
      folders_->addTopLevelItem(it);
  }
  folders_->expandAll();
  folders_->resizeColumnToContents(0);
  fillingFolders_ = false;
}

void UserCard::setFolderDenied(qint64 folderId, bool denied) {
  const bool was = fillingFolders_;
  fillingFolders_ = true;
  for (qint64 id : users::folderSubtreeIds(folderNodes_, folderId))
    if (QTreeWidgetItem* it = folderItems_.value(id)) it->setCheckState(1, denied ? Qt::Checked : Qt::Unchecked);
  fillingFolders_ = was;
}

void UserCard::hideTabItem(TabCatalogKind kind, QListWidgetItem* item) {
  const TabPage p = tabPages_.value(int(kind));
  if (!item || item->listWidget() != p.available) return;
  const QString name = item->data(kTabNameRole).toString();
  const QString caption = item->text();
  if (!isNew() && !ui::runAndReport([&] { users::hideTab(session(), kind, key(), name, caption); })) return;
  p.hidden->addItem(p.available->takeItem(p.available->row(item)));
}

void UserCard::showTabItem(TabCatalogKind kind, QListWidgetItem* item) {
  const TabPage p = tabPages_.value(int(kind));
  if (!item || item->listWidget() != p.hidden) return;
  const QString name = item->data(kTabNameRole).toString();
  if (!isNew() && !ui::runAndReport([&] { users::showTab(session(), kind, key(), name); })) return;
  QListWidgetItem* moved = p.hidden->takeItem(p.hidden->row(item));
  // Back to its place in page order.
  const TabList catalog = tabCatalog(kind);
  int pos = 0;
  for (const auto& t : catalog) {
    if (t.first == name) break;
    if (pos < p.available->count() && p.available->item(pos)->data(kTabNameRole).toString() == t.first) ++pos;
  }
  p.available->insertItem(pos, moved);
}

users::UserEdit UserCard::collect() const {
  users::UserEdit u;
  u.id = key();
  u.name = name_->text();
  u.role = role_->currentText();
  u.email = email_->text();
  u.password = password_->text();
  u.smtpServer = smtpServer_->text();
  if (smtpPassword_->isModified()) u.smtpPassword = smtpPassword_->text();
  for (auto it = switches_.cbegin(); it != switches_.cend(); ++it) u.switches.insert(it.key(), it.value()->isChecked());
  for (auto it = folderItems_.cbegin(); it != folderItems_.cend(); ++it)
    if (it.value()->checkState(1) == Qt::Checked) u.deniedFolders.insert(it.key());
  if (isNew()) {
    for (TabCatalogKind kind : tabCatalogKinds()) {
      QListWidget* hidden = hiddenTabList(kind);
      for (int i = 0; i < hidden->count(); ++i)
        u.pendingTabs.append({kind, hidden->item(i)->data(kTabNameRole).toString(), hidden->item(i)->text()});
    }
  }
  return u;
}

bool UserCard::runValidate() {
  const users::UserEdit u = collect();
  if (!ui::runAndReport([&] { users::checkUser(session(), u, isNew()); })) return false;
  if (roleForSave(u.role) != u.role) role_->setCurrentText(roleForSave(u.role));
  // Hashing takes a moment: done here, before the save takes the write lock.
  hashedPassword_ = {u.password, u.password.isEmpty() ? QString() : hashPassword(u.password)};
  return true;
}

// ---------------------------------------------------------------- the list

UsersWindow::UsersWindow(Session& session, QWidget* parent) : QDialog(parent), session_(session) {
  setObjectName(QStringLiteral("TUSERSET"));
  setWindowTitle(QStringLiteral("Пользователи"));
  ListDeclaration def;
  def.objectName = QStringLiteral("usersGrid");
  def.title = QStringLiteral("Пользователи");
  def.selectSql = users::usersListSql();
  def.keyColumn = QStringLiteral("Код");
  using K = ListColumn::Kind;
  def.columns = {{QStringLiteral("NAME_US"), QStringLiteral("Имя")},
                  {QStringLiteral("PRAVA"), QStringLiteral("Права")},
                  {QStringLiteral("visible_summa"), QStringLiteral("Отображение суммы"), K::Bool},
                  {QStringLiteral("MY_SOG"), QStringLiteral("Согласования"), K::Bool},
                  {QStringLiteral("PAROL_US"), QStringLiteral("Пароль"), K::Masked}};
  def.orderBy = QStringLiteral("Код");
  def.filterRow = false;
  def.adminOnly = true;
  def.helpTopic = kHelpTopic;
  def.showExport = false;
  def.showPrint = false;

  list_ = new ListForm(session, def, this);
  list_->deleteQuestion = QStringLiteral("Удалить пользователя?");
  list_->onAdd = [this] { addUser(); };
  list_->onOpen = [this](qint64 key) { runCard(key, false); };
  list_->onDelete = [this](qint64 key) { users::deleteUser(session_, key); };
  // The last administrator is refused before the question, not after it.
  list_->beforeDelete = [this](qint64 key) {
    users::checkDeleteUser(session_, key);
    return true;
  };
  list_->openAction()->setText(QStringLiteral("Редактировать"));
  list_->addCommand(QStringLiteral("Закрыть"), QStringLiteral("actClose"), [this] { reject(); }, ListForm::Place::End);

  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(list_);
  resize(700, 450);
}

void UsersWindow::runCard(qint64 userId, bool isNew) {
  UserCard card(session_, this);
  if (!card.open(userId, isNew)) {
    if (isNew) card.discardNew();
    return;
  }
  card.exec();
}

void UsersWindow::addUser() {
  const qint64 id = users::addBlankUser(session_);
  list_->reload();
  list_->selectKey(id);
  runCard(id, true);
}

void UsersWindow::editCurrent() { list_->runOpen(); }

void UsersWindow::deleteCurrent() { list_->runDelete(); }

// ---------------------------------------------------------------- the picker

PickerDeclaration selectUserDeclaration() {
  PickerDeclaration p;
  p.list.objectName = QStringLiteral("usersPickGrid");
  p.list.title = QStringLiteral("Выбор пользователя");
  p.list.selectSql = QStringLiteral("SELECT \"Код\", NAME_US, LOG FROM USERS WHERE NAME_US<>''");
  p.list.keyColumn = QStringLiteral("Код");
  p.list.columns = {{QStringLiteral("NAME_US"), QStringLiteral("Пользователь")},
                    {QStringLiteral("LOG"), QStringLiteral("E-MAIL")}};
  p.list.orderBy = QStringLiteral("NAME_US");
  p.list.searchFields = {QStringLiteral("NAME_US"), QStringLiteral("LOG")};
  p.list.filterRow = false;
  p.list.showAdd = p.list.showOpen = p.list.showDelete = false;
  p.list.showExport = p.list.showPrint = false;
  p.nameField = QStringLiteral("NAME_US");
  p.extraFields = {QStringLiteral("LOG")};
  p.caption = QStringLiteral("Выбор пользователя");
  p.objectName = QStringLiteral("TSELECT_USERS");
  return p;
}

std::optional<PickResult> SelectUser(Session& session, QWidget* parent) {
  return pick(session, selectUserDeclaration(), parent);
}

void openUsersWindow(Session& session, QWidget* parent) {
  if (!ui::runAndReport([&] { requireAdmin(session); })) return;
  UsersWindow w(session, parent);
  w.exec();
}

}  // namespace kv::ui
