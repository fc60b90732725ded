#pragma once
// The paragraphs of an RTF document: the text of the main story as Unicode. Eight-bit text is
// decoded with the document's code page (\ansicpgN) or the font's character set (\fcharsetN),
// \uN characters are taken as they are; headers, footnotes, pictures and field codes are left out.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace kv::office {

// nullopt when the data is no RTF document (it must start with "{\rtf"). A document of more text
// than kMaxTextChars (readlimits.h) gives its paragraphs up to that bound, and `cut` says so.
std::optional<QStringList> rtfParagraphs(const QByteArray& rtf, QString* cut = nullptr);

// The same for a file; nullopt with a Russian message when it cannot be read or is no RTF.
std::optional<QStringList> readRtfParagraphs(const QString& path, QString* error = nullptr, QString* cut = nullptr);

}  // namespace kv::office
