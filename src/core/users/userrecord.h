#pragma once
// The declared record of the user card: the USERS columns it edits, with their captions, and
// every switch of the rights tables on its tab or group.
namespace kv::rec {
struct Record;
}

namespace kv::users {

inline constexpr const char* kMailGroup = "Настройки почты";
inline constexpr const char* kOptionsGroup = "Параметры";
inline constexpr const char* kDocumentsGroup = "Доступ к документам";

const rec::Record& usersRecord();

}  // namespace kv::users
