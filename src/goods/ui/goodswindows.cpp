#include "goods/ui/goodswindows.h"

#include "goods/ui/exchange1cwindow.h"
#include "goods/ui/goodsimportwindow.h"
#include "goods/ui/pricechangewindow.h"
#include "goods/ui/specificationlist.h"

#include <QDialog>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/db/database.h"
#include "core/dialogs.h"
#include "core/records/record.h"
#include "core/session.h"
#include "core/shell/docking.h"
#include "core/ui/shapes/listform.h"

namespace kv::goods {

namespace {

QString wt(const char* s) { return QString::fromUtf8(s); }

QDoubleSpinBox* spin(const ui::CardForm& card, const char* column) {
  return qobject_cast<QDoubleSpinBox*>(card.editor(wt(column)));
}

Money spinMoney(const ui::CardForm& card, const char* column) {
  const QDoubleSpinBox* s = spin(card, column);
  return s ? Money::fromDouble(s->value()) : Money();
}

}  // namespace

TEDIT_GOODS::TEDIT_GOODS(Session& session, QWidget* parent) : ui::CardForm(session, goodsRecord(), parent) {
  setObjectName(wt("TEDIT_GOODS"));
  QVBoxLayout* outer = outerLayout();
  outer->addLayout(formRows(QStringList{wt("GOOD_NAME"), wt("MEASURE"), wt("CODE"), wt("NUM"), wt("PRICE"),
                                        wt("PERCENT_SALE"), wt("PECENT_NDS"), wt("KATEGORY"), wt("PRICE_NDS"), wt("NDS"),
                                        wt("NUMBER_PP")}));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  save_ = new QPushButton(wt("Сохранить"), this);
  save_->setObjectName(wt("btnSave"));
  auto* cancel = new QPushButton(wt("Отмена"), this);
  cancel->setObjectName(wt("btnCancel"));
  buttons->addWidget(save_);
  buttons->addWidget(cancel);
  outer->addLayout(buttons);
  connect(save_, &QPushButton::clicked, this, [this] { saveAndClose(); });
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
  // No journal entry for goods.
  journalEntry = [](const QList<shapes::FieldChange>&) { return shapes::JournalEntry{}; };
  // A new item's number is one above the catalogue's largest at the moment of the write.
  writeExtra = [this](const db::Database& db) {
    if (isNew())
      db.exec(wt("UPDATE GOODS SET NUMBER_PP = ? WHERE ID = ?"), {nextNumberPp(db, key()), key()});
  };
  const std::pair<const char*, LeftField> leaving[] = {
      {"PRICE", LeftField::Price}, {"PRICE_NDS", LeftField::PriceNds}, {"PECENT_NDS", LeftField::Rate}};
  for (const auto& [column, field] : leaving)
    if (QDoubleSpinBox* s = spin(*this, column))
      connect(s, &QDoubleSpinBox::editingFinished, this, [this, f = field] { leave(f); });
}

void TEDIT_GOODS::leave(LeftField field) {
  const ItemPrices typed{spinMoney(*this, "PRICE"), spinMoney(*this, "PRICE_NDS"), spinMoney(*this, "NDS")};
  const auto r = recalcItem(field, typed, spinMoney(*this, "PECENT_NDS"));
  if (!r) return;
  spin(*this, "PRICE")->setValue(r->price.toDouble());
  spin(*this, "PRICE_NDS")->setValue(r->priceNds.toDouble());
  spin(*this, "NDS")->setValue(r->nds.toDouble());
}

TLIST_GOODS::TLIST_GOODS(Session& session, bool selectMode, QWidget* parent)
    : QWidget(parent), session_(session), selectMode_(selectMode) {
  setObjectName(wt("TLIST_GOODS"));
  setWindowTitle(wt("Номенклатура"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  list_ = new ui::ListForm(session, goodsList(), this);
  layout->addWidget(list_);
  list_->onAdd = [this] { addGood(); };
  list_->onOpen = [this](qint64 key) {
    if (selectMode_) {
      pick();
      return;
    }
    editGood(key);
  };
  list_->onDelete = [this](qint64 key) { session_.db->exec(wt("DELETE FROM GOODS WHERE ID = ?"), {key}); };
  list_->deleteQuestion = wt("Удалить запись?");
  list_->addCommand(wt("Изменения цен"), wt("actChangePrice"), [this] { changePrices(); }, ui::ListForm::Place::End);
  list_->addCommand(wt("Загрузить из Excel"), wt("actImportExcel"), [this] { importGoods(); }, ui::ListForm::Place::End);
  if (selectMode_) {
    QAction* choose = list_->addCommand(wt("Выбрать"), wt("actPick"), [this] { pick(); });
    connect(list_, &ui::ListForm::reloaded, choose, [this, choose] { choose->setEnabled(list_->rowCount() > 0); });
    // The picker's "Редактировать" stays: a double click chooses.
  }
  list_->reload();
}

bool TLIST_GOODS::pick() {
  const qint64 key = list_->currentKey();
  if (key == 0) return false;
  picked_ = PickedGood{key,
                       list_->currentValue(wt("GOOD_NAME")).toString(),
                       Money::parse(list_->currentValue(wt("PRICE")).toString()).value_or(Money()),
                       Money::parse(list_->currentValue(wt("PERCENT_SALE")).toString()).value_or(Money()),
                       Money::parse(list_->currentValue(wt("PECENT_NDS")).toString()).value_or(Money()),
                       list_->currentValue(wt("NAME_KATEGORY")).toString()};
  emit picked_done();
  return true;
}

void TLIST_GOODS::changePrices() {
  QList<qint64> keys;
  if (!ui::runAndReport([&] { keys = list_->allKeys(); })) return;
  TCHANGE_PRICE window(session_, this);
  window.fill(keys);
  if (showPriceChange)
    showPriceChange(window);
  else
    window.exec();
  list_->reload();
}

void TLIST_GOODS::importGoods() {
  ImportTarget target;
  target.categoryId = list_->currentFolder();
  TSPECIF_IMPORT window(session_, target, this);
  if (showImport)
    showImport(window);
  else
    window.exec();
  list_->reload();
}

void TLIST_GOODS::addGood() { runCard(0, true); }

void TLIST_GOODS::editGood(qint64 key) {
  if (key != 0) runCard(key, false);
}

void TLIST_GOODS::runCard(qint64 key, bool isNew) {
  if (isNew) {
    qint64 category = list_->currentFolder();
    if (category == 0) category = session_.db->scalar(wt("SELECT MIN(ID) FROM GOODS_KATEGORY WHERE PARENT = 0 AND TRIM(NAME_KATEGORY) = ?"), {wt("Все")}).toLongLong();
    key = session_.db->insert(wt("GOODS"), {{wt("KATEGORY"), category}, {wt("NUMBER_PP"), 0}});
  }
  TEDIT_GOODS card(session_, this);
  if (!card.load(key, isNew)) return;
  if (showCard)
    showCard(card);
  else
    card.exec();
  list_->reload();
  list_->selectKey(key);
}

std::optional<PickedGood> pickGood(Session& session, QWidget* parent) {
  QDialog dialog(parent);
  dialog.setWindowTitle(wt("Номенклатура"));
  dialog.resize(1000, 600);
  auto* layout = new QVBoxLayout(&dialog);
  auto* list = new TLIST_GOODS(session, true, &dialog);
  layout->addWidget(list);
  QObject::connect(list, &TLIST_GOODS::picked_done, &dialog, &QDialog::accept);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return list->picked();
}

void registerGoodsWindows() {
  registerSpecificationWindows();
  registerExchange1C();
  shell::registerDockedList(shell::DockSlot::Goods,
                            [](Session& s, QWidget* host) -> QWidget* { return new TLIST_GOODS(s, false, host); });
  registerPicker(wt("goods"), [](Session& s, const PickContext&, QWidget* parent) -> std::optional<Picked> {
    const auto g = pickGood(s, parent);
    if (!g) return std::nullopt;
    return toPicked(*g);
  });
}

}  // namespace kv::goods
