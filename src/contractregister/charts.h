#pragma once
// The figures behind "Диаграммы": seven pies over a period, of document sums (bills paid and
// not, acts, KS-2, KS-3 and UPD signed and not) and of income and expense contracts by count and
// by sum. Every figure goes through the register's report builder, so it counts only documents
// and contracts the user may see; under the hidden-sums right the sum pies carry no values.
#include <QDate>
#include <QList>
#include <QString>

#include "core/db/sqlpiece.h"

namespace kv {
struct Session;
namespace db {
class Database;
}
}  // namespace kv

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

// The statements behind the pies, made from the session on the window's thread without a read:
// the figures as drawn, their slices' values still 0, and one statement per slice in their
// order; the same without the folder, for when the chosen folder is the root "Все".
struct DiagramReads {
  QList<PieFigure> figures;
  QList<db::SqlPiece> values;
  QList<db::SqlPiece> valuesAtRoot;  // empty: no folder chosen
  qint64 folderId = 0;
};
DiagramReads diagramReads(const Session& session, const DiagramFilter& filter);
// The figures with their values, read through `db` (the session's read worker's connection, off
// the window's thread). Throws DbError.
QList<PieFigure> readDiagramFigures(const db::Database& db, const DiagramReads& reads);

// The seven pies in their places: upper row bills, acts, KS-2, KS-3; lower row UPD, contracts by
// count, contracts by sum; read on the session's own connection. Throws DbError.
QList<PieFigure> diagramFigures(const Session& session, const DiagramFilter& filter);

// A picture file name: ".bmp" or ".png" is added only when the name does not end in one already.
QString pictureFileName(const QString& chosen, const QString& selectedFilter);

}  // namespace kv::contractreg
