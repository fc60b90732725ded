#include "core/records/record.h"

#include <QMutex>
#include <QSet>
#include <deque>

#include "core/literals.h"
#include "core/pickers.h"

namespace kv::rec {

namespace {

using T = db::ColType;

const db::Column* findColumn(const db::Table& t, const QString& name) {
  for (const db::Column& c : t.columns)
    if (name.compare(QString::fromUtf8(c.name), Qt::CaseInsensitive) == 0) return &c;
  return nullptr;
}

QMutex& registryMutex() {
  static QMutex m;
  return m;
}

// Stable addresses: declarations are handed out by reference for the whole run.
std::deque<Record>& registry() {
  static std::deque<Record> r;
  return r;
}

}  // namespace

Editor Field::resolvedEditor() const {
  if (editor != Editor::Auto) return editor;
  switch (type) {
    case T::Bit:
      return Editor::Check;
    case T::Counter:
    case T::Integer:
      return Editor::Integer;
    case T::Float:
      return Editor::Decimal;
    case T::Currency:
      return Editor::Money;
    case T::DateTime:
      return Editor::Date;
    case T::Memo:
      return Editor::Memo;
    case T::Image:
      return Editor::None;
    case T::Text:
      return Editor::Line;
  }
  return Editor::Line;
}

ValueKind Field::valueKind() const {
  switch (resolvedEditor()) {
    case Editor::Check:
      return ValueKind::Bool;
    case Editor::Integer:
      return ValueKind::Integer;
    case Editor::Decimal:
      return ValueKind::Decimal;
    case Editor::Money:
      return ValueKind::Money;
    case Editor::Date:
      return ValueKind::Date;
    case Editor::DateTime:
      return ValueKind::DateTime;
    case Editor::Reference:
    case Editor::Folder:
      return textColumn.isEmpty() ? ValueKind::Integer : ValueKind::Text;
    default:
      break;
  }
  switch (type) {
    case T::Image:
      return ValueKind::Blob;
    case T::Bit:
      return ValueKind::Bool;
    case T::Counter:
    case T::Integer:
      return ValueKind::Integer;
    case T::Float:
      return ValueKind::Decimal;
    case T::Currency:
      return ValueKind::Money;
    case T::DateTime:
      return ValueKind::DateTime;
    default:
      return ValueKind::Text;
  }
}

QStringList Field::furtherFields() const {
  QStringList out;
  for (const Fill& f : fillList) out << f.further;
  return out;
}

const Field* Record::field(const QString& column) const {
  for (const Field& f : fields)
    if (f.column.compare(column, Qt::CaseInsensitive) == 0) return &f;
  return nullptr;
}

QStringList Record::groups() const {
  QStringList out;
  for (const Field& f : fields)
    if (f.carded && !out.contains(f.groupName)) out << f.groupName;
  return out;
}

QList<const Field*> Record::inGroup(const QString& group) const {
  QList<const Field*> out;
  for (const Field& f : fields)
    if (f.carded && f.groupName == group) out << &f;
  return out;
}

QList<const Field*> Record::listFields() const {
  QList<const Field*> out;
  for (const Field& f : fields)
    if (f.listed) out << &f;
  return out;
}

QStringList Record::cardColumns() const {
  QStringList out;
  for (const Field& f : fields) {
    if (!f.carded) continue;
    if (!out.contains(f.column)) out << f.column;
    if (!f.textColumn.isEmpty() && !out.contains(f.textColumn)) out << f.textColumn;
  }
  return out;
}

Record resolve(Record record) {
  const db::Table* t = db::mainSchema().find(record.table);
  if (!t) return record;
  for (Field& f : record.fields) {
    if (const db::Column* c = findColumn(*t, f.column)) {
      f.type = c->type;
      f.size = c->type == T::Text ? c->size : 0;
    }
  }
  return record;
}

QStringList checkRecord(const Record& r) {
  QStringList errors;
  const QString where = u"Описание записи %1: "_s.arg(r.table);
  const db::Table* t = db::mainSchema().find(r.table);
  if (!t) return {where + u"таблицы нет в схеме."_s};
  if (r.key.isEmpty() || !findColumn(*t, r.key)) errors << where + u"нет ключа «%1»."_s.arg(r.key);
  QSet<QString> columns, names;
  for (const Field& f : r.fields) {
    const db::Column* c = findColumn(*t, f.column);
    if (!c && !f.queryOnly) errors << where + u"нет поля «%1»."_s.arg(f.column);
    if (f.queryOnly && f.carded) errors << where + u"поле запроса «%1» в карточке."_s.arg(f.column);
    if (columns.contains(f.column.toLower()))
      errors << where + u"поле «%1» описано дважды."_s.arg(f.column);
    columns.insert(f.column.toLower());
    if (f.carded) {
      const QString name = f.objectNameOrColumn();
      if (names.contains(name)) errors << where + u"имя «%1» у двух полей."_s.arg(name);
      names.insert(name);
    }
    if (f.caption.isEmpty() && (f.listed || f.journalled))
      errors << where + u"у поля «%1» нет подписи."_s.arg(f.column);
    if (f.editor == Editor::Reference && f.pickerName.isEmpty())
      errors << where + u"у ссылки «%1» не назван выбор."_s.arg(f.column);
    QStringList pickers{f.pickerName};
    for (const Field::Source& source : f.sources) pickers << source.picker;
    for (const QString& picker : pickers)
      if (!picker.isEmpty() && !pickerRegistered(picker))
        errors << where + u"выбор «%1» поля «%2» не зарегистрирован."_s.arg(picker, f.column);
    for (const Field::Source& source : f.sources)
      if (!source.contractColumn.isEmpty() && !r.field(source.contractColumn))
        errors << where + u"нет поля договора «%1» у ссылки «%2»."_s.arg(source.contractColumn, f.column);
    for (const Field::Fill& fill : f.fillList)
      if (!r.field(fill.column)) errors << where + u"поле «%1» заполняет поле «%2», которого нет."_s.arg(f.column, fill.column);
    if (f.editor == Editor::Folder && !f.folderTable)
      errors << where + u"у папки «%1» не названо дерево."_s.arg(f.column);
    if (!f.textColumn.isEmpty() && !findColumn(*t, f.textColumn))
      errors << where + u"нет поля текста «%1» ссылки «%2»."_s.arg(f.textColumn, f.column);
    if (!f.shownTable.isEmpty()) {
      const db::Table* shown = db::mainSchema().find(f.shownTable);
      if (!shown || !findColumn(*shown, f.shownKey) || !findColumn(*shown, f.shownText))
        errors << where + u"нет текста «%1.%2» ссылки «%3»."_s.arg(f.shownTable, f.shownText, f.column);
    }
    if (c && f.carded) {
      const Editor e = f.resolvedEditor();
      const bool blob = c->type == T::Image;
      const bool memo = c->type == T::Memo;
      const bool numeric = e == Editor::Check || e == Editor::Integer || e == Editor::Decimal;
      if ((blob && e != Editor::None) || (memo && numeric))
        errors << where + u"поле «%1» нельзя править так."_s.arg(f.column);
    }
  }
  if (!r.journalNameColumn.isEmpty() && !findColumn(*t, r.journalNameColumn))
    errors << where + u"нет поля «%1» заголовка журнала."_s.arg(r.journalNameColumn);
  return errors;
}

const Record& declare(Record record) {
  Record resolved = resolve(std::move(record));
  QMutexLocker lock(&registryMutex());
  registry().push_back(std::move(resolved));
  return registry().back();
}

QList<const Record*> allRecords() {
  QMutexLocker lock(&registryMutex());
  QList<const Record*> out;
  for (const Record& r : registry()) out << &r;
  return out;
}

}  // namespace kv::rec
