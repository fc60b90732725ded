#include "core/mailhandover.h"

#include <QHash>

namespace kv {

namespace {
QHash<int, MailObjectCreator>& creators() {
  static QHash<int, MailObjectCreator> c;
  return c;
}
}  // namespace

void registerMailObjectCreator(MailObjectKind kind, MailObjectCreator creator) {
  if (creator)
    creators().insert(int(kind), std::move(creator));
  else
    creators().remove(int(kind));
}

bool mailObjectCreatorRegistered(MailObjectKind kind) { return creators().contains(int(kind)); }

std::optional<MadeObject> createObjectFromMail(MailObjectKind kind, Session& session, const MailHandOver& handOver,
                                               QWidget* parent) {
  const auto it = creators().constFind(int(kind));
  if (it == creators().constEnd()) return std::nullopt;
  std::optional<MadeObject> made = (*it)(session, handOver, parent);
  if (made && made->key <= 0) return std::nullopt;
  return made;
}

}  // namespace kv
