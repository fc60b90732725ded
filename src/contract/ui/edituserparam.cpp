/*
 * Builds one editor to match the parameter's type and turns what was typed back into the stored
 * text. The constructor picks a date field for DATE or a line edit for the other types, adding a
 * pick button for SPR, and fills it from the row. Whichever of date_ and line_ is set tells save()
 * how to read the value. save() fills value_ and accepts, and edit() hands that value out only
 * after an accepted dialog.
 */
#include "contract/ui/edituserparam.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/dialogs.h"
#include "core/session.h"
#include "core/ui/shapes/dateedit.h"
#include "core/util/dates.h"
#include "counterparties/ui/directorywindows.h"

namespace kv::contract {

TEditUserParam::TEditUserParam(Session& session, const UserParamRow& row, QWidget* parent)
    : QDialog(parent), session_(session), row_(row) {
  setObjectName(QStringLiteral("TEditUserParam"));
  setWindowTitle(QStringLiteral("Редактирование пользовательского параметра"));
  if (session.fontSize > 0) {
    QFont f = font();
    f.setPointSize(session.fontSize);
    setFont(f);
  }
  auto* lay = new QVBoxLayout(this);
  auto* name = new QLabel(row.name, this);
  name->setObjectName(QStringLiteral("nameParam"));
  name->setWordWrap(true);
  lay->addWidget(name);
  if (row.type == QLatin1String("DATE")) {
    date_ = ui::makeDateEdit(QStringLiteral("editDate"), this);
    // Text that doesn't parse as a date reaches the field as a null QDate.
    ui::setDateOf(date_, parseDate(row.value.trimmed()).value_or(QDate()));
    editor_ = date_;
  } else {
    line_ = new QLineEdit(this);
    line_->setMaxLength(255);
    editor_ = line_;
    if (row.type == QLatin1String("FLOAT")) {
      line_->setObjectName(QStringLiteral("editFloat"));
      line_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      const std::optional<Money> m = paramNumber(row.value);
      // Stored text that isn't a number is shown unchanged, so the user sees what is there; save()
      // then refuses it until it is corrected or cleared.
      line_->setText(m ? paramNumberShown(*m) : row.value);
    } else {
      line_->setObjectName(row.type == QLatin1String("SPR") ? QStringLiteral("editSpr") : QStringLiteral("editText"));
      line_->setText(row.value);
    }
    if (row.type == QLatin1String("SPR")) {
      auto* holder = new QWidget(this);
      auto* h = new QHBoxLayout(holder);
      h->setContentsMargins(0, 0, 0, 0);
      h->addWidget(line_, 1);
      auto* choose = new QPushButton(QStringLiteral("Выбрать"), holder);
      choose->setObjectName(QStringLiteral("btnChoose"));
      // Push buttons in a dialog are auto-default, so without this Enter in the line could open
      // the directory instead of saving.
      choose->setAutoDefault(false);
      connect(choose, &QPushButton::clicked, this, &TEditUserParam::pick);
      h->addWidget(choose);
      // The holder replaces the bare line as the editor, so the layout below takes the line and
      // its button together.
      editor_ = holder;
    }
  }
  lay->addWidget(editor_);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* save = buttons->addButton(QStringLiteral("Сохранить"), QDialogButtonBox::AcceptRole);
  save->setObjectName(QStringLiteral("btnSave"));
  QPushButton* cancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("btnCancel"));
  connect(save, &QPushButton::clicked, this, &TEditUserParam::save);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  lay->addWidget(buttons);
  resize(420, sizeHint().height());
}

void TEditUserParam::save() {
  QString stored;
  if (date_) {
    const QDate d = ui::dateOf(date_);
    // A cleared date is stored as an empty string. That is still a value: edit() returns it,
    // whereas a cancel returns nullopt.
    stored = d.isValid() ? toShownDate(d) : QString();
  } else if (row_.type == QLatin1String("FLOAT") && !line_->text().trimmed().isEmpty()) {
    const std::optional<Money> m = paramNumber(line_->text());
    if (!m) {
      ui::ShowInfo(QStringLiteral("Значение параметра «%1» должно быть числом.").arg(row_.name));
      // value_ stays unset and the dialog stays open with the typed text. Blank FLOAT text never
      // gets here; it takes the last branch and is stored as typed.
      return;
    }
    stored = paramNumberText(*m);
  } else {
    stored = line_->text();
  }
  value_ = stored;
  accept();
}

void TEditUserParam::pick() {
  std::optional<counterparties::DirectoryValue> v;
  // No choice leaves the text as it was.
  if (!ui::runAndReport([&] { v = counterparties::pickDirectoryValue(session_, row_.directoryKind, false, this); }) || !v)
    return;
  line_->setText(v->value);
}

std::optional<QString> TEditUserParam::edit(Session& session, const UserParamRow& row, QWidget* parent) {
  // Refused before a dialog is built, so callers see the same nullopt as for a cancel.
  if (row.calc()) return std::nullopt;
  TEditUserParam dialog(session, row, parent);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.value();
}

}  // namespace kv::contract
