#pragma once
// The text of the files whose readers are outside code (.doc through catdoc, PDF through
// Poppler, pictures and scanned pages through tesseract), read in the calling process. Only the
// reader helper (readerhelper.h) calls it; the program asks the helper.
#include <functional>

#include "core/files/textextract.h"

namespace kv::files {

// `progress` is called before each page is recognised. A .doc gives its text as catdoc wrote it
// (paragraphs one a line); nothing of `html` is set.
FileText readOutsideText(const QString& path, const std::function<void()>& progress = {});

}  // namespace kv::files
