#include "core/ui/shapes/profilepanel.h"

#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/db/database.h"
#include "core/dialogs.h"
#include "core/literals.h"
#include "core/session.h"
#include "core/ui/commandbutton.h"
#include "core/ui/shapes/listform.h"

namespace kv::ui {

namespace {

const QString kProfilesClosed = u"Список профилей (выбрать)"_s;
const QString kProfilesOpen = u"Список профилей (скрыть)"_s;
const QString kProfileQuestion = u"Введите наименование профиля"_s;
const QString kProfileHelpTopic = QStringLiteral("profil.htm");
// The group's height when open, as the list's foot was laid out for it.
constexpr int kProfileGroupHeight = 137;
// The label's colour under the mouse.
const QString kProfileHoverStyle = QStringLiteral("color: #F09B14;");
const QString kProfileIdleStyle = QStringLiteral("color: black;");

}  // namespace

ProfilePanel::ProfilePanel(ListForm& list, Options options, QWidget* parent)
    : QWidget(parent), list_(list), options_(std::move(options)) {
  setObjectName(QStringLiteral("profilePanel"));
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(4, 0, 4, 2);
  lay->setSpacing(2);

  toggle_ = new QLabel(kProfilesClosed, this);
  toggle_->setObjectName(QStringLiteral("profileToggle"));
  toggle_->setCursor(Qt::PointingHandCursor);
  toggle_->setStyleSheet(kProfileIdleStyle);
  toggle_->installEventFilter(this);
  lay->addWidget(toggle_, 0, Qt::AlignLeft);

  group_ = new QGroupBox(u"Профили"_s, this);
  group_->setObjectName(QStringLiteral("profileGroup"));
  group_->installEventFilter(this);
  auto* row = new QHBoxLayout(group_);
  grid_ = new QTableWidget(0, 1, group_);
  grid_->setObjectName(QStringLiteral("profileGrid"));
  grid_->setHorizontalHeaderLabels({u"Наименование профиля"_s});
  grid_->horizontalHeader()->setStretchLastSection(true);
  grid_->verticalHeader()->hide();
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  // The group's height is its own (below), not the grid's wish; the list keeps the rest.
  grid_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
  row->addWidget(grid_, 1);
  auto* buttons = new QVBoxLayout;
  choose_ = commandButton(u"Выбрать"_s, QStringLiteral("profileChoose"), group_);
  add_ = commandButton(u"Добавить"_s, QStringLiteral("profileAdd"), group_);
  update_ = commandButton(u"Обновить"_s, QStringLiteral("profileUpdate"), group_);
  delete_ = commandButton(u"Удалить"_s, QStringLiteral("profileDelete"), group_);
  for (QPushButton* b : {choose_, add_, update_, delete_}) buttons->addWidget(b);
  if (options_.showReset) {
    reset_ = commandButton(u"Сброс"_s, QStringLiteral("profileReset"), group_);
    buttons->addWidget(reset_);
    connect(reset_, &QPushButton::clicked, this, &ProfilePanel::resetLayout);
  }
  buttons->addStretch(1);
  row->addLayout(buttons);
  help_ = ui::helpButton(group_, "profileHelp", kProfileHelpTopic);
  row->addWidget(help_, 0, Qt::AlignTop);
  lay->addWidget(group_);
  group_->hide();

  connect(choose_, &QPushButton::clicked, this, &ProfilePanel::chooseCurrent);
  connect(add_, &QPushButton::clicked, this, &ProfilePanel::addProfile);
  connect(update_, &QPushButton::clicked, this, &ProfilePanel::updateCurrent);
  connect(delete_, &QPushButton::clicked, this, &ProfilePanel::deleteCurrent);
  connect(grid_, &QTableWidget::currentCellChanged, this, [this] { updateButtons(); });
  updateButtons();
}

ProfilePanel* ProfilePanel::attach(ListForm& list, Options options) {
  auto* panel = new ProfilePanel(list, std::move(options), &list);
  list.addPanel(panel, ListForm::Place::End);
  return panel;
}

bool ProfilePanel::isOpen() const { return !group_->isHidden(); }

void ProfilePanel::setOpen(bool open) {
  if (open) {
    // Read each time it opens: the profiles are shared with the other users.
    reload();
    // As high as the list's foot was laid out for, or as its buttons need with a larger font.
    group_->setFixedHeight(std::max(kProfileGroupHeight, group_->minimumSizeHint().height()));
  }
  group_->setVisible(open);
  toggle_->setText(open ? kProfilesOpen : kProfilesClosed);
}

void ProfilePanel::toggle() { setOpen(!isOpen()); }

bool ProfilePanel::eventFilter(QObject* watched, QEvent* e) {
  if (watched == toggle_) {
    switch (e->type()) {
      case QEvent::Enter:
        toggle_->setStyleSheet(kProfileHoverStyle);
        break;
      case QEvent::Leave:
        toggle_->setStyleSheet(kProfileIdleStyle);
        break;
      case QEvent::MouseButtonRelease:
        toggle();
        return true;
      default:
        break;
    }
  } else if (watched == group_ && e->type() == QEvent::MouseButtonDblClick) {
    toggle();
    return true;
  }
  return QWidget::eventFilter(watched, e);
}

void ProfilePanel::reload() {
  const qint64 keep = currentProfile();
  QList<shapes::ListProfile> profiles;
  runAndReport(u"Не удалось прочитать список профилей."_s,
               [&] { profiles = shapes::listProfiles(list_.session().database(), options_.kind); });
  {
    const QSignalBlocker b(grid_);
    grid_->setRowCount(0);
    grid_->setRowCount(int(profiles.size()));
    for (int r = 0; r < profiles.size(); ++r) {
      auto* item = new QTableWidgetItem(profiles[r].name);
      item->setData(Qt::UserRole, profiles[r].key);
      grid_->setItem(r, 0, item);
    }
  }
  if (!(keep && selectProfile(keep)) && grid_->rowCount() > 0) grid_->setCurrentCell(0, 0);
  updateButtons();
}

qint64 ProfilePanel::currentProfile() const {
  const QTableWidgetItem* item = grid_->currentItem();
  return item ? item->data(Qt::UserRole).toLongLong() : 0;
}

bool ProfilePanel::selectProfile(qint64 key) {
  for (int r = 0; r < grid_->rowCount(); ++r)
    if (grid_->item(r, 0)->data(Qt::UserRole).toLongLong() == key) {
      grid_->setCurrentCell(r, 0);
      return true;
    }
  return false;
}

void ProfilePanel::updateButtons() {
  bool writable = true;
  if (options_.beforeWrite) {
    try {
      options_.beforeWrite();
    } catch (const Refusal&) {
      writable = false;
    }
  }
  const bool has = currentProfile() != 0;
  choose_->setEnabled(has);
  add_->setEnabled(writable);
  update_->setEnabled(writable && has);
  delete_->setEnabled(writable && has);
}

bool ProfilePanel::mayWrite() {
  return !options_.beforeWrite || runAndReport(options_.beforeWrite);
}

void ProfilePanel::afterLayout() {
  if (options_.afterApply) options_.afterApply();
}

void ProfilePanel::chooseCurrent() {
  const qint64 key = currentProfile();
  if (key == 0) return;
  const QString name = grid_->currentItem()->text();
  std::optional<QByteArray> layout;
  if (!runAndReport([&] { layout = shapes::profileLayout(list_.session().database(), options_.kind, key); })) return;
  if (!layout) {
    ShowInfo(u"Профиль «%1» не найден: возможно, его удалил другой пользователь."_s.arg(name));
    reload();
    return;
  }
  if (!list_.applyLayout(*layout)) {
    ShowInfo(u"Профиль «%1» не удалось применить: сохранённый в нём вид списка не читается. "
                            "Вид списка не изменён."_s
                 .arg(name));
    return;
  }
  afterLayout();
}

void ProfilePanel::addProfile() {
  if (!mayWrite()) return;
  QString name;
  if (InputText(u"Добавление профиля"_s, kProfileQuestion, name) != kYes || !shapes::isProfileName(name))
    return;
  qint64 key = 0;
  if (!runAndReport(u"Не удалось сохранить профиль."_s, [&] {
        key = shapes::addListProfile(list_.session().database(), options_.kind, name, list_.captureLayout());
      }))
    return;
  reload();
  selectProfile(key);
}

void ProfilePanel::updateCurrent() {
  const qint64 key = currentProfile();
  if (key == 0 || !mayWrite()) return;
  QString name;
  if (InputText(u"Редактирование профиля"_s, kProfileQuestion, name) != kYes || !shapes::isProfileName(name))
    return;
  bool found = false;
  if (!runAndReport(u"Не удалось сохранить профиль."_s, [&] {
        found = shapes::updateListProfile(list_.session().database(), options_.kind, key, name, list_.captureLayout());
      }))
    return;
  if (!found) ShowInfo(u"Профиль не найден: возможно, его удалил другой пользователь."_s);
  reload();
}

void ProfilePanel::deleteCurrent() {
  const qint64 key = currentProfile();
  if (key == 0 || !mayWrite()) return;
  if (AskYesNo(u"Удалить профиль?"_s) != kYes) return;
  // Gone already (another user) is what was asked for as well.
  if (!runAndReport(u"Не удалось удалить профиль."_s,
                    [&] { shapes::deleteListProfile(list_.session().database(), options_.kind, key); }))
    return;
  reload();
  resetLayout();
}

void ProfilePanel::resetLayout() {
  list_.resetLayout();
  afterLayout();
}

}  // namespace kv::ui
