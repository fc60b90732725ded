#include "core/office/readlimits.h"

#include <QLocale>

namespace kv::office {

namespace {
QString count(qsizetype n) { return QLocale(QLocale::Russian).toString(qlonglong(n)); }
}  // namespace

QString textCutNote() {
  return QStringLiteral("сохранены первые %1 знаков текста, остальное отброшено").arg(count(kMaxTextChars));
}

QString cellsCutNote() {
  return QStringLiteral("прочитаны первые %1 заполненных ячеек книги, остальные отброшены").arg(count(kMaxWorkbookCells));
}

}  // namespace kv::office
