#include "contractregister/ui/filesearchwindow.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QVBoxLayout>

#include "core/dialogs.h"
#include "core/files/fileopening.h"
#include "core/services.h"
#include "core/session.h"
#include "core/shell/docking.h"
#include "core/ui/dialogwindows.h"
#include "core/ui/shapes/dateedit.h"
#include "core/ui/shapes/listform.h"
#include "core/ui/skins.h"

namespace kv::contractreg {

namespace {

QString fswU(const char* s) { return QString::fromUtf8(s); }

// The result's columns with nothing found: the grid before the first search and after "Очистить".
const char* kNoFileHits =
    "SELECT 0 AS ROWKEY, 0 AS ID, '' AS COMMENT, '' AS FILENAME, '' AS IDOBJECT, NULL AS DATE_ADD, '' AS IS_FILES,"
    " 0 AS IS_CAT, 0 AS IS_LINK, '' AS NOMERD, '' AS TYPEOBJECT, '' AS DOP WHERE 0";

ui::ListDeclaration fileHitsDeclaration() {
  using K = shapes::ListColumn::Kind;
  ui::ListDeclaration d;
  d.objectName = fswU("cxGridFiles");
  d.title = fswU("Поиск по файлам");
  d.selectSql = fswU(kNoFileHits);
  d.keyColumn = fswU("ROWKEY");
  d.columns = {{fswU("FILENAME"), fswU("Имя файла"), K::Text, 260},
               {fswU("TYPEOBJECT"), fswU("Тип объекта"), K::Text, 110},
               {fswU("DOP"), fswU("Описание"), K::Text, 240},
               {fswU("COMMENT"), fswU("Примечание"), K::Text, 240},
               {fswU("DATE_ADD"), fswU("Дата добавления"), K::Date, 110}};
  d.hiddenFields = {fswU("ID"), fswU("IDOBJECT"), fswU("IS_FILES"), fswU("IS_CAT"), fswU("IS_LINK"), fswU("NOMERD")};
  d.showAdd = d.showOpen = d.showDelete = false;
  d.showPrint = false;
  d.showRefresh = false;
  d.filterHint = fswU("Для поиска по части текста в фильтре по столбцам, сначала введите знак процента %, далее без "
                   "пробела укажите необходимый фрагмент для поиска");
  return d;
}

QLineEdit* searchLine(const char* name, QWidget* parent) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QLatin1String(name));
  e->setClearButtonEnabled(true);
  return e;
}

// "с ... по" of one range.
QWidget* searchRange(QDateEdit* from, QDateEdit* to, QWidget* parent) {
  auto* w = new QWidget(parent);
  auto* l = new QHBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(from);
  l->addWidget(new QLabel(fswU("по"), w));
  l->addWidget(to);
  l->addStretch(1);
  return w;
}

}  // namespace

TReportFiles::TReportFiles(Session& session, QWidget* parent) : QWidget(parent), session_(session) {
  setObjectName(fswU("TReportFiles"));
  setWindowTitle(fswU("Поиск по файлам"));
  auto* lay = new QVBoxLayout(this);

  auto* panel = new QGroupBox(fswU("Условия поиска"), this);
  panel->setObjectName(fswU("groupFilter"));
  auto* g = new QGridLayout(panel);
  fileName_ = searchLine("editFileName", panel);
  comment_ = searchLine("editComment", panel);
  owner_ = searchLine("editDocument", panel);
  content_ = searchLine("editContent", panel);
  addedFrom_ = ui::makeDateEdit(fswU("dateAddFrom"), panel);
  addedTo_ = ui::makeDateEdit(fswU("dateAddTo"), panel);
  ownerFrom_ = ui::makeDateEdit(fswU("dateDocFrom"), panel);
  ownerTo_ = ui::makeDateEdit(fswU("dateDocTo"), panel);
  int row = 0;
  auto add = [&](const char* caption, QWidget* w, int col) {
    g->addWidget(new QLabel(fswU(caption), panel), row, col * 2);
    g->addWidget(w, row, col * 2 + 1);
  };
  add("Наименование файла", fileName_, 0);
  add("Дата добавления с", searchRange(addedFrom_, addedTo_, panel), 1);
  ++row;
  add("Примечание", comment_, 0);
  add("Дата документа", searchRange(ownerFrom_, ownerTo_, panel), 1);
  ++row;
  add("Номер документа/ контрагент", owner_, 0);
  add("Содержимое файла", content_, 1);
  ++row;
  auto* kinds = new QHBoxLayout;
  const char* names[5] = {"checkContracts", "checkAgents", "checkRequests", "checkLetters", "checkTenders"};
  const char* captions[5] = {"Файлы договоров", "Файлы контрагентов", "Файлы заявок", "Файлы писем", "Файлы тендеров"};
  for (int i = 0; i < 5; ++i) {
    kinds_[i] = new QCheckBox(fswU(captions[i]), panel);
    kinds_[i]->setObjectName(QLatin1String(names[i]));
    kinds_[i]->setChecked(true);
    kinds->addWidget(kinds_[i]);
  }
  kinds->addStretch(1);
  g->addLayout(kinds, row, 0, 1, 4);
  g->setColumnStretch(1, 1);
  g->setColumnStretch(3, 1);
  lay->addWidget(panel);
  // Enter in a text searches.
  for (QLineEdit* e : {fileName_, comment_, owner_, content_})
    connect(e, &QLineEdit::returnPressed, this, &TReportFiles::search);

  list_ = new ui::ListForm(session_, fileHitsDeclaration(), this);
  QAction* openFileAct = nullptr;
  QAction* openOwnerAct = nullptr;
  list_->addCommand(fswU("Искать"), fswU("actSearch"), [this] { search(); });
  list_->addCommand(fswU("Очистить"), fswU("actClear"), [this] { clear(); });
  openFileAct = list_->addCommand(fswU("Открыть файл"), fswU("actOpenFile"), [this] { openFile(); });
  openOwnerAct = list_->addCommand(fswU("Открыть документ\\контрагента"), fswU("actOpenDoc"), [this] { openOwner(); });
  connect(list_, &ui::ListForm::rowActivated, this, [this] { openFile(); });
  QTableView* grid = list_->grid();
  grid->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(grid, &QWidget::customContextMenuRequested, this, [grid, openFileAct, openOwnerAct](const QPoint& at) {
    QMenu menu(grid);
    menu.addAction(openFileAct);
    menu.addAction(openOwnerAct);
    menu.exec(grid->viewport()->mapToGlobal(at));
  });
  lay->addWidget(list_, 1);
  ui::ApplySkin(session_.skinName, this);
}

