#pragma once
// Sums of printed documents in Russian words: "один миллион двести тридцать четыре тысячи
// пятьсот шестьдесят семь руб. 89 коп.".
#include <QString>

#include "core/util/money.h"

namespace kv {

// One group of three digits (0 to 999), every word followed by one blank; 0 and numbers outside
// the range give an empty text. Masculine false gives "одна", "две" (for thousands).
QString HundredsInWords(int number, bool masculine);

// The amount rounded to kopecks (half away from zero): the roubles in words, "руб. ", the
// kopecks in digits without a leading zero, " коп.". A kopeck part that rounds up to a whole
// rouble is carried into the roubles. A negative amount starts with "минус "; groups above the
// billions are spelled in trillions, so every Money value has its words.
QString AmountInWords(Money value);

// A whole count in words, as printed forms spell the number of lines or sheets: "двадцать два",
// "ноль"; feminine for nouns such as "единица". No trailing blank. |number| below 10^15.
QString CountInWords(int64_t number, bool masculine = true);

}  // namespace kv
