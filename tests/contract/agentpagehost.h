#pragma once
// The counterparty card as the pages see it: a session and the counterparty "ООО Ромашка".
#include "core/session.h"
#include "counterparties/agentlogic.h"
#include "counterparties/ui/agentpages.h"
#include "registerfixture.h"

namespace kvtest {

struct AgentPageHost : kv::counterparties::PageHost {
  kv::Session& s;
  qint64 id;
  bool writable = true;  // false: the card's load failed
  AgentPageHost(kv::Session& s, qint64 id) : s(s), id(id) {}
  kv::Session& pageSession() const override { return s; }
  qint64 pageAgentId() const override { return id; }
  QString pageAgentName() const override { return u("ООО Ромашка"); }
  void requireWritable() const override {
    if (!writable) throw kv::counterparties::AgentError(u("Карточка не загружена."));
  }
};

}  // namespace kvtest
