#pragma once
// Russian text in the code is written u"Номер"_s: a QString made at compile time, UTF-16 as
// QString holds it, with nothing decoded at run time and no helper of a file's own (helpers of
// one name clash in a unity batch). ASCII names (columns, objectNames, SQL) stay plain literals
// where a QString is taken, QStringLiteral where the type must be QString. A table of
// `const char*` (a static array, a constexpr) keeps plain UTF-8 and reads it with
// QString::fromUtf8 where it is used.
//
// The directive is Qt's own for its literal operators (_s, _L1, _ba); it is set here, once, so
// that every file that writes _s includes this header rather than repeating it.
#include <QString>

using namespace Qt::StringLiterals;
