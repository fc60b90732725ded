#include "contract/ui/numbereditors.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "core/dialogs.h"
#include "core/session.h"
#include "core/ui/shapes/inputrules.h"
#include "core/ui/skins.h"

namespace kv::contract {

namespace {

QSpinBox* spin(const QString& name, int maximum, QWidget* parent) {
  auto* s = new QSpinBox(parent);
  s->setObjectName(name);
  s->setRange(0, maximum);
  return s;
}

int spinValue(QSpinBox* s) {
  s->interpretText();
  return s->value();
}

}  // namespace

QLineEdit* apostropheFreeEdit(const QString& objectName, QWidget* parent) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(objectName);
  ui::refuseCharacters(e, QStringLiteral("'"));
  return e;
}

QPushButton* helpButton(const QString& topic, QWidget* parent) {
  auto* help = commandButton(QStringLiteral("Справка"), QStringLiteral("btnHelp"), parent);
  QObject::connect(help, &QPushButton::clicked, help, [topic] { ui::openHelpTopic(topic); });
  return help;
}

void dressWindow(const Session& session, QWidget* window) {
  ui::applyFontSize(window, ui::uiFontSize());
  ui::ApplySkin(session.skinName, window);
}

TemplateEditors::TemplateEditors(QWidget* parent, QGridLayout* grid) {
  name = apostropheFreeEdit(QStringLiteral("editName"), parent);
  prefix = apostropheFreeEdit(QStringLiteral("editPrefix"), parent);
  counter = spin(QStringLiteral("spinCounter"), 999999999, parent);
  digits = spin(QStringLiteral("spinDigits"), 20, parent);
  suffix = apostropheFreeEdit(QStringLiteral("editSuffix"), parent);
  year = new QCheckBox(QStringLiteral("Добавить год"), parent);
  year->setObjectName(QStringLiteral("checkYear"));
  grid->addWidget(new QLabel(QStringLiteral("Наименование"), parent), 0, 0);
  grid->addWidget(name, 0, 1, 1, 5);
  grid->addWidget(new QLabel(QStringLiteral("Префикс"), parent), 1, 0);
  grid->addWidget(prefix, 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("№ п/п"), parent), 1, 2);
  grid->addWidget(counter, 1, 3);
  grid->addWidget(new QLabel(QStringLiteral("Разрядность"), parent), 1, 4);
  grid->addWidget(digits, 1, 5);
  grid->addWidget(new QLabel(QStringLiteral("Пост префикс"), parent), 2, 0);
  grid->addWidget(suffix, 2, 1);
  grid->addWidget(year, 2, 2, 1, 2);
  grid->setColumnStretch(1, 2);
  grid->setColumnStretch(5, 1);
}

void TemplateEditors::load(const QString& rowName, const NumberTemplate& t) {
  name->setText(rowName);
  prefix->setText(t.prefix);
  counter->setValue(int(t.counter));
  digits->setValue(t.digits);
  suffix->setText(t.suffix);
  year->setChecked(t.withYear);
}

void TemplateEditors::clear() {
  NumberTemplate t;
  t.counter = 1;
  load({}, t);
}

void TemplateEditors::read(QString& rowName, NumberTemplate& t) const {
  rowName = name->text();
  t.prefix = prefix->text();
  t.counter = spinValue(counter);
  t.digits = spinValue(digits);
  t.suffix = suffix->text();
  t.withYear = year->isChecked();
}

void TemplateEditors::setEditable(bool on) {
  for (QWidget* w : std::initializer_list<QWidget*>{name, prefix, counter, digits, suffix, year}) w->setEnabled(on);
}

}  // namespace kv::contract
