#pragma once
// "Редактор документов": print forms of the main database's PRINT_FORMS over a contract and the
// objects around it (its parties, agreements, main documents, acts, bills, KS-2 forms and
// invoice-facturas) or over one counterparty, with fixed data sets per kind. Everything is found
// by key: parties, agreements and documents by the contract's DOG_ID, never by its number, so a
// snapshot copy or a renumbered contract keeps its own rows.
#include <QByteArray>
#include <QString>
#include <array>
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

// The editor's kinds (the TYPEID of its forms).
enum EditorKind : int {
  kEditContract = 1,
  kEditCounterparty = 2,
  kEditAgreement = 3,
  kEditMainDocument = 4,
  kEditAct = 5,
  kEditBill = 6,
  kEditKs2 = 7,
  kEditInvoice = 8,
};

// The objects a run prints: 0 is none.
struct EditorState {
  int mode = kEditContract;
  qint64 contractId = 0;
  std::array<qint64, 4> agents{};  // the four counterparty slots (1: the own organisation)
  qint64 dopSogId = 0, docMainId = 0, actId = 0, billId = 0, ks2Id = 0, invoiceId = 0;
  bool operator==(const EditorState&) const = default;
};

// A node of the object tree: groups keyed by their number, objects by their kind and the key of
// their own row, so no two nodes share a key.
struct ObjectKey {
  int kind = 0;  // 0: a group
  qint64 id = 0;
  bool operator==(const ObjectKey&) const = default;
};

struct ObjectNode {
  ObjectKey key;
  ObjectKey parent;  // groups: themselves
  QString name;
  EditorState state;  // objects: what choosing the node sets
};

// A form node: the group "Основные" (built-in) or "Пользовательские", or a form by its ID.
struct EditorFormKey {
  enum Kind { BuiltinGroup, UserGroup, Form } kind = Form;
  qint64 id = 0;
  bool operator==(const EditorFormKey&) const = default;
};

struct EditorFormNode {
  EditorFormKey key;
  QString name;
  bool userForm = false;
};

// A data set's query and the id bound as its :param1.
struct BoundQuery {
  DataSetQuery query;
  qint64 id = 0;
};

// The prefix of the caption line of a kind ("Договор: ").
QString editorKindPrefix(int kind);
// The names of the data sets a kind registers, in order.
QStringList editorDataSetNames(int kind);

class DocumentEditor {
 public:
  explicit DocumentEditor(Session& session) : session_(session) {}

  // The object tree of the state's kind (1, 2 or 4; other kinds show no objects). Fills the
  // state's counterparty slots from the parties' print roles, and for a main document its
  // contract by the document's DOG_ID.
  std::vector<ObjectNode> objectTree(EditorState& state) const;
  // The data sets the state's kind registers, each with its id; macros expanded on `db`.
  std::vector<BoundQuery> dataSets(const db::Database& db, const EditorState& state) const;

  // The forms of a kind, ordered by ID: the two groups and their forms.
  std::vector<EditorFormNode> formTree(int kind) const;
  QString formName(qint64 id) const;
  QByteArray templateOf(qint64 id) const;
  bool isUserForm(qint64 id) const;

  // "Создать новую печатную форма": a user form with the blank template.
  qint64 createNew(int kind, const QString& name) const;
  // "Создать на основании текущей": a user form with a copy of the form's template.
  qint64 createFrom(int kind, qint64 source, const QString& name) const;
  // Built-in forms refuse these with the editor's messages.
  void checkMayEdit(qint64 id) const;
  void storeTemplate(qint64 id, const QByteArray& bytes) const;
  void rename(qint64 id, const QString& name) const;
  void remove(qint64 id) const;

 private:
  const db::Database& db() const;
  Session& session_;
};

// The line above the trees: the object part and "; Печатная форма: " with the form's name.
QString editorCaption(int kind, const QString& objectName, const QString& formName);

}  // namespace kv::report
