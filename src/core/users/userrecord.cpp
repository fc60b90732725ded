#include "core/users/userrecord.h"

#include "core/records/record.h"
#include "core/rights.h"

namespace kv::users {

const rec::Record& usersRecord() {
  static const rec::Record& r = [] () -> const rec::Record& {
    const auto f = [](const char* column, const char* caption) {
      return rec::Field(QString::fromUtf8(column), QString::fromUtf8(caption));
    };
    const QString mail = QString::fromUtf8(kMailGroup);
    QList<rec::Field> fields = {
        f("NAME_US", "Имя пользователя"),
        f("PRAVA", "Права").choices(offeredRoles(), true),
        f("LOG", "E-mail для рассылки"),
        f("PAROL_US", "Пароль").as(rec::Editor::Password),
        f("SERV", "Сервер").group(mail),
        f("PASS", "Пароль").as(rec::Editor::Password).group(mail),
    };
    // The switches: the options beside the fields, the edit bans in their groups, the document bans.
    const std::pair<const std::vector<UserSwitch>*, const char*> tables[] = {
        {&userOptionSwitches(), kOptionsGroup}, {&editBanSwitches(), nullptr}, {&documentBanSwitches(), kDocumentsGroup}};
    for (const auto& [table, group] : tables)
      for (const UserSwitch& sw : *table)
        fields << f(sw.column, sw.caption).as(rec::Editor::Check).group(QString::fromUtf8(group ? group : sw.group));
    return rec::declare({QStringLiteral("USERS"), QStringLiteral("Код"), fields});
  }();
  return r;
}

}  // namespace kv::users
