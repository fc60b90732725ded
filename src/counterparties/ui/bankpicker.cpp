#include "counterparties/ui/bankpicker.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/dialogs.h"
#include "core/session.h"
#include "core/shapes/listdeclaration.h"
#include "core/ui/commandbutton.h"
#include "core/ui/shapes/listform.h"
#include "core/ui/skins.h"

namespace kv::counterparties {

namespace {

shapes::ListDeclaration bankList(qint64 agentCode) {
  using Kind = shapes::ListColumn::Kind;
  const auto col = [](const char* field, const char* caption, Kind kind = Kind::Text) {
    return shapes::ListColumn{QString::fromLatin1(field), QString::fromUtf8(caption), kind, 0, true};
  };
  shapes::ListDeclaration s;
  s.title = QStringLiteral("Выбор банка");
  s.objectName = QStringLiteral("gridBank");
  s.selectSql = QStringLiteral("SELECT * FROM BANK WHERE Contr_nom = ?");
  s.selectBinds = {agentCode};
  s.keyColumn = QStringLiteral("Код");
  s.showAdd = s.showOpen = s.showDelete = false;
  s.showPrint = s.showExport = false;
  s.filterRow = false;
  s.columns = {col("name_ba", "Наименование"), col("RAS_ba", "Расчетный счет"), col("Krat_ba", "Кор. счет"),
               col("BIK_ba", "БИК"), col("osn", "Основной", Kind::Bool)};
  return s;
}

}  // namespace

TSelectBank::TSelectBank(Session& session, qint64 agentCode, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TSelectBank"));
  setWindowTitle(QStringLiteral("Выбор банка"));
  auto* lay = new QVBoxLayout(this);
  list_ = new ui::ListForm(session, bankList(agentCode), this);
  lay->addWidget(list_, 1);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  QPushButton* ok = ui::commandButton(QStringLiteral("Выбрать"), QStringLiteral("btnSelect"), this);
  QPushButton* cancel = ui::commandButton(QStringLiteral("Отмена"), QStringLiteral("btnCancel"), this);
  row->addWidget(ok);
  row->addWidget(cancel);
  lay->addLayout(row);
  connect(list_, &ui::ListForm::rowActivated, this, [this] { pickCurrent(); });
  connect(ok, &QPushButton::clicked, this, [this] { pickCurrent(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  list_->reload();
  resize(760, 360);
  ui::applyFontSize(this, ui::uiFontSize());
  ui::ApplySkin(session.skinName, this);
}

void TSelectBank::pickCurrent() {
  const qint64 id = list_->currentKey();
  if (id == 0) return;  // an empty list offers nothing
  picked_ = PickedBank{id, list_->currentValue(QStringLiteral("name_ba")).toString()};
  accept();
}

std::optional<PickedBank> pickBank(Session& session, qint64 agentCode, QWidget* parent) {
  TSelectBank dlg(session, agentCode, parent);
  if (dlg.exec() != QDialog::Accepted) return std::nullopt;
  return dlg.picked();
}

}  // namespace kv::counterparties
