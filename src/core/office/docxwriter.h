#pragma once
// Writing .docx packages with libzip, in memory: a copy of a package with some of its parts
// replaced, a new package of given parts, and the empty document new templates start from. What
// a person may open later is always a whole package: nothing is written when a step fails.
#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace kv::office {

class ZipPackage;

// Every part of `source` in the archive's order; a part named in `replaced` (as the archive
// spells it) gets those bytes, deflated, every other part is copied as it is stored, compressed
// bytes, method and time included. nullopt with a Russian message in `error` on failure.
std::optional<QByteArray> rewritePackage(const ZipPackage& source, const QHash<QString, QByteArray>& replaced,
                                         QString* error = nullptr);

// A new package of these parts in this order, deflated, every part with one fixed time, so the
// same parts always give the same bytes.
using PackageParts = QList<std::pair<QString, QByteArray>>;
std::optional<QByteArray> writePackage(const PackageParts& parts, QString* error = nullptr);

// The empty Word document (one empty paragraph, an A4 page, Russian text defaults) made by
// writePackage: every new template starts as exactly these bytes.
const QByteArray& emptyDocx();

// What a stored Word document is by its first bytes: a ZIP package (.docx), an OLE compound
// file (.doc, the older format), or neither.
bool isZipPackage(QByteArrayView bytes);
bool isOleDocument(QByteArrayView bytes);
// ".docx" for a package, ".doc" for anything else.
QString wordExtensionFor(QByteArrayView bytes);

}  // namespace kv::office
