#pragma once
// TSelectDOC ("Выбор договора"): picks a contract, an internal document, a letter, a user-defined
// document or an estimate. A shared list form opened modally; what it lists is docpicker.h.
#include <QDialog>
#include <optional>

#include "contractregister/docpicker.h"

class QListWidget;
class QPushButton;

namespace kv {
struct Session;
namespace ui {
class ListForm;
}
}  // namespace kv

namespace kv::contractreg {

struct PickedDocument {
  qint64 id = 0;
  QString number;  // Noner_doc, NOMER_DOC, NOMER or Number_Est
};

class TSelectDOC : public QDialog {
  Q_OBJECT
 public:
  TSelectDOC(Session& session, DocKind kind, QWidget* parent = nullptr);
  ui::ListForm* list() const { return list_; }
  QListWidget* kinds() const { return kinds_; }  // the user-document kinds
  // A click on a kind: its documents with the kind's own columns.
  void chooseKind(qint64 kindId);
  // A double click or "Выбрать": the current row; nothing on an empty list.
  void pickCurrent();
  const std::optional<PickedDocument>& picked() const { return picked_; }

 private:
  void makeList(qint64 userDocKind);

  Session& session_;
  DocKind kind_;
  QWidget* host_ = nullptr;
  ui::ListForm* list_ = nullptr;
  QListWidget* kinds_ = nullptr;
  std::optional<PickedDocument> picked_;
};

std::optional<PickedDocument> pickDocument(Session& session, DocKind kind, QWidget* parent = nullptr);

}  // namespace kv::contractreg
