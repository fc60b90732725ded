/*
 * Lets the user arrange the module tabs on a small copy of the main tab bar, where each page holds
 * one tick box. Pages and boxes are created once, in the constructor, and matched to the main tabs
 * by object name. Each opening must go through refresh() first, which reloads the locked set,
 * order and ticks; saving then turns the copy into a list of entries, and resetting applies the
 * defaults to the main bar and copies its order back. The file and the main tabs are changed
 * through the tab layout functions.
 */
#include "core/ui/shell/tablayoutdialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/db/database.h"
#include "core/session.h"
#include "core/shell/maintabs.h"
#include "core/ui/shell/tablayout.h"
#include "core/dialogs.h"
#include "core/ui/skins.h"

namespace kv::shell {

namespace {

QLabel* heading(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  QFont f = l->font();
  f.setBold(true);
  l->setFont(f);
  return l;
}

QLabel* note(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setWordWrap(true);
  return l;
}

}  // namespace

// The window hints leave a title without a close button; Esc and the cancel button both still end
// in reject(). The main tab widget is held by a guarded pointer that becomes null when the widget
// is destroyed, so the methods test it before use.
TFormSettingsGUI::TFormSettingsGUI(Session& session, QTabWidget* mainTabs, QString programFolder, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      session_(session),
      mainTabs_(mainTabs),
      programFolder_(std::move(programFolder)) {
  setObjectName(QStringLiteral("TFormSettingsGUI"));
  setWindowTitle(QStringLiteral("Настройка порядка вкладок и их отображения"));

  auto* lay = new QVBoxLayout(this);
  // Ties the dialog to its layout's size hint, so it resizes itself when the font changes and the
  // user cannot stretch it.
  lay->setSizeConstraint(QLayout::SetFixedSize);
  lay->addWidget(heading(QStringLiteral("Отображение столбцов таблиц:"), this));
  lay->addWidget(note(QStringLiteral("Столбцы таблиц можно скрывать и снова показывать, менять местами, "
                                     "перетаскивая заголовок столбца мышью, и отбирать записи по значениям "
                                     "столбца в строке фильтра над таблицей. Вид таблиц запоминается для "
                                     "каждого пользователя."),
                      this));
  lay->addWidget(heading(QStringLiteral("Отображение главных вкладок (модулей):"), this));
  lay->addWidget(note(QStringLiteral("1) Указать последовательность отображения вкладок на главной форме программы."),
                      this));
  lay->addWidget(note(QStringLiteral("Нажмите на вкладку ниже и, не отпуская кнопку мыши, перетащите её на нужное "
                                     "место. Снимите флажок на вкладке, чтобы скрыть её на главной форме, и нажмите "
                                     "«Сохранить»."),
                      this));

  pages_ = new QTabWidget(this);
  pages_->setObjectName(QStringLiteral("PageControl1"));
  pages_->setMovable(true);
  pages_->setUsesScrollButtons(true);
  lay->addWidget(pages_);

  if (mainTabs_) {
    for (int i = 0; i < mainTabs_->count(); ++i) {
      const QString name = mainTabs_->widget(i)->objectName();
      // With this page left out, an index in the dialog may differ from the index in the main
      // window, so the two are matched by name and not by number.
      if (name == kCalendarTab) continue;
      // The main tab's text may carry a live counter ("Календарь/Задачи (3)"); the box names the module.
      QString caption = mainTabCaption(name);
      if (caption.isEmpty()) caption = mainTabs_->tabText(i);

      auto* page = new QWidget(pages_);
      page->setObjectName(name);
      auto* pageLay = new QVBoxLayout(page);
      pageLay->setContentsMargins(20, 15, 20, 15);
      auto* box = new QCheckBox(page);
      // This name is the key checkBox() searches by; changing the prefix in one place only would
      // make each lookup return null.
      box->setObjectName(QStringLiteral("cl") + name);
      box->setFixedWidth(600);
      if (isUnhideableTab(name)) {
        box->setText(QStringLiteral("Эта вкладка основная ее нельзя скрыть"));
        box->setEnabled(false);
      } else {
        box->setText(QStringLiteral("Показывать ") + caption);
      }
      box->setChecked(mainTabs_->isTabVisible(i));
      pageLay->addWidget(box);
      pageLay->addStretch();
      pages_->addTab(page, caption);
      remembered_ << name;
    }
  }

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* saveButton = new QPushButton(QStringLiteral("Сохранить"), this);
  saveButton->setObjectName(QStringLiteral("saveButton"));
  auto* defaultButton = new QPushButton(QStringLiteral("По умолчанию"), this);
  defaultButton->setObjectName(QStringLiteral("defaultButton"));
  auto* cancelButton = new QPushButton(QStringLiteral("Отмена"), this);
  cancelButton->setObjectName(QStringLiteral("cancelButton"));
  // Buttons in a dialog are auto-default otherwise, and Enter would press one of them and could
  // save or reset by accident.
  saveButton->setAutoDefault(false);
  defaultButton->setAutoDefault(false);
  cancelButton->setAutoDefault(false);
  buttons->addWidget(saveButton);
  buttons->addWidget(defaultButton);
  buttons->addWidget(cancelButton);
  lay->addLayout(buttons);

  connect(saveButton, &QPushButton::clicked, this, &TFormSettingsGUI::save);
  connect(defaultButton, &QPushButton::clicked, this, &TFormSettingsGUI::resetToDefault);
  connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

// The search goes down through the pages, as each box is a child of its page. The result is null
// for a tab that has no page here, so callers check it.
QCheckBox* TFormSettingsGUI::checkBox(const QString& tabName) const {
  return pages_->findChild<QCheckBox*>(QStringLiteral("cl") + tabName);
}

bool TFormSettingsGUI::refresh() {
  // The dialog outlives a single showing, so the session's font size is applied again each time.
  ui::applyFontSize(this, session_.fontSize);
  if (!mainTabs_) return false;
  QSet<QString> hiddenForUser;
  try {
    // Read before any box is touched: if the query throws, the ticks and locks stay as they were
    // and the caller does not open the dialog.
    hiddenForUser = hiddenTabsForUser(session_.database(), session_.userId);
  } catch (const db::DbError& e) {
    ui::ShowRefusal(e);
    return false;
  }
  // Both sources are merged because saving treats them alike: a locked tab keeps its stored
  // visibility, whoever hid it.
  locked_ = hiddenForUser + departmentHiddenTabs(mainTabs_);

  followMainOrder();
  for (int i = 0; i < mainTabs_->count(); ++i) {
    const QString name = mainTabs_->widget(i)->objectName();
    QCheckBox* box = checkBox(name);
    if (!box) continue;
    if (locked_.contains(name)) {
      box->setChecked(false);
      box->setEnabled(false);
    } else {
      // Ticks come from what is on screen now, which also discards changes abandoned by an earlier
      // cancel.
      box->setChecked(mainTabs_->isTabVisible(i));
      box->setEnabled(!isUnhideableTab(name));
    }
  }
  pages_->setCurrentIndex(0);
  return true;
}

// Walks the main bar and moves each matching page to the next free place. If the main order is A,
// B, C and the dialog shows C, A, B, then A moves to 0 and B to 1, which leaves C at 2. A skipped
// tab does not advance the place, so the dialog's places have no gaps.
void TFormSettingsGUI::followMainOrder() {
  int place = 0;
  for (int i = 0; i < mainTabs_->count(); ++i) {
    const int at = tabIndexOf(pages_, mainTabs_->widget(i)->objectName());
    if (at < 0) continue;  // "Календарь", or a tab the dialog was not built with
    if (at != place) pages_->tabBar()->moveTab(at, place);
    ++place;
  }
}

void TFormSettingsGUI::save() {
  if (!mainTabs_) return;
  QList<TabLayoutEntry> entries;
  QStringList names;
  for (int i = 0; i < pages_->count(); ++i) {
    const QString name = pages_->widget(i)->objectName();
    const QCheckBox* box = checkBox(name);
    // The page's position in the dialog becomes the entry's place. A locked box is always
    // unticked, so the lock has to travel separately; otherwise the tab would be saved as hidden
    // for all users.
    entries.push_back({name, box && box->isChecked(), locked_.contains(name)});
    names << name;
  }
  QString error;
  // On failure the dialog stays open with the user's arrangement intact, so saving can be tried
  // again.
  if (!saveTabLayout(mainTabs_, programFolder_, entries, &error)) {
    ui::ShowInfo(error);
    return;
  }
  remembered_ = names;
  accept();
}

void TFormSettingsGUI::resetToDefault() {
  if (!mainTabs_) return;
  QString error;
  // The remembered names decide which places are written to the file. They come from the dialog's
  // pages, so the calendar tab is not among them.
  if (!resetTabOrder(mainTabs_, programFolder_, remembered_, &error)) {
    ui::ShowInfo(error);
    return;
  }
  // The list shows the order now in force, so a later "Сохранить" keeps it instead of writing
  // the order from before back; the ticks stay as the user left them.
  followMainOrder();
  pages_->setCurrentIndex(0);
}

void TFormSettingsGUI::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Laid out by now, so the skin sees the panels' real widths.
  ui::ApplySkin(session_.skinName, this);
}

void openTabLayoutDialog(Session& session, QTabWidget* mainTabs, QWidget* parent) {
  // One dialog is kept per session object. The guarded pointer turns null if the parent deletes
  // the dialog, and the next call builds a new one; while it exists, the tab widget and parent
  // passed in are not used.
  static QHash<const Session*, QPointer<TFormSettingsGUI>> windows;
  QPointer<TFormSettingsGUI>& w = windows[&session];
  if (!w) w = new TFormSettingsGUI(session, mainTabs, session.programFolder, parent);
  // A failed refresh has already told the user why where the query failed, so the function just
  // returns.
  if (!w->refresh()) return;
  w->exec();
}

}  // namespace kv::shell
