#include "templates/workingcopy.h"

#include <QFile>

#include "core/files/tempcopies.h"
#include "core/office/docxwriter.h"
#include "templates/wordtemplates.h"

namespace kv::templates {

WorkingCopy::WorkingCopy(const QString& name, const QByteArray& body)
    : written_(body), docx_(office::isZipPackage(body)) {
  QString error;
  path_ = files::writeTempCopy(name + office::wordExtensionFor(body), body, &error);
  if (path_.isEmpty())
    throw TemplateError(error.isEmpty() ? QStringLiteral("Не удалось подготовить документ к редактированию.") : error);
}

WorkingCopy::~WorkingCopy() {
  if (!path_.isEmpty()) QFile::remove(path_);
}

WorkingCopy::State WorkingCopy::readBack() {
  QFile f(path_);
  if (!f.open(QIODevice::ReadOnly)) return State::Missing;
  current_ = f.readAll();
  if (f.error() != QFileDevice::NoError) return State::Missing;
  if (current_ == written_) return State::Unchanged;
  const bool sameKind = docx_ ? readableDocx(current_) : office::isOleDocument(current_);
  return sameKind ? State::Changed : State::WrongKind;
}

QString WorkingCopy::message(State state) const {
  const QString format = docx_ ? QStringLiteral("Word (.docx)") : QStringLiteral("Word 97-2003 (.doc)");
  switch (state) {
    case State::Changed: return {};
    case State::Unchanged:
      return QStringLiteral("Изменений нет: документ в редакторе не сохранён. Сохраните его в редакторе "
                            "в формате %1 и нажмите «Сохранить» ещё раз.")
          .arg(format);
    case State::WrongKind:
      return QStringLiteral("Документ сохранён в редакторе не в формате %1 или повреждён, поэтому не принят. "
                            "Сохраните его в формате %1 и нажмите «Сохранить» ещё раз.")
          .arg(format);
    case State::Missing:
      return QStringLiteral("Рабочая копия документа не найдена или не читается: изменения не сохранены.");
  }
  return {};
}

}  // namespace kv::templates
