#pragma once
// Bounds of the readers of attached office files. No real document comes near them; a file that
// does (crafted or damaged) is read up to them, so neither memory nor the stored text grows
// without end.
#include <QString>

namespace kv::office {

// Characters of text one file gives (its search text, and its HTML page each).
constexpr qsizetype kMaxTextChars = 10'000'000;
// Filled cells one workbook gives, over all its sheets.
constexpr qsizetype kMaxWorkbookCells = 2'000'000;
// Groups an RTF reader keeps apart; deeper ones take their parent's state.
constexpr int kMaxRtfDepth = 1000;

// What a reader tells when it stopped at a bound (Russian, to follow "Текст файла ... сохранён
// не полностью: ").
QString textCutNote();
QString cellsCutNote();

}  // namespace kv::office
