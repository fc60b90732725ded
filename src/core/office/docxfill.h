#pragma once
// Filling a Word template (.docx) in memory: every occurrence of a placeholder in the main text
// (word/document.xml; headers, footers and notes are left alone) is replaced by its value.
//
// A placeholder is found in the joined text of a paragraph's runs, so one split over several
// runs of different formatting (as an editor leaves it after a correction) is found too; each
// paragraph of a table cell or a text box is taken alone. The value takes the formatting of the
// run where the placeholder starts; the rest of the placeholder's text leaves the runs it
// covered. Letters are compared without regard to case, as an editor's find does. All
// placeholders are replaced in one pass over the template's own text, so a value that holds a
// placeholder's text stays as it is. A value goes in whole: "\n" (or "\r\n") becomes a line
// break, "\t" a tab; characters XML cannot hold are left out. Only the paragraphs that hold a
// "[" are read as XML; every other byte of the main part is copied as it is (damage there too).
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace kv::office {

class DocxFill {
 public:
  // Gives the placeholder its value. False, nothing changed, for an empty placeholder or one
  // given already (letter case aside): the first value given stands.
  bool ReplacePlaceholder(const QString& placeholder, const QString& value);
  qsizetype size() const { return values_.size(); }

  // The filled package; every part but the main one is copied as it is. nullopt with a Russian
  // message when `package` is no .docx, its main part cannot be read, or the result cannot be
  // written.
  std::optional<QByteArray> fill(const QByteArray& package, QString* error = nullptr) const;
  // The main part's XML text filled; nullopt with a Russian message when it is broken.
  std::optional<QString> fillXml(const QString& documentXml, QString* error = nullptr) const;

 private:
  struct Entry {
    QString placeholder;
    QString value;
  };
  const QString* valueOf(const QString& folded) const;

  QList<Entry> values_;
  QHash<QString, qsizetype> byFolded_;  // the placeholder with its letters folded -> values_
  qsizetype longest_ = 0;
};

// The placeholder's text as the fill compares it: every letter folded to one case.
QString foldedText(const QString& text);

}  // namespace kv::office
