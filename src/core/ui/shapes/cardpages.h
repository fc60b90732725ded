#pragma once
// The host of cards opened "На новой вкладке": a page control whose first page is a list and
// whose other pages each hold one card opened from it. The list's page never moves and nothing is
// put before it; the card pages can be dragged along the tab strip (keepFirstPageInPlace). A card
// page goes as soon as its card closes: the tab is taken away at once and the page (with its card)
// deleted once control is back in the event loop, since the card may be closing from inside one
// of its own handlers.
//
//   auto* pages = new ui::CardPages(this);
//   pages->setListPage(listPage, QStringLiteral("Документы КС"));
//   auto* card = new KsCard(...);
//   pages->openCard(card, QStringLiteral("КС-2 15"));   // freed when the card finishes
#include <QList>
#include <QPointer>
#include <QTabWidget>

class QDialog;

namespace kv::ui {

class CardPages : public QTabWidget {
  Q_OBJECT
 public:
  explicit CardPages(QWidget* parent = nullptr);

  // The list's page: first, never freed by the host.
  void setListPage(QWidget* page, const QString& caption);
  QWidget* listPage() const;

  // A card (a dialog made a plain widget) on a page of its own in a scroll area, after the others
  // and current; the page goes when the dialog finishes. Returns the page.
  QWidget* openCard(QDialog* card, const QString& caption);
  // A page built by the caller; when `card` is given its finishing frees the page, otherwise the
  // caller calls closePage. Returns the page's index.
  int addCardPage(QWidget* page, const QString& caption, QDialog* card = nullptr);
  // Takes the page's tab away and deletes the page later; nothing for the list's page or a page
  // that is not (or no longer) here.
  void closePage(QWidget* page);

  // The card pages, in tab order.
  QList<QWidget*> cardPages() const;
  // The dialog a page holds (the page itself or the one inside it), nullptr when none.
  static QDialog* cardOn(QWidget* page);
  // Asks every card to close as its own close button would, the last page first, each made
  // current before it asks; false (the rest left open) as soon as one stays.
  bool closeCards();
  // Every card page removed and deleted at once, unasked.
  void dropCards();
};

}  // namespace kv::ui
