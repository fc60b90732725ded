#include "core/ui/shell/departmentdialog.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "core/installsettings.h"
#include "core/ui/skins.h"

namespace kv::shell {

TFormSelectOtdel::TFormSelectOtdel(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TFormSelectOtdel"));
  setWindowTitle(QStringLiteral("Kalvero"));
  auto* layout = new QVBoxLayout(this);
  const struct {
    const char* name;
    QString caption;
  } buttons[] = {
      {"ButtonLegal", QStringLiteral("Юридическое бюро")},
      {"ButtonCorporate", QStringLiteral("Бюро по корпоративному управлению")},
      {"ButtonProperty", QStringLiteral("Бюро по управлению имущественным комплексом")},
  };
  for (int i = 0; i < 3; ++i) {
    auto* b = new QPushButton(buttons[i].caption, this);
    b->setObjectName(QString::fromLatin1(buttons[i].name));
    b->setAutoDefault(false);
    b->setMinimumHeight(36);
    layout->addWidget(b);
    connect(b, &QPushButton::clicked, this, [this, i] { choose(i); });
  }
  resize(380, 160);
}

void TFormSelectOtdel::choose(int button) {
  choice_ = departmentChoiceForButton(button);
  if (choice_) accept();
}

void TFormSelectOtdel::showEvent(QShowEvent* event) {
  ui::ApplySkin(ui::readSkinName(programFolder()), this);
  QDialog::showEvent(event);
}

std::optional<DepartmentChoice> runDepartmentDialog(QWidget* parent) {
  TFormSelectOtdel dialog(parent);
  dialog.exec();
  return dialog.choice();
}

}  // namespace kv::shell
