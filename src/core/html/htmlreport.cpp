/*
 * Builds an HTML page as a list of body fragments and writes it to one report file. The building
 * methods append to that list in call order, which is the order on the page. page() wraps the
 * fragments in the fixed head and tail when called, and writeReport encodes the result and
 * replaces the file.
 */
#include "core/html/htmlreport.h"

#include <QDateTime>
#include <QDir>
#include <QLocale>
#include <QSaveFile>

#include "core/files/tempcopies.h"

namespace kv::html {

namespace {
// Escapes angle brackets, ampersands and double quotes, so a value shows as text and cannot open a
// tag. Body text from callers must pass through here before it is appended.
QString esc(const QString& s) { return s.toHtmlEscaped(); }
}  // namespace

void HtmlReport::title(const QString& text) { body_ << QStringLiteral("<h2>") + esc(text) + QStringLiteral("</h2>"); }
void HtmlReport::rule() { body_ << QStringLiteral("<hr>"); }
void HtmlReport::section(const QString& text) {
  body_ << QStringLiteral("<h3>") + esc(text) + QStringLiteral("</h3>");
}
void HtmlReport::field(const QString& caption, const QString& value) {
  body_ << QStringLiteral("<h4>") + esc(caption) + QStringLiteral(" : ") + esc(value) + QStringLiteral("</h4>");
}
void HtmlReport::line(const QString& text) { body_ << QStringLiteral("<h4>") + esc(text) + QStringLiteral("</h4>"); }
// Line feeds inside the text are not converted, so a browser shows them as spaces; callers wanting
// separate lines call this once per line.
void HtmlReport::text(const QString& text) { body_ << esc(text) + QStringLiteral("<br>"); }
void HtmlReport::paragraph() { body_ << QStringLiteral("<p></p>"); }
void HtmlReport::lineBreak() { body_ << QStringLiteral("<br>"); }

// Row lengths are not compared with the header: a shorter row simply gets fewer cells. An empty
// list of rows still gives the header row.
void HtmlReport::table(const QStringList& header, const QList<QStringList>& rows) {
  body_ << QStringLiteral("<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"0\">");
  auto row = [this](const QStringList& cells, bool head) {
    QString r = QStringLiteral("<tr valign=\"top\" align=\"left\">");
    // The break follows the value even when it is empty, so no cell is written without content.
    for (const QString& c : cells)
      r += (head ? QStringLiteral("<th>") : QStringLiteral("<td>")) + esc(c) + QStringLiteral("<br>") +
           (head ? QStringLiteral("</th>") : QStringLiteral("</td>"));
    body_ << r + QStringLiteral("</tr>");
  };
  row(header, true);
  for (const QStringList& r : rows) row(r, false);
  body_ << QStringLiteral("</table>");
}

QString HtmlReport::page() const {
  // The clock is read once, so the date and time in the comment belong to the same moment even
  // around midnight.
  const QDateTime now = QDateTime::currentDateTime();
  const QLocale ru(QLocale::Russian);
  QStringList out{QStringLiteral("<!-- HTML-файл сгенерирован -->"),
                  QStringLiteral("<!-- Дата и время генерации: ") + ru.toString(now.date(), QLocale::ShortFormat) +
                      QStringLiteral(" || ") + ru.toString(now.time(), QLocale::ShortFormat) + QStringLiteral(" -->"),
                  QStringLiteral("<!-- -->"),
                  QStringLiteral("<html>"),
                  QStringLiteral("<head><title></title><meta charset=\"utf-8\"></head>"),
                  QString(),
                  QStringLiteral("<body>")};
  // The fragments are copied, not consumed: more can be added afterwards, and another call gives a
  // new page with a new time.
  out << body_;
  out << QStringLiteral("</body>") << QStringLiteral("</html>");
  return out.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString yesNoText(const QString& value) {
  // Case is ignored, so "TRUE" also gives "Да"; an empty value or "1" comes back unchanged.
  if (value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return QStringLiteral("Да");
  if (value.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return QStringLiteral("Нет");
  return value;
}

QString reportPath(QString* error) {
  const QString folder = files::tempCopyFolder(error);
  return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("KAR.htm"));
}

QString writeReport(const HtmlReport& report, QString* error) {
  const QString path = reportPath(error);
  if (path.isEmpty()) return {};
  // QSaveFile writes to a temporary file and puts it in place only on commit, so a failed write
  // leaves the previous report intact.
  QSaveFile f(path);
  // UTF-8 matches the charset declared in the page's head. The write is checked against the byte
  // count, which for Cyrillic is larger than the character count.
  const QByteArray bytes = report.page().toUtf8();
  // The steps run in order and stop at the first failure, so commit is not reached after a short
  // write.
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
    if (error) *error = QStringLiteral("Не удалось записать отчёт %1: %2").arg(path, f.errorString());
    return {};
  }
  return path;
}

}  // namespace kv::html
