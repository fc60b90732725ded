#pragma once
// The one-page HTML reports that the program's card viewer shows (the contract card, its
// profitability, an archived contract): a page built line by line with every value escaped, and
// the file "KAR.htm" it is written to in the user's own folder.
#include <QList>
#include <QString>
#include <QStringList>

namespace kv::html {

class HtmlReport {
 public:
  void title(const QString& text);                       // h2
  void rule();                                           // hr
  void section(const QString& text);                     // h3
  void field(const QString& caption, const QString& value);  // h4: caption " : " value
  void line(const QString& text);                        // h4 of its own
  void text(const QString& text);                        // a plain line with a break after it
  void paragraph();                                      // an empty paragraph
  void lineBreak();
  // Width 100 %, border 1, no cell spacing or padding, a header row of captions, each cell the
  // value and a line break.
  void table(const QStringList& header, const QList<QStringList>& rows);
  // The whole page: comments with the time of writing, the head (UTF-8) and the body.
  QString page() const;

 private:
  QStringList body_;
};

// "True"/"False" as "Да"/"Нет"; any other value as it is.
QString yesNoText(const QString& value);

// The report file "KAR.htm" in this run's own folder; empty with a Russian message when the folder
// cannot be made.
QString reportPath(QString* error = nullptr);
// Writes the page over the report file (each report replaces the last); the path, or empty with a
// Russian message in `error`.
QString writeReport(const HtmlReport& report, QString* error = nullptr);

}  // namespace kv::html