void TReportFiles::showEvent(QShowEvent* e) {
  ui::applyFontSize(this, session_.fontSize);
  QWidget::showEvent(e);
}

FileSearchFilter TReportFiles::filter() const {
  FileSearchFilter f;
  f.fileName = fileName_->text();
  f.comment = comment_->text();
  f.owner = owner_->text();
  f.content = content_->text();
  f.addedFrom = ui::dateOf(addedFrom_);
  f.addedTo = ui::dateOf(addedTo_);
  f.ownerFrom = ui::dateOf(ownerFrom_);
  f.ownerTo = ui::dateOf(ownerTo_);
  for (int i = 0; i < 5; ++i) f.kinds[i] = kinds_[i]->isChecked();
  return f;
}

void TReportFiles::search() {
  const db::SqlPiece q = fileSearchQuery(session_, filter());
  list_->setQuery(q.sql, q.binds);
  list_->reload();
}

void TReportFiles::clear() {
  for (QLineEdit* e : {fileName_, comment_, owner_, content_}) e->clear();
  for (QDateEdit* d : {addedFrom_, addedTo_, ownerFrom_, ownerTo_}) ui::setDateOf(d, QDate());
  for (QCheckBox* b : kinds_) b->setChecked(true);
  list_->setQuery(fswU(kNoFileHits), {});
  list_->reload();
}

FileHit TReportFiles::currentHit() const {
  auto v = [this](const char* f) { return list_->currentValue(QLatin1String(f)).toString(); };
  return fileHit(list_->currentKey(), v("IS_FILES"), v("TYPEOBJECT"), v("IDOBJECT"), v("NOMERD"));
}

void TReportFiles::openFile() {
  if (list_->currentKey() == 0) return;
  const FileHit h = currentHit();
  files::openFileRow(session_, h.table, h.fileKey);
}

void TReportFiles::openOwner() {
  if (list_->currentKey() == 0) return;
  const FileHit h = currentHit();
  if (!h.owner || h.ownerId == 0) return;
  switch (*h.owner) {
    case FileOwnerKind::Contract:
      openContractCard(session_, h.ownerId, h.ownerNumber, this);
      return;
    case FileOwnerKind::Counterparty:
      openCounterpartyCard(session_, h.ownerId, false, this);
      return;
    case FileOwnerKind::Request:
    case FileOwnerKind::Letter:
    case FileOwnerKind::Tender:
      if (!openObjectCard(fileOwnerCaption(*h.owner), session_, h.ownerId, h.ownerNumber, this))
        ui::ShowInfo(fswU("Карточка этого вида документов в данной версии программы недоступна."));
      return;
  }
}

void registerFileSearch() {
  shell::registerDockedList(shell::DockSlot::FileSearch,
                            [](Session& s, QWidget* host) -> QWidget* { return new TReportFiles(s, host); });
  setFileSearchOpener([](Session& s, QWidget* parent) {
    QDialog dlg(parent);
    dlg.setObjectName(fswU("TReportFilesDialog"));
    dlg.setWindowTitle(fswU("Поиск по файлам"));
    auto* l = new QVBoxLayout(&dlg);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(new TReportFiles(s, &dlg));
    ui::resizeWithinScreen(&dlg, QSize(1100, 700));
    dlg.exec();
  });
}

}  // namespace kv::contractreg
