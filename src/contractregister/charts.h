#pragma once
// The figures behind "Диаграммы": seven pies over a period, of document sums (bills paid and
// not, acts, KS-2, KS-3 and UPD signed and not) and of income and expense contracts by count and
// by sum. Every figure goes through the register's report builder, so it counts only documents
// and contracts the user may see; under the hidden-sums right the sum pies carry no values.
#include <QDate>
#include <QList>
#include <QString>

namespace kv {
struct Session;
}

namespace kv::contractreg {

struct ChartSlice {
  QString label;
  double value = 0;
  quint32 rgb = 0;  // 0xRRGGBB
};

struct PieFigure {
  QString objectName;
  QString title;
  bool sums = true;     // sized by sums (hidden with the contract sums)
  bool hidden = false;  // not drawn: the hidden-sums right, or a contract's own window
  QList<ChartSlice> slices;
};

struct DiagramFilter {
  QDate from, to;  // both needed; both ends included
  bool folderOn = false;
  qint64 folderId = 0;  // the chosen folder with its sub-folders; "Все" narrows nothing
  bool kindOn = false;
  QString kind;  // "Все", "Доходный", "Расходный", "Другой" (an empty or missing kind)
  qint64 contractId = 0;  // > 0: only this contract's documents and the contract itself
  bool withoutContractPies = false;  // a contract card's own window: the contract pies are not drawn
};

// The seven pies in their places: upper row bills, acts, KS-2, KS-3; lower row UPD, contracts by
// count, contracts by sum. Throws DbError.
QList<PieFigure> diagramFigures(const Session& session, const DiagramFilter& filter);

// A picture file name: ".bmp" or ".png" is added only when the name does not end in one already.
QString pictureFileName(const QString& chosen, const QString& selectedFilter);

}  // namespace kv::contractreg
