#pragma once
// The working copy of a template or document being edited in the desktop's word processor: it
// goes to the user's own temporary folder under a safe name with the extension its bytes call
// for, and is read back when the user says the editing is done. Only a copy that changed and is
// still of the kind it was written as is taken back.
#include <QByteArray>
#include <QString>

namespace kv::templates {

class WorkingCopy {
 public:
  // Writes `body` under `name` (a stored name: made safe, ".docx" or ".doc" added by the bytes).
  // Throws TemplateError when it cannot be written.
  WorkingCopy(const QString& name, const QByteArray& body);
  // Removes the copy.
  ~WorkingCopy();
  WorkingCopy(const WorkingCopy&) = delete;
  WorkingCopy& operator=(const WorkingCopy&) = delete;

  const QString& path() const { return path_; }
  bool isDocx() const { return docx_; }

  enum class State {
    Changed,    // saved by the editor and readable: bytes() holds it
    Unchanged,  // as written: not saved yet
    WrongKind,  // saved in another format, or damaged
    Missing,    // removed or unreadable
  };
  // Reads the copy again; the message for every state but Changed.
  State readBack();
  const QByteArray& bytes() const { return current_; }
  QString message(State state) const;
  // After a store: the stored bytes count as written, so a second "Сохранить" sees no change.
  void markStored() { written_ = current_; }

 private:
  QString path_;
  QByteArray written_;
  QByteArray current_;
  bool docx_ = false;
};

}  // namespace kv::templates
