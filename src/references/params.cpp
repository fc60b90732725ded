#include "references/params.h"

#include <QSqlQuery>

#include "core/db/database.h"
#include "core/rights.h"
#include "core/session.h"

namespace kv::references {

namespace {

QString utf8(const char* text) { return QString::fromUtf8(text); }

QString hint(const char* tab, const char* card) {
  return utf8("Для  отражения  дополнительных  параметров  в  общей  таблице  вкладки «") + utf8(tab) +
         utf8("», необходимо перезапустить программу после определения дополнительных параметров для карточки ") +
         utf8(card) + utf8(".");
}

QString q(const QString& name) { return db::quoteName(name); }

}  // namespace

const ParamTable& paramTable(ParamOwner owner) {
  static const QList<ParamTable> tables = {
      {ParamOwner::Contract, utf8("DopParam"), utf8("Name"), utf8("TypeParam"), utf8("selectSPR"), utf8("DopParamVal"),
       utf8("dopparam_id"), true, utf8("Доп. параметры договора"), hint("Реестр(журнал) договоров", "договора"),
       utf8("____4.htm")},
      {ParamOwner::Counterparty, utf8("PARAM_AGENT"), utf8("NAMEPARAM"), utf8("TYPEPARAM"), utf8("SELECTSPR"),
       utf8("PARAM_AGENT_VAL"), utf8("IDPARAM"), false, utf8("Доп. параметры контрагента"),
       hint("Контрагенты", "контрагента"), utf8("partner_additional_params.htm")},
      {ParamOwner::Stage, utf8("PARAM_ITAP"), utf8("NAMEPARAM"), utf8("TYPEPARAM"), utf8("SELECTSPR"), utf8("PARAM_ITAP_VAL"),
       utf8("IDPARAM"), false, utf8("Доп. параметры календ. план"),
       hint("Календ. план (этапы и виды работ)", "календ. плана (этапа и вида работ)"), utf8("____4.htm")},
      {ParamOwner::Request, utf8("PARAM_REQUEST"), utf8("NAMEPARAM"), utf8("TYPEPARAM"), utf8("SELECTSPR"),
       utf8("PARAM_REQUEST_VAL"), utf8("IDPARAM"), false, utf8("Доп. параметры заявок"), hint("Заявки", "заявки"),
       utf8("____4.htm")},
      {ParamOwner::Tender, utf8("PARAM_TENDER"), utf8("NAMEPARAM"), utf8("TYPEPARAM"), utf8("SELECTSPR"),
       utf8("PARAM_TENDER_VAL"), utf8("IDPARAM"), true, utf8("Доп. параметры тендер"), hint("Тендеры", "тендера"),
       utf8("____4.htm")},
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
      {kTypeText, utf8("Текст")}, {kTypeFloat, utf8("Число")}, {kTypeDate, utf8("Дата")},
      {kTypeSpr, utf8("Справочник")}, {kTypeCalc, utf8("Вычисляемый")}};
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
    throw BookRefusal(utf8("Неизвестный тип параметра."));
  return t;
}

QVariant positiveDefault(const ParamEntry& e) { return e.defaultValue > 0 ? QVariant(e.defaultValue) : QVariant(); }

}  // namespace

QString typeCaption(const QString& code) {
  for (const auto& [c, caption] : typeNames())
    if (c == normalType(code)) return caption;
  return code;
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
  if (wanted == kTypeFloat) return utf8("Невозможно изменить тип параметра на числовой!");
  if (wanted == kTypeDate) return utf8("Невозможно изменить тип параметра на дату!");
  // Numbers and dates keep their type, so their stored values stay readable.
  if (stored == kTypeFloat || stored == kTypeDate) return utf8("Невозможно изменить тип числового параметра или даты!");
  if (wanted == kTypeCalc) return utf8("Вычисляемым параметр делается только через формулу!");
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
  if (!stored) throw BookRefusal(utf8("Параметр не найден: его удалил другой пользователь."));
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
      utf8("Характер спора"), utf8("Организации"), utf8("Должности"), utf8("Тип пропуска"), utf8("Статус претензии"),
      utf8("Статус доп соглашения"), utf8("Виды работ"), utf8("Тип объекта"), utf8("Виды затрат"),
      utf8("Основание (выпол. работ)"), utf8("Примечание"), utf8("Предмет договора"),
      utf8("Согласование с собственником"), utf8("Основание для заключения"), utf8("Основания закрытия"),
      utf8("Описание этапа"), utf8("Предмет претензии"), utf8("Комментарий согласования"), utf8("Прочее. Значение"),
      utf8("Прочее. Описание"), utf8("Доп. соглашение описание"), utf8("Доп. соглашение примечание"),
      utf8("Договор. Объект"), utf8("Стадии судебных дел"), utf8("Вид судебного заседания"), utf8("Предмет спора"),
      utf8("Описание или решение"), utf8("Описание этапов судебных дел"), utf8("Орган выдавший лицензию"),
      utf8("Наименование лицензии"), utf8("Наименование наториал. документа"), utf8("Отправители и получатели"),
      utf8("Название письма"), utf8("Описание письма"), utf8("Примечание письма"), utf8("Результат рассмотрения письма"),
      utf8("Тип документа"), utf8("Название документа"), utf8("Подразделение"), utf8("Должность"),
      utf8("Документ. Описание"), utf8("Тип события"), utf8("Тип ОСА"), utf8("Состояние материалов для проведения ОСА"),
      utf8("Состояние распоряжения Росимущества о решениях ОСА"),
      utf8("Состояние протокола заседания Совета директоров"), utf8("Способ раскрытия информации"),
      utf8("Исполнители"), utf8("Тип корпоративного мероприятия"),
      utf8("Состояние материалов для проведения корпоративного мероприятия"), utf8("Тип движения документа"),
      utf8("Описание полномочий"), utf8("Доверености. Основание")};
  return kinds;
}

}  // namespace kv::references
