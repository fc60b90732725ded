#include "contract/ui/tabsettings.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "contract/cardlogic.h"
#include "core/dialogs.h"
#include "core/session.h"
#include "core/ui/dialogwindows.h"
#include "core/ui/skins.h"

namespace kv::contract {

namespace {

QHBoxLayout* buttonRow(QDialog* dlg, const std::function<bool()>& save) {
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  auto* ok = new QPushButton(QStringLiteral("Сохранить"), dlg);
  ok->setObjectName(QStringLiteral("btnSave"));
  auto* cancel = new QPushButton(QStringLiteral("Отмена"), dlg);
  cancel->setObjectName(QStringLiteral("btnCancel"));
  QObject::connect(ok, &QPushButton::clicked, dlg, [save] { save(); });
  QObject::connect(cancel, &QPushButton::clicked, dlg, &QDialog::reject);
  row->addWidget(ok);
  row->addWidget(cancel);
  return row;
}

}  // namespace

TFormDOGTAB::TFormDOGTAB(Session& session, const QString& programFolder, QWidget* parent)
    : QDialog(parent), session_(session), programFolder_(programFolder) {
  setObjectName(QStringLiteral("TFormDOGTAB"));
  setWindowTitle(QStringLiteral("Настройки вкладок"));
  auto* lay = new QVBoxLayout(this);
  pages_ = new QTabWidget(this);
  pages_->setObjectName(QStringLiteral("RzPageControl1"));
  pages_->setTabPosition(QTabWidget::West);
  QHash<QString, bool> shown;
  ui::runAndReport([&] { shown = readInstallationTabs(programFolder_); });
  for (const CardTabDef& t : cardTabs()) {
    auto* page = new QWidget(pages_);
    page->setObjectName(t.name);
    auto* pl = new QVBoxLayout(page);
    auto* box = new QCheckBox(QStringLiteral("Показывать вкладку"), page);
    box->setObjectName(QStringLiteral("check") + t.name);
    box->setMinimumWidth(400);
    box->setChecked(shown.value(t.name, true));
    pl->addWidget(box);
    pl->addStretch(1);
    pages_->addTab(page, t.caption.trimmed());
  }
  lay->addWidget(pages_, 1);
  auto* help = new QPushButton(QStringLiteral("Справка"), this);
  help->setObjectName(QStringLiteral("btnHelp"));
  connect(help, &QPushButton::clicked, this, [] { ui::openHelpTopic(QStringLiteral("__4.htm")); });
  // The choice holds for every user of the installation: only an administrator changes it.
  const bool admin = session_.isAdmin();
  pages_->setEnabled(admin);
  if (!admin) {
    auto* note = new QLabel(QStringLiteral("Изменять набор вкладок может только администратор."), this);
    note->setObjectName(QStringLiteral("adminOnlyNote"));
    lay->addWidget(note);
  }
  auto* row = buttonRow(this, [this] { return save(); });
  row->insertWidget(0, help);
  lay->addLayout(row);
  // Tall enough for most of the card's tabs; the rest are reached by the tab strip's arrows.
  ui::resizeWithinScreen(this, QSize(640, 900));
  ui::ApplySkin(session_.skinName, this);
}

QCheckBox* TFormDOGTAB::checkFor(const QString& tabName) const {
  return pages_->findChild<QCheckBox*>(QStringLiteral("check") + tabName);
}

bool TFormDOGTAB::save() {
  QHash<QString, bool> shown;
  for (int i = 0; i < pages_->count(); ++i) {
    const QString name = pages_->widget(i)->objectName();
    if (QCheckBox* box = checkFor(name)) shown.insert(name, box->isChecked());
  }
  if (!ui::runAndReport([&] { writeInstallationTabs(session_, programFolder_, shown); })) return false;
  accept();
  return true;
}

Tsettdoctab::Tsettdoctab(Session& session, QWidget* parent) : QDialog(parent), session_(session) {
  setObjectName(QStringLiteral("Tsettdoctab"));
  setWindowTitle(QStringLiteral("Настройка вкладок документов"));
  auto* lay = new QVBoxLayout(this);
  static const char* captions[] = {"Скрыть внутренние",        "Скрыть пользовательские", "Скрыть  акты",
                                   "Скрыть счета",             "Скрыть счет-фактуры",     "Скрыть трудозатраты",
                                   "Скрыть  КС",               "Скрыть спецификации",     "Скрыть УПД",
                                   "скрыть ТОРГ-12",           "Скрыть путевые листы",    "Скрыть пользовательские спецификации"};
  QList<bool> hidden(12, false);
  ui::runAndReport([&] { hidden = readDocumentTabFlags(session_.database(), session_.userId); });
  for (int i = 0; i < 12; ++i) {
    auto* box = new QCheckBox(QString::fromUtf8(captions[i]), this);
    box->setObjectName(QStringLiteral("docuser%1").arg(i + 1));
    box->setChecked(hidden.value(i));
    boxes_ << box;
    lay->addWidget(box);
  }
  auto* hint = new QLabel(QStringLiteral("Для изменения местоположения разделов, передвигайте их мышкой\n"
                                         "в разделе \"Документы/Спецификации\""),
                          this);
  hint->setObjectName(QStringLiteral("hintOrder"));
  lay->addWidget(hint);
  lay->addLayout(buttonRow(this, [this] { return save(); }));
  ui::ApplySkin(session_.skinName, this);
}

bool Tsettdoctab::save() {
  QList<bool> hidden;
  for (QCheckBox* b : boxes_) hidden << b->isChecked();
  if (!ui::runAndReport([&] { writeDocumentTabFlags(session_, hidden); })) return false;
  saved_ = true;
  accept();
  return true;
}

}  // namespace kv::contract
