#pragma once
// The paragraphs of a Word document (.docx): the text of the main story, paragraph by paragraph,
// table cells and text boxes included, in document order.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

class QIODevice;

namespace kv::office {

// nullopt with a Russian message when the file is no .docx package, its main part is missing, or
// that part is damaged. A document of more text than kMaxTextChars (readlimits.h) gives its
// first paragraphs up to that bound, and `cut` says so.
std::optional<QStringList> readDocxParagraphs(const QString& path, QString* error = nullptr, QString* cut = nullptr);

// The same from the main part's XML (word/document.xml). A tab stays '\t', a line break '\n'.
std::optional<QStringList> docxParagraphsFromXml(const QByteArray& documentXml, QString* error = nullptr,
                                                 QString* cut = nullptr);
std::optional<QStringList> docxParagraphsFromDevice(QIODevice* documentXml, QString* error = nullptr,
                                                    QString* cut = nullptr);

}  // namespace kv::office
