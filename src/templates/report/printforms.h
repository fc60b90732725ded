#pragma once
// The print forms of one print kind: the built-in forms of "data.print" in the database folder and
// the users' forms of the main database (PRINT_FORMS_USER), as the print dialog's tree and its
// actions. A user form runs with the data sets of the built-in form of its STATICKEY.
#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

#include "templates/report/datasetquery.h"

namespace kv {
struct Session;
}
namespace kv::db {
class Database;
}

namespace kv::report {

inline const QString kPrintFormsFile = QStringLiteral("data.print");

// Opens "data.print" of the database folder (never creates it: a missing file is refused with a
// Russian message naming the file and the folder), brings its table up to date and adds the
// program's built-in forms it lacks.
void openPrintForms(db::Database& forms, const QString& dbFolder);

enum class NodeKind { Group, Builtin, User };
// A node of the tree: its kind and the row's ID in its own table (groups: kBuiltinGroup,
// kUserGroup). Keys of the two tables never meet.
struct NodeKey {
  NodeKind kind = NodeKind::Group;
  qint64 id = 0;
  bool operator==(const NodeKey&) const = default;
};
inline constexpr qint64 kBuiltinGroup = 1, kUserGroup = 2;

struct FormNode {
  NodeKey key;
  NodeKey parent;  // groups: themselves
  QString name;
  int staticKey = 0;
  int sorts = 0;
};

struct FormTree {
  std::vector<FormNode> nodes;  // "Основные", its forms by SORTS, "Пользовательские", its forms by ID
  std::optional<NodeKey> first;  // what runs on preparation: the first built-in form, else the first user form
  const FormNode* find(const NodeKey& key) const;
};

class PrintForms {
 public:
  PrintForms(Session& session, const db::Database& forms) : session_(session), forms_(forms) {}

  FormTree tree(int kind) const;

  // The data sets a node runs with: those of the built-in form of its STATICKEY (the first
  // found); none for a user form whose built-in form is gone.
  std::vector<DataSetQuery> dataSets(const FormNode& node) const;
  QByteArray templateOf(const NodeKey& node) const;

  // "Создать на основании текущей": a user form with the source's STATICKEY and template.
  NodeKey createFrom(int kind, const NodeKey& source, const QString& name) const;
  void rename(const NodeKey& node, const QString& name) const;
  void remove(const NodeKey& node) const;
  // "Редактировать печатную форму": a built-in form, which every user of "data.print" prints,
  // is refused under the template ban IS_SH.
  void checkMayEdit(const NodeKey& node) const;
  void storeTemplate(const NodeKey& node, const QByteArray& bytes) const;

 private:
  const db::Database& main() const;
  Session& session_;
  const db::Database& forms_;
};

}  // namespace kv::report
