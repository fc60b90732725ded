#include "core/ui/shapes/cardpages.h"

#include <QDialog>
#include <QFrame>
#include <QScrollArea>

#include "core/ui/shapes/pagedrag.h"

namespace kv::ui {

CardPages::CardPages(QWidget* parent) : QTabWidget(parent) { keepFirstPageInPlace(this); }

void CardPages::setListPage(QWidget* page, const QString& caption) {
  if (count() > 0 && widget(0) != page) {
    QWidget* old = widget(0);
    removeTab(0);
    delete old;
  }
  if (indexOf(page) < 0) insertTab(0, page, caption);
  setTabText(0, caption);
}

QWidget* CardPages::listPage() const { return count() > 0 ? widget(0) : nullptr; }

QWidget* CardPages::openCard(QDialog* card, const QString& caption) {
  // The card scrolls inside its page rather than widening the window past the screen.
  auto* page = new QScrollArea(this);
  page->setObjectName(QStringLiteral("cardPage"));
  page->setWidgetResizable(true);
  page->setFrameShape(QFrame::NoFrame);
  card->setWindowFlags(Qt::Widget);
  page->setWidget(card);
  addCardPage(page, caption, card);
  card->show();
  return page;
}

int CardPages::addCardPage(QWidget* page, const QString& caption, QDialog* card) {
  page->setWindowFlags(Qt::Widget);
  const int i = addTab(page, caption);
  setCurrentIndex(i);
  page->show();
  if (card) {
    QPointer<QWidget> held(page);
    connect(card, &QDialog::finished, this, [this, held] {
      if (held) closePage(held);
    });
  }
  return i;
}

void CardPages::closePage(QWidget* page) {
  const int i = page ? indexOf(page) : -1;
  if (i <= 0) return;  // page 0 is the list itself
  removeTab(i);
  page->deleteLater();
}

QList<QWidget*> CardPages::cardPages() const {
  QList<QWidget*> out;
  for (int i = 1; i < count(); ++i) out << widget(i);
  return out;
}

QDialog* CardPages::cardOn(QWidget* page) {
  if (!page) return nullptr;
  if (auto* d = qobject_cast<QDialog*>(page)) return d;
  return page->findChild<QDialog*>();
}

bool CardPages::closeCards() {
  for (int i = count() - 1; i > 0; --i) {
    QWidget* page = widget(i);
    QDialog* card = cardOn(page);
    if (!card) continue;
    setCurrentIndex(i);
    bool closed = false;
    const QMetaObject::Connection c = connect(card, &QDialog::finished, this, [&closed] { closed = true; });
    card->reject();
    disconnect(c);
    if (!closed) return false;
  }
  return true;
}

void CardPages::dropCards() {
  while (count() > 1) delete widget(1);
}

}  // namespace kv::ui
