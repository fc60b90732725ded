#include "core/ui/journal/journalwindow.h"

#include <QDateEdit>
#include <QHash>
#include <QHeaderView>
#include <QPointer>
#include <QTableView>
#include <QVBoxLayout>

#include "core/journal/journal.h"
#include "core/records/record.h"
#include "core/services.h"
#include "core/session.h"
#include "core/ui/celltips.h"
#include "core/ui/shapes/listform.h"
#include "core/ui/skins.h"

namespace kv {

namespace {

// Jurnal as its list shows it.
const rec::Record& journalRecord() {
  static const rec::Record& r = rec::declare({QStringLiteral("Jurnal"), QStringLiteral("KOD"), {
      rec::Field(QStringLiteral("DATE_ADD"), QStringLiteral("Дата")).as(rec::Editor::DateTime),
      rec::Field(QStringLiteral("USER_ADD"), QStringLiteral("Пользователь")),
      rec::Field(QStringLiteral("TYPE_ADD"), QStringLiteral("Тип")),
      // Descriptions of changes run long: a fixed width instead of fitting the longest one.
      rec::Field(QStringLiteral("VALUE_ADD"), QStringLiteral("Значение")).width(450),
  }, {}, {}});
  return r;
}

ui::ListDeclaration journalDeclaration() {
  ui::ListDeclaration s;
  s.objectName = QStringLiteral("gridJurnal");
  s.title = QStringLiteral("Журнал изменений");
  s.selectSql = QStringLiteral(
      "SELECT KOD, DATE_ADD, USER_ADD, TYPE_ADD, VALUE_ADD, DOG_ID, DOG_TYPE FROM Jurnal");
  s.keyColumn = QStringLiteral("KOD");
  s.columns = shapes::listColumns(journalRecord());
  s.hiddenFields = {QStringLiteral("DOG_ID"), QStringLiteral("DOG_TYPE")};
  // Entries of the same second keep the order they were written in.
  s.orderBy = QStringLiteral("DATE_ADD DESC, KOD DESC");
  s.periodField = QStringLiteral("DATE_ADD");
  s.filterRow = true;
  s.showAdd = s.showOpen = s.showDelete = false;
  // "Обновить", "Печать", "Excel": no HTML export.
  s.showExport = s.showPrint = true;
  s.showHtml = false;
  s.printFirst = true;
  return s;
}

}  // namespace

TFormJurnal::TFormJurnal(Session& session, QWidget* parent) : QDialog(parent), session_(session) {
  setObjectName(QStringLiteral("TFormJurnal"));
  setWindowTitle(QStringLiteral("Журнал изменений"));
  resize(960, 560);

  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(4, 4, 4, 4);
  list_ = new ui::ListForm(session_, journalDeclaration(), this);
  lay->addWidget(list_);
  // One longer than its column shows whole on hover.
  ui::showWholeTextsOnHover(list_->grid());
  connect(list_, &ui::ListForm::reloaded, this, [this] {
    ++loads_;
    fillRowWithValue();
  });
  connect(list_, &ui::ListForm::rowActivated, this, [this] {
    const QModelIndex idx = list_->grid()->currentIndex();
    if (idx.isValid()) activateRow(idx.row());
  });

  list_->onRefresh = [this] { refresh(); };

  // The first show loads these dates; every later show sets them again.
  const QDate today = session_.now().date();
  list_->setPeriod(defaultFrom(today), today);
}

TFormJurnal::~TFormJurnal() = default;

void TFormJurnal::setVisible(bool visible) {
  if (!visible || isVisible()) {
    QDialog::setVisible(visible);
    return;
  }
  ui::applyFontSize(this, session_.fontSize);
  const int before = loads_;
  const QDate today = session_.now().date();
  list_->setPeriod(defaultFrom(today), today);  // reloads a list that was loaded before
  QDialog::setVisible(true);                    // the first show loads the list itself
  if (loads_ == before) list_->reload();
}

void TFormJurnal::fillRowWithValue() {
  // The description takes the room the other columns leave, also under a layout stored before
  // (the header stretches a last column that is narrower than that room, never one wider).
  QHeaderView* h = list_->grid()->horizontalHeader();
  int last = -1;
  for (int v = h->count() - 1; v >= 0 && last < 0; --v)
    if (!h->isSectionHidden(h->logicalIndex(v))) last = h->logicalIndex(v);
  if (last < 0 || (h->stretchLastSection() && h->length() <= h->viewport()->width())) return;
  h->setStretchLastSection(false);
  h->resizeSection(last, h->minimumSectionSize());
  h->setStretchLastSection(true);
}

void TFormJurnal::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  fillRowWithValue();  // after the list's own show, which applies the stored layout
  // Laid out by now, so the skin sees the panels' real widths.
  ui::ApplySkin(session_.skinName, this);
}

void TFormJurnal::refresh() {
  const QDate today = session_.now().date();
  QDate from = list_->periodFrom() ? list_->periodFrom()->date() : QDate();
  QDate to = list_->periodTo() ? list_->periodTo()->date() : QDate();
  if (!from.isValid()) from = defaultFrom(today);
  if (!to.isValid()) to = today;
  const int before = loads_;
  list_->setPeriod(from, to);
  if (loads_ == before) list_->reload();
}

void TFormJurnal::activateRow(int row) {
  bool ok = false;
  const qint64 id = list_->value(row, QStringLiteral("DOG_ID")).toLongLong(&ok);
  if (!ok || id <= 0) return;
  if (list_->value(row, QStringLiteral("DOG_TYPE")).toString() != kJournalContract) return;
  // The journal keeps only the key; the card reads the number itself.
  openContractCard(session_, id, QString(), this);
}

void openJournalWindow(Session& session, QWidget* parent) {
  static QHash<const Session*, QPointer<TFormJurnal>> windows;
  QPointer<TFormJurnal>& w = windows[&session];
  if (!w) w = new TFormJurnal(session, parent);
  w->exec();
}

}  // namespace kv
