#pragma once
// Requisites from scanned documents: the text of each file (PDF pages or a picture, through the
// shared text extraction with its OCR program, its time limit and its private working folder),
// the candidates picked out of that text by a table of patterns, and their loading into a
// counterparty. Each file is recognised on its own, so one file's text never stands for another.
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>

namespace kv {
struct Session;
}

namespace kv::counterparties {

// The kinds of found data, as the window lists them.
inline const QString kFoundInn = QStringLiteral("ИНН");
inline const QString kFoundBik = QStringLiteral("БИК");
inline const QString kFoundEmail = QStringLiteral("EMAIL");
inline const QString kFoundPhone = QStringLiteral("ТЕЛЕФОН");
inline const QString kFoundAccount = QStringLiteral("РАС. СЧЕТ");
inline const QString kFoundCorrAccount = QStringLiteral("КОР. СЧЕТ");
const QStringList& foundKinds();

struct FoundValue {
  QString kind;
  QString value;
  bool loaded = false;  // "Уже выбрано"
};

// Every candidate in text order, kind by kind (ИНН, БИК, EMAIL, ТЕЛЕФОН, РАС. СЧЕТ, КОР. СЧЕТ);
// neither deduplicated nor ranked. Digit runs are bounded by anything but a Latin letter, a
// digit or "_", so Cyrillic letters written next to a number leave it found.
QList<FoundValue> findRequisites(const QString& text);

// The files a scan window takes: .pdf, .png, .jpg, .jpeg, .tif, .tiff, .bmp (any letter case).
bool isScanFile(const QString& path);
inline const QString kScanFileFilter =
    QStringLiteral("pdf, png, jpeg, jpg, tif, bmp (*.pdf *.png *.jpeg *.jpg *.tif *.tiff *.bmp)");

struct ScanText {
  QString text;
  QString warning;  // why (part of) the file gave no text; Russian
  bool cancelled = false;
};
// The text of one file: a PDF's pages in order, a picture recognised. Blocking; safe off the
// window's thread (no database).
ScanText recogniseFile(const QString& path, const std::atomic<bool>* cancel = nullptr);

// Loading into the counterparty: an e-mail or telephone contact, a settlement or correspondent
// account of one of its banks. Check IS_SPR_KONTR with the page's own ban; throw RightError,
// DbError.
void addFoundContact(const Session& session, qint64 agentId, const FoundValue& found);
void setFoundAccount(const Session& session, qint64 bankId, const FoundValue& found);

}  // namespace kv::counterparties
