#pragma once
// The requisites line: one counterparty's forty requisites as one text, each followed by ";",
// which the Word templates and the mail recipients take apart by position. The counterparty is
// read by its key, never looked up by name, and a ";" or a line break inside a value is written
// as "," or a blank, so no value can shift the fields after it. Dates and amounts are written
// by our own formatters in their Russian forms.
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace kv::db {
class Database;
}

namespace kv::references {

inline constexpr int kRequisiteFieldCount = 40;

struct AgentParamValue {
  qint64 id = 0;    // PARAM_AGENT.ID
  QString name;     // NAMEPARAM
  QString column;   // "val_" + ID
  QString value;    // the value in its shown form: DATE "dd.MM.yyyy" (empty when no date),
                    // FLOAT an amount "1234,56" ("0" when none), other types as stored
};

struct AgentRequisites {
  QString line;         // the forty fields
  QStringList fields;   // the same, one entry per field, as written into the line
  // Every ContrAgent column of the row, and the parameter values by their "val_" columns.
  QVariantMap row;
  QList<AgentParamValue> params;  // PARAM_AGENT in table order
};

// An unknown key gives forty empty fields. Throws DbError.
AgentRequisites buildAgentRequisites(const db::Database& db, qint64 agentId);

// A value as the line writes it.
QString requisiteText(const QVariant& value, bool dateTime = false);

}  // namespace kv::references
