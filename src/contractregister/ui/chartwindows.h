#pragma once
// "Диаграммы" (TFormDiargamm): seven pies of document sums and of income and expense contracts
// over a period, docked on the reports tab or opened by a contract card for its own contract.
#include <QWidget>

#include "contractregister/charts.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QGridLayout;

class QChartView;

namespace kv {
struct Session;
}

namespace kv::contractreg {

class TFormDiargamm : public QWidget {
  Q_OBJECT
 public:
  TFormDiargamm(Session& session, QWidget* parent = nullptr);

  // Set before the first show: the contract the charts count (a card's own window shows only
  // the document pies and no folder filter).
  qint64 contractId = 0;
  bool cardWindow = false;

  // "Обновить": the figures read off the window's thread and drawn when they come.
  void refresh();
  bool reading() const { return reading_; }
  void pickContract();   // "Выбрать"
  void clearContract();  // "Договор" unticked
  // "Сохранить как картинку": the charts as a .bmp or .png picture. False when nothing was saved.
  bool savePicture(const QString& fileName = {});

  const QList<PieFigure>& figures() const { return figures_; }
  QChartView* chart(int i) const { return views_.value(i); }
  QDateEdit *from = nullptr, *to = nullptr;
  QCheckBox *folderBox = nullptr, *contractBox = nullptr, *kindBox = nullptr;
  QComboBox *folderPick = nullptr, *kindPick = nullptr;
  QLineEdit* contractField = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void draw();

  Session& session_;
  bool shownOnce_ = false;
  bool reading_ = false;
  int request_ = 0;  // the newest refresh
  QWidget* filters_ = nullptr;
  QWidget* charts_ = nullptr;
  QList<QChartView*> views_;
  QList<PieFigure> figures_;
};

// "Сохранить как картинку" of a chart window: `what` as a .bmp or .png picture, under fileName
// or one asked for; the extension is added only when the name has none of the two. False when
// nothing was saved (the user was told why).
bool savePictureOf(QWidget* what, QWidget* parent, const QString& fileName = {});

// Opens the card's "Диаграммы" for one contract, modally; `start` is the period's first day.
void showContractDiagrams(Session& session, qint64 contractId, const QString& number, const QDate& start,
                          QWidget* parent = nullptr);

// Docks "Диаграммы" on the reports tab.
void registerDiagrams();

}  // namespace kv::contractreg
