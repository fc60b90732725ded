#pragma once
// Russian text in the code is written u"Номер"_s: a QString made at compile time, UTF-16 as
// QString holds it, with nothing decoded at run time and no helper of a file's own (helpers of
// one name clash in a unity batch). ASCII names (columns, objectNames, SQL) stay plain literals
// where a QString is taken, QStringLiteral where the type must be QString. Text that must be
// `const char*` (a static table, a constexpr, a function's `const char*` parameter) stays plain
// UTF-8 and is read with QString::fromUtf8 where it becomes a QString.
//
// The directive is Qt's own for its literal operators (_s, _L1, _ba); it is set here, once, so
// that every file that writes _s includes this header rather than repeating it.
#include <QString>

using namespace Qt::StringLiterals;
