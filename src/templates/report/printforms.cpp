#include "templates/report/printforms.h"

#include <QDir>
#include <QFileInfo>

#include "core/db/database.h"
#include "core/db/schema.h"
#include "core/db/upgrade.h"
#include "core/refusal.h"
#include "core/session.h"
#include "templates/report/builtinforms.h"

namespace kv::report {

void openPrintForms(db::Database& forms, const QString& dbFolder) {
  const QString path = QDir(dbFolder).filePath(kPrintFormsFile);
  if (!QFileInfo(path).isFile())
    throw Refusal(QStringLiteral("Не найден файл печатных форм «%1» в папке «%2». Скопируйте его туда из "
                                 "поставки программы.")
                      .arg(kPrintFormsFile, QDir::toNativeSeparators(QDir(dbFolder).absolutePath())));
  forms.open(path);
  if (!db::schemaIsComplete(forms, db::printFormsSchema())) db::upgradeSchema(forms, db::printFormsSchema());
  addMissingBuiltinForms(forms);
}

const FormNode* FormTree::find(const NodeKey& key) const {
  for (const FormNode& n : nodes)
    if (n.key == key) return &n;
  return nullptr;
}

const db::Database& PrintForms::main() const { return session_.database(); }

FormTree PrintForms::tree(int kind) const {
  FormTree t;
  const NodeKey builtinGroup{NodeKind::Group, kBuiltinGroup}, userGroup{NodeKind::Group, kUserGroup};
  t.nodes.push_back({builtinGroup, builtinGroup, QStringLiteral("Основные"), 0, 0});
  QSqlQuery q = forms_.exec(QStringLiteral("SELECT ID, NAMEFORM, STATICKEY, SORTS FROM PRINT_FORMS WHERE TYPEID = ? "
                                           "ORDER BY SORTS, ID"),
                            {kind});
  while (q.next()) {
    t.nodes.push_back({{NodeKind::Builtin, q.value(0).toLongLong()}, builtinGroup, q.value(1).toString(),
                       q.value(2).toInt(), q.value(3).toInt()});
    if (!t.first) t.first = t.nodes.back().key;
  }
  forms_.check(q);
  t.nodes.push_back({userGroup, userGroup, QStringLiteral("Пользовательские"), 0, 0});
  QSqlQuery u = main().exec(QStringLiteral("SELECT ID, NAMEFORM, STATICKEY FROM PRINT_FORMS_USER WHERE TYPEID = ? ORDER BY ID"),
                            {kind});
  while (u.next()) {
    t.nodes.push_back({{NodeKind::User, u.value(0).toLongLong()}, userGroup, u.value(1).toString(), u.value(2).toInt(), 0});
    if (!t.first) t.first = t.nodes.back().key;
  }
  main().check(u);
  return t;
}

std::vector<DataSetQuery> PrintForms::dataSets(const FormNode& node) const {
  std::vector<DataSetQuery> out;
  if (node.key.kind == NodeKind::Group) return out;
  QStringList columns;
  for (int i = 1; i <= kDataSetSlots; ++i)
    columns << QStringLiteral("QUERY%1, PARAM%1, NAMEPARAM%1").arg(i);
  QSqlQuery q = forms_.exec(QStringLiteral("SELECT %1 FROM PRINT_FORMS WHERE STATICKEY = ? ORDER BY ID LIMIT 1")
                                .arg(columns.join(QStringLiteral(", "))),
                            {node.staticKey});
  if (q.next()) {
    for (int i = 0; i < kDataSetSlots; ++i) {
      DataSetQuery d{q.value(i * 3 + 2).toString(), q.value(i * 3).toString(), parseAliasLines(q.value(i * 3 + 1).toString())};
      if (!d.isEmpty()) out.push_back(std::move(d));
    }
  }
  forms_.check(q);
  return out;
}

QByteArray PrintForms::templateOf(const NodeKey& node) const {
  switch (node.kind) {
    case NodeKind::Builtin: return forms_.scalar(QStringLiteral("SELECT DATAFORM FROM PRINT_FORMS WHERE ID = ?"), {node.id}).toByteArray();
    case NodeKind::User: return main().scalar(QStringLiteral("SELECT DATAFORM FROM PRINT_FORMS_USER WHERE ID = ?"), {node.id}).toByteArray();
    case NodeKind::Group: break;
  }
  return {};
}

NodeKey PrintForms::createFrom(int kind, const NodeKey& source, const QString& name) const {
  if (source.kind == NodeKind::Group) throw Refusal(QStringLiteral("Необходимо выбрать печатную форму из списка!"));
  const db::Database& from = source.kind == NodeKind::Builtin ? forms_ : main();
  const QString table = source.kind == NodeKind::Builtin ? QStringLiteral("PRINT_FORMS") : QStringLiteral("PRINT_FORMS_USER");
  QSqlQuery q = from.exec(QStringLiteral("SELECT STATICKEY, DATAFORM FROM %1 WHERE ID = ?").arg(table), {source.id});
  if (!q.next()) {
    from.check(q);
    throw Refusal(QStringLiteral("Печатная форма не найдена: её, возможно, удалили. Обновите список."));
  }
  const qint64 id = main().insert(QStringLiteral("PRINT_FORMS_USER"),
                                  {{QStringLiteral("TYPEID"), kind},
                                   {QStringLiteral("USERFORM"), 1},
                                   {QStringLiteral("STATICKEY"), q.value(0)},
                                   {QStringLiteral("NAMEFORM"), name},
                                   {QStringLiteral("DATAFORM"), q.value(1).toByteArray()}});
  return {NodeKind::User, id};
}

void PrintForms::rename(const NodeKey& node, const QString& name) const {
  if (node.kind == NodeKind::Group) return;
  if (node.kind == NodeKind::Builtin) throw Refusal(QStringLiteral("Основные печатные формы нельзя переименовать!"));
  main().exec(QStringLiteral("UPDATE PRINT_FORMS_USER SET NAMEFORM = ? WHERE ID = ?"), {name, node.id});
}

void PrintForms::remove(const NodeKey& node) const {
  if (node.kind == NodeKind::Group) return;
  if (node.kind == NodeKind::Builtin) throw Refusal(QStringLiteral("Основные печатные формы нельзя удалить!"));
  main().exec(QStringLiteral("DELETE FROM PRINT_FORMS_USER WHERE ID = ?"), {node.id});
}

void PrintForms::checkMayEdit(const NodeKey& node) const {
  if (node.kind == NodeKind::Builtin && session_.rights.banned(QStringLiteral("IS_SH")))
    throw Refusal(QStringLiteral("Вам запрещено редактирование шаблонов."));
}

void PrintForms::storeTemplate(const NodeKey& node, const QByteArray& bytes) const {
  checkMayEdit(node);
  switch (node.kind) {
    case NodeKind::Builtin:
      forms_.exec(QStringLiteral("UPDATE PRINT_FORMS SET DATAFORM = ? WHERE ID = ?"), {bytes, node.id});
      break;
    case NodeKind::User:
      main().exec(QStringLiteral("UPDATE PRINT_FORMS_USER SET DATAFORM = ? WHERE ID = ?"), {bytes, node.id});
      break;
    case NodeKind::Group: break;
  }
}

}  // namespace kv::report
