#include "references/ui/referencebooks.h"

#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/dialogs.h"
#include "core/session.h"
#include "core/ui/shapes/listform.h"
#include "core/ui/skins.h"
#include "counterparties/ui/counterpartylistwindow.h"
#include "references/ui/materialspage.h"
#include "references/ui/parampage.h"

namespace kv::references {

namespace {

// Pages 1, 2 and 8 keep their places so that the others keep their indexes; nobody shows them.
const QList<int> kNeverShown = {1, 2, 8};

}  // namespace

ReferenceBooksWindow::ReferenceBooksWindow(Session& session, QWidget* parent) : QDialog(parent), session_(session) {
  setObjectName(QStringLiteral("TForm3"));
  setWindowTitle(QStringLiteral("Справочник"));
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(2, 2, 2, 2);
  pages_ = new QTabWidget(this);
  pages_->setObjectName(QStringLiteral("RzPageControl1"));
  lay->addWidget(pages_);

  auto holder = [this](const char* sheet) {
    auto* w = new QWidget(pages_);
    w->setObjectName(QString::fromLatin1(sheet));
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    return w;
  };
  auto addBook = [&](const char* sheet, const BookDeclaration& decl, BookPage::Options o, const QString& caption) {
    QWidget* w = holder(sheet);
    auto* p = new BookPage(session, decl, std::move(o), w);
    w->layout()->addWidget(p);
    books_ << p;
    pages_->addTab(w, caption);
  };
  auto addParams = [&](const char* sheet, ParamOwner owner) {
    QWidget* w = holder(sheet);
    auto* p = new ParamPage(session, owner, w);
    w->layout()->addWidget(p);
    params_ << p;
    pages_->addTab(w, paramTable(owner).caption);
  };

  QWidget* agents = holder("TabSheet1");
  counterparties::CounterpartyListWindow::Options ao;
  agents_ = new counterparties::CounterpartyListWindow(session, ao, agents);
  agents->layout()->addWidget(agents_);
  pages_->addTab(agents, QStringLiteral("Контрагенты"));
  pages_->addTab(holder("TabSheet2"), QString());
  pages_->addTab(holder("TabSheet5"), QString());
  addBook("TabSheet6", currencyBook(), {false, false, {}, QStringLiteral("RzToolButton9")}, QStringLiteral("Валюта "));
  addBook("TabSheet7", folderBook(), {true, false, {}, QStringLiteral("RzToolButton5")}, QStringLiteral("Папки"));
  addBook("TabSheet14", roleBook(), {false, true, QStringLiteral("___7.htm"), QStringLiteral("RzToolButton1")},
          QStringLiteral("Роли "));
  {
    QWidget* w = holder("TabSheet15");
    materials_ = new MaterialsPage(session, w);
    w->layout()->addWidget(materials_);
    pages_->addTab(w, QStringLiteral("Материалы"));
  }
  addBook("TabSheet18", unitBook(), {}, QStringLiteral("Ед. измерения"));
  pages_->addTab(holder("TabSheet19"), QString());
  addParams("TabSheet20", ParamOwner::Contract);
  addParams("TabSheet8", ParamOwner::Counterparty);
  addParams("TabSheet9", ParamOwner::Stage);
  addParams("TabSheet10", ParamOwner::Request);
  addParams("TabSheet3", ParamOwner::Tender);
  for (int i : kNeverShown) pages_->setTabVisible(i, false);
  pages_->setTabVisible(kPageFolders, false);

  for (BookPage* b : books_)
    connect(b, &BookPage::pickedRow, this, [this, b] {
      picked_ = b->picked();
      accept();
    });
  connect(pages_, &QTabWidget::currentChanged, this, &ReferenceBooksWindow::pageChanged);

  ui::applyFontSize(this, ui::uiFontSize());
  ui::ApplySkin(session_.skinName, this);
  resize(1100, 720);
}

ReferenceBooksWindow::~ReferenceBooksWindow() = default;

BookPage* ReferenceBooksWindow::bookPage(int page) const {
  switch (page) {
    case kPageCurrencies: return books_[0];
    case kPageFolders: return books_[1];
    case kPageRoles: return books_[2];
    case kPageUnits: return books_[3];
    default: return nullptr;
  }
}

ParamPage* ReferenceBooksWindow::paramPage(int page) const {
  return page >= kPageContractParams && page <= kPageTenderParams ? params_[page - kPageContractParams] : nullptr;
}

int ReferenceBooksWindow::currentPage() const { return pages_->currentIndex(); }

void ReferenceBooksWindow::showPage(int page, bool pick) {
  if (page < 0 || page >= kRefPageCount || kNeverShown.contains(page)) return;
  if (page == kPageFolders) pages_->setTabVisible(kPageFolders, true);
  for (BookPage* b : books_) b->setPickMode(false);
  if (BookPage* b = bookPage(page)) b->setPickMode(pick && page != kPageUnits);
  if (pages_->currentIndex() == page)
    pageChanged(page);
  else
    pages_->setCurrentIndex(page);
}

void ReferenceBooksWindow::pageChanged(int index) {
  for (BookPage* b : books_) b->endNew();
  if (BookPage* b = bookPage(index)) {
    b->clearEditors();
    b->reload();
  } else if (ParamPage* p = paramPage(index)) {
    p->reload();
  } else if (index == kPageMaterials) {
    materials_->load();
  }
}

void ReferenceBooksWindow::done(int r) {
  for (BookPage* b : books_) b->endNew();
  QDialog::done(r);
}

void openReferenceBooks(Session& session, int page, QWidget* parent) {
  ReferenceBooksWindow w(session, parent);
  w.showPage(page);
  w.exec();
}

std::optional<BookPick> pickFromReferenceBooks(Session& session, int page, QWidget* parent) {
  ReferenceBooksWindow w(session, parent);
  w.showPage(page, true);
  w.exec();
  return w.picked();
}

}  // namespace kv::references
