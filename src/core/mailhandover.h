#pragma once
// Making a business object from a received e-mail message. Each kind of object has one creating
// call, registered at start-up by the list that owns the kind; the e-mail intake calls it with
// the message's text, its identifier and copies of its files, and gets back the new object's key
// and one-line description, or nothing when the user made none.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

namespace kv {

struct Session;

// Codes as the mail-receiving service keeps them in TYPE_DOC.
enum class MailObjectKind { Contract = 1, Counterparty = 2, Letter = 3, Request = 4 };

struct MailHandOver {
  QString text;       // the message's text for the object's note or subject; may be empty
  QString mailId;     // the message's identifier, for MAIL_ID
  QStringList files;  // paths of copies to attach to the new object
};

struct MadeObject {
  qint64 key = 0;
  QString description;
};

using MailObjectCreator = std::function<std::optional<MadeObject>(Session&, const MailHandOver&, QWidget* parent)>;

// Replaces the creator of that kind; an empty one unregisters it.
void registerMailObjectCreator(MailObjectKind kind, MailObjectCreator creator);
bool mailObjectCreatorRegistered(MailObjectKind kind);
// nullopt when none is registered or the user made nothing.
std::optional<MadeObject> createObjectFromMail(MailObjectKind kind, Session& session, const MailHandOver& handOver,
                                               QWidget* parent = nullptr);

}  // namespace kv
