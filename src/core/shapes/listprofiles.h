#pragma once
// Named list profiles: a list's column layout saved under a name and shared by every user, kept
// as SH_HTML rows of one kind (IS_PARENT) each. The same table holds Word templates and other
// lists' profiles, so every statement here is kept to the kind it is given.
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace kv::db {
class Database;
}

namespace kv::shapes {

// IS_PARENT of the SH_HTML rows that are a list's profiles.
enum class ProfileKind : int {
  ContractRegister = 2,       // the register's contract list
  CounterpartyContracts = 3,  // the counterparty card's "Договоры"
};

struct ListProfile {
  qint64 key = 0;
  QString name;
};

// The profiles of the kind, in the order they were made. Throws DbError.
QList<ListProfile> listProfiles(const db::Database& db, ProfileKind kind);
// The stored layout of the profile; nullopt when there is no profile of that key and kind (an
// empty stored value is returned as an empty array). Throws DbError.
std::optional<QByteArray> profileLayout(const db::Database& db, ProfileKind kind, qint64 key);
// True when the name is one a profile may be saved under (not blank).
bool isProfileName(const QString& name);
// A new profile with the name (trimmed) and layout; 0 and nothing written for a blank name.
qint64 addListProfile(const db::Database& db, ProfileKind kind, const QString& name, const QByteArray& layout);
// Renames the profile and replaces its layout; false and nothing written for a blank name or
// when there is no profile of that key and kind (another user removed it).
bool updateListProfile(const db::Database& db, ProfileKind kind, qint64 key, const QString& name,
                       const QByteArray& layout);
// False when there was no profile of that key and kind.
bool deleteListProfile(const db::Database& db, ProfileKind kind, qint64 key);

}  // namespace kv::shapes
