#include "references/params.h"

#include <QSqlQuery>

#include "core/db/database.h"
#include "core/rights.h"
#include "core/session.h"

namespace kv::references {

namespace {

QString u(const char* text) { return QString::fromUtf8(text); }

QString hint(const char* tab, const char* card) {
  return u("Для  отражения  дополнительных  параметров  в  общей  таблице  вкладки «") + u(tab) +
         u("», необходимо перезапустить программу после определения дополнительных параметров для карточки ") +
         u(card) + u(".");
}

QString q(const QString& name) { return db::quoteName(name); }

}  // namespace

const ParamTable& paramTable(ParamOwner owner) {
  static const QList<ParamTable> tables = {
      {ParamOwner::Contract, u("DopParam"), u("Name"), u("TypeParam"), u("selectSPR"), u("DopParamVal"),
       u("dopparam_id"), true, u("Доп. параметры договора"), hint("Реестр(журнал) договоров", "договора"),
       u("____4.htm")},
      {ParamOwner::Counterparty, u("PARAM_AGENT"), u("NAMEPARAM"), u("TYPEPARAM"), u("SELECTSPR"),
       u("PARAM_AGENT_VAL"), u("IDPARAM"), false, u("Доп. параметры контрагента"),
       hint("Контрагенты", "контрагента"), u("partner_additional_params.htm")},
      {ParamOwner::Stage, u("PARAM_ITAP"), u("NAMEPARAM"), u("TYPEPARAM"), u("SELECTSPR"), u("PARAM_ITAP_VAL"),
       u("IDPARAM"), false, u("Доп. параметры календ. план"),
       hint("Календ. план (этапы и виды работ)", "календ. плана (этапа и вида работ)"), u("____4.htm")},
      {ParamOwner::Request, u("PARAM_REQUEST"), u("NAMEPARAM"), u("TYPEPARAM"), u("SELECTSPR"),
       u("PARAM_REQUEST_VAL"), u("IDPARAM"), false, u("Доп. параметры заявок"), hint("Заявки", "заявки"),
       u("____4.htm")},
      {ParamOwner::Tender, u("PARAM_TENDER"), u("NAMEPARAM"), u("TYPEPARAM"), u("SELECTSPR"),
       u("PARAM_TENDER_VAL"), u("IDPARAM"), true, u("Доп. параметры тендер"), hint("Тендеры", "тендера"),
       u("____4.htm")},
  };
  return tables[int(owner)];
}

const QList<ParamOwner>& paramOwners() {
  static const QList<ParamOwner> all = {ParamOwner::Contract, ParamOwner::Counterparty, ParamOwner::Stage,
                                        ParamOwner::Request, ParamOwner::Tender};
  return all;
}

namespace {

const QList<std::pair<QString, QString>>& typeNames() {
  static const QList<std::pair<QString, QString>> names = {
      {kTypeText, u("Текст")}, {kTypeFloat, u("Число")}, {kTypeDate, u("Дата")},
      {kTypeSpr, u("Справочник")}, {kTypeCalc, u("Вычисляемый")}};
  return names;
}

QString normalType(const QString& stored) { return stored.trimmed().toUpper(); }

ParamDefinition readRow(const ParamTable& t, const QSqlQuery& r) {
  ParamDefinition d;
  d.id = r.value(0).toLongLong();
  d.name = r.value(1).toString();
  d.type = normalType(r.value(2).toString());
  d.kind = r.value(3).toString();
  d.pos = r.value(4);
  if (t.withDefault) {
    d.defaultValue = r.value(5);
    d.percent = r.value(6).toBool();
    d.calc = r.value(7).toBool() || d.type == kTypeCalc;
  }
  return d;
}

QString selectSql(const ParamTable& t) {
  QString sql = QStringLiteral("SELECT ID, %1, %2, %3, POS").arg(q(t.nameColumn), q(t.typeColumn), q(t.kindColumn));
  if (t.withDefault) sql += QStringLiteral(", DEF_VALUE, PERCENT_VALUE, IS_CALC");
  return sql + QStringLiteral(" FROM ") + q(t.table);
}

void requireParamsRight(const Session& s) { requireRight(s, kParamsRight); }

QString checkedType(const QString& type) {
  const QString t = normalType(type);
  if (t.isEmpty()) return kTypeText;  // a definition always has a type
  if (t != kTypeText && t != kTypeFloat && t != kTypeDate && t != kTypeSpr)
    throw BookRefusal(u("Неизвестный тип параметра."));
  return t;
}

QVariant positiveDefault(const ParamEntry& e) { return e.defaultValue > 0 ? QVariant(e.defaultValue) : QVariant(); }

}  // namespace

QString typeCaption(const QString& code) {
  for (const auto& [c, caption] : typeNames())
    if (c == normalType(code)) return caption;
  return code;
}

QString typeCode(const QString& caption) {
  for (const auto& [c, cap] : typeNames())
    if (cap == caption) return c;
  return {};
}

QList<ParamDefinition> readParams(const Session& session, ParamOwner owner) {
  const ParamTable& t = paramTable(owner);
  QSqlQuery r = session.database().exec(selectSql(t) + QStringLiteral(" ORDER BY ID"));
  QList<ParamDefinition> out;
  while (r.next()) out << readRow(t, r);
  return out;
}

std::optional<ParamDefinition> readParam(const Session& session, ParamOwner owner, qint64 id) {
  const ParamTable& t = paramTable(owner);
  QSqlQuery r = session.database().exec(selectSql(t) + QStringLiteral(" WHERE ID = ?"), {id});
  if (!r.next()) return std::nullopt;
  return readRow(t, r);
}

QString typeChangeRefusal(const QString& storedType, const QString& wantedType) {
  const QString stored = normalType(storedType);
  const QString wanted = normalType(wantedType);
  if (wanted == stored) return {};
  if (wanted == kTypeFloat) return u("Невозможно изменить тип параметра на числовой!");
  if (wanted == kTypeDate) return u("Невозможно изменить тип параметра на дату!");
  // Numbers and dates keep their type, so their stored values stay readable.
  if (stored == kTypeFloat || stored == kTypeDate) return u("Невозможно изменить тип числового параметра или даты!");
  if (wanted == kTypeCalc) return u("Вычисляемым параметр делается только через формулу!");
  return {};
}

qint64 addParam(const Session& session, ParamOwner owner, const ParamEntry& entry) {
  if (entry.name.isEmpty()) return 0;
  requireParamsRight(session);
  const ParamTable& t = paramTable(owner);
  const QString type = checkedType(entry.type);
  QVariantMap row{{t.nameColumn, entry.name}, {t.typeColumn, type}, {QStringLiteral("POS"), entry.pos}};
  if (type == kTypeSpr) row.insert(t.kindColumn, entry.kind);
  if (t.withDefault) {
    row.insert(QStringLiteral("IS_CALC"), false);
    row.insert(QStringLiteral("PERCENT_VALUE"), type == kTypeFloat && entry.percent);
    if (type == kTypeFloat) row.insert(QStringLiteral("DEF_VALUE"), positiveDefault(entry));
  }
  return session.database().insert(t.table, row);
}

void replaceParam(const Session& session, ParamOwner owner, qint64 id, const ParamEntry& entry) {
  if (entry.name.isEmpty()) return;
  requireParamsRight(session);
  const ParamTable& t = paramTable(owner);
  const db::Database& db = session.database();
  db::Transaction tr(db);
  const std::optional<ParamDefinition> stored = readParam(session, owner, id);
  if (!stored) throw BookRefusal(u("Параметр не найден: его удалил другой пользователь."));
  QString type;
  if (stored->calc) {
    type = kTypeCalc;  // stays calculated; its formula is the formula editor's
  } else {
    type = checkedType(entry.type);
    const QString refusal = typeChangeRefusal(stored->type.isEmpty() ? kTypeText : stored->type, type);
    if (!refusal.isEmpty()) throw BookRefusal(refusal);
  }
  QStringList sets{q(t.nameColumn) + QStringLiteral(" = ?"), q(t.typeColumn) + QStringLiteral(" = ?"),
                   QStringLiteral("POS = ?")};
  QVariantList binds{entry.name, type, entry.pos};
  if (type == kTypeSpr) {
    sets << q(t.kindColumn) + QStringLiteral(" = ?");
    binds << entry.kind;
  }
  if (t.withDefault && type != kTypeCalc) {
    sets << QStringLiteral("PERCENT_VALUE = ?") << QStringLiteral("DEF_VALUE = ?");
    binds << (type == kTypeFloat && entry.percent) << (type == kTypeFloat ? positiveDefault(entry) : QVariant());
  }
  binds << id;
  db.exec(QStringLiteral("UPDATE %1 SET %2 WHERE ID = ?").arg(q(t.table), sets.join(QStringLiteral(", "))), binds);
  tr.commit();
}

void deleteParam(const Session& session, ParamOwner owner, qint64 id) {
  requireParamsRight(session);
  const ParamTable& t = paramTable(owner);
  const db::Database& db = session.database();
  db::Transaction tr(db);
  db.exec(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(q(t.valueTable), q(t.valueParamColumn)), {id});
  db.exec(QStringLiteral("DELETE FROM %1 WHERE ID = ?").arg(q(t.table)), {id});
  tr.commit();
}

const QStringList& standardDirectoryKinds() {
  static const QStringList kinds = {
      u("Характер спора"), u("Организации"), u("Должности"), u("Тип пропуска"), u("Статус претензии"),
      u("Статус доп соглашения"), u("Виды работ"), u("Тип объекта"), u("Виды затрат"),
      u("Основание (выпол. работ)"), u("Примечание"), u("Предмет договора"),
      u("Согласование с собственником"), u("Основание для заключения"), u("Основания закрытия"),
      u("Описание этапа"), u("Предмет претензии"), u("Комментарий согласования"), u("Прочее. Значение"),
      u("Прочее. Описание"), u("Доп. соглашение описание"), u("Доп. соглашение примечание"),
      u("Договор. Объект"), u("Стадии судебных дел"), u("Вид судебного заседания"), u("Предмет спора"),
      u("Описание или решение"), u("Описание этапов судебных дел"), u("Орган выдавший лицензию"),
      u("Наименование лицензии"), u("Наименование наториал. документа"), u("Отправители и получатели"),
      u("Название письма"), u("Описание письма"), u("Примечание письма"), u("Результат рассмотрения письма"),
      u("Тип документа"), u("Название документа"), u("Подразделение"), u("Должность"),
      u("Документ. Описание"), u("Тип события"), u("Тип ОСА"), u("Состояние материалов для проведения ОСА"),
      u("Состояние распоряжения Росимущества о решениях ОСА"),
      u("Состояние протокола заседания Совета директоров"), u("Способ раскрытия информации"),
      u("Исполнители"), u("Тип корпоративного мероприятия"),
      u("Состояние материалов для проведения корпоративного мероприятия"), u("Тип движения документа"),
      u("Описание полномочий"), u("Доверености. Основание")};
  return kinds;
}

}  // namespace kv::references
