#include "userdocs/userspecs.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>

#include "core/db/database.h"
#include "core/db/ddl.h"
#include "core/db/schema.h"
#include "core/files/objectfiles.h"
#include "core/journal/journal.h"
#include "core/refusal.h"
#include "core/rights.h"
#include "core/session.h"
#include "core/util/timestampstem.h"
#include "templates/report/templatefile.h"
#include "userdocs/userdocs.h"

namespace kv::userdocs {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

struct RefField {
  const char* field;    // the alias word
  const char* source;   // empty: the table's column of that name
  const char* caption;
};

const std::vector<RefField>& goodFields() {
  static const std::vector<RefField> f = {{"CODE", "", "Код"}, {"NUM", "", "Номер"}, {"GOOD_NAME", "", "Наименование"},
                                          {"MEASURE", "", "ЕдИзмерения"}, {"PRICE", "", "Цена"}};
  return f;
}

const std::vector<RefField>& kontrFields() {
  static const std::vector<RefField> f = {
      {"name_agent", "", "Наименование"}, {"NAME_SHORT", "", "КраткоеНаименование"}, {"INN", "", "ИНН"},
      {"KPP", "", "КПП"}, {"PFR", "", "ПФР"}, {"OKPOF", "", "ОКОПФ"}, {"OGRN", "", "ОГРН"}, {"OKATO", "", "ОКАТО"},
      {"FAMILY_INIC", "", "ФамилияИнициалы"}, {"FAMILY_INIC_ROD", "", "ФамилияИнициалыРодПадеж"}, {"OKVD", "", "ОКВЭД"},
      {"OKFS", "", "ОКФС"}, {"OKPO", "", "ОКПО"}, {"FSS", "", "ФСС"}, {"FOMS6", "", "ФОМС"}, {"OGRNIP", "", "ОГРНИП"},
      {"FIO_DIR", "", "ФИО"}, {"FIO_DIR_ROD", "", "ФИОРодПадеж"}, {"DOLJN_DIR", "", "Должность"},
      {"DOLJN_DIR_ROD", "", "ДолжностьРодПадеж"}, {"passNumber", "", "ПаспортНомер"}, {"passSeries", "", "ПаспортСерия"},
      {"passDate", "", "ПаспортДата"}, {"passWho", "", "ПаспортКемВыдан"}, {"dateB", "", "ДатаРождения"},
      {"areaB", "", "МестоРождения"}, {"MESTO_REG", "", "МестоРегистрации"},
      {"name_ba", "(SELECT name_ba FROM BANK WHERE BANK.Contr_nom=ContrAgent.\"Код\" AND osn=1 LIMIT 1)", "Наименование банка"},
      {"RAS_ba", "(SELECT RAS_ba FROM BANK WHERE BANK.Contr_nom=ContrAgent.\"Код\" AND osn=1 LIMIT 1)", "РасСчет"},
      {"Krat_ba", "(SELECT Krat_ba FROM BANK WHERE BANK.Contr_nom=ContrAgent.\"Код\" AND osn=1 LIMIT 1)", "КорСчет"},
      {"BIK_ba", "(SELECT BIK_ba FROM BANK WHERE BANK.Contr_nom=ContrAgent.\"Код\" AND osn=1 LIMIT 1)", "БИК"},
      {"ur_adr_str", "(SELECT Adress FROM Adress WHERE Adress.Contr_cod=ContrAgent.\"Код\" AND ur_adr=1 LIMIT 1)", "ЮрАдрес"},
      {"fact_adr_str", "(SELECT Adress FROM Adress WHERE Adress.Contr_cod=ContrAgent.\"Код\" AND fact_adr=1 LIMIT 1)", "ФактАдрес"},
      {"kor_adr_str", "(SELECT Adress FROM Adress WHERE Adress.Contr_cod=ContrAgent.\"Код\" AND kor_adr=1 LIMIT 1)", "КорАдрес"},
  };
  return f;
}

const std::vector<RefField>& objectFields() {
  static const std::vector<RefField> f = {{"SPR_VALUE", "", "НаименованиеОбъекта"}, {"ADRESS_SPR", "", "АдресОбъекта"}};
  return f;
}

const std::vector<RefField>& sotrFields() {
  static const std::vector<RefField> f = {
      {"name_ispoln", "", "ФИО"}, {"dop1", "", "Отдел"}, {"EMAIL", "", "EMAIL"}, {"PHONE", "", "Телефон"},
      {"DOLJN", "", "Должность"}, {"name_ispoln_rod", "", "ФИОРодПадеж"}, {"passNumber", "", "ПаспортНомер"},
      {"passSeries", "", "ПаспортСерия"}, {"passDate", "", "ПаспортДата"}, {"passWho", "", "ПаспортКемВыдан"},
      {"passDateWho", "", "ПаспортДатаВыдачи"}, {"dateB", "", "ДатаРождения"}, {"areaB", "", "МестроРождения"},
      {"MESTO_REG", "", "МестоРегистрации"}, {"FAMILY_INI", "", "ФамилияИнициалы"}, {"TAB_NUM", "", "ТабельныйНомер"}};
  return f;
}

const QRegularExpression& digits() {
  static const QRegularExpression re(QStringLiteral("^[0-9]{1,40}$"));
  return re;
}

QString checkedKey(const QString& key) {
  if (!digits().match(key).hasMatch())
    throw Refusal(QStringLiteral("Недопустимый ключ параметра спецификации: \"%1\".").arg(key));
  return key;
}

QString valueExpression(const QString& kind) {
  if (kind == QLatin1String("TEXT")) return QStringLiteral("SPECIF_USER_VAL.TEXTVALUE");
  if (kind == QLatin1String("MEMO")) return QStringLiteral("CAST(SPECIF_USER_VAL.MEMOVALUE AS TEXT)");
  if (kind == QLatin1String("DATE")) return QStringLiteral("SPECIF_USER_VAL.DATEVALUE");
  if (kind == QLatin1String("FLOAT")) return QStringLiteral("SPECIF_USER_VAL.CURVALUE");
  if (kind == QLatin1String("INT")) return QStringLiteral("SPECIF_USER_VAL.INTVALUE");
  return QStringLiteral("TEXTVALUE");
}

// The lines of one list. `keyText` gives the key as the SQL names it (quoted, or a bound "?").
struct ListBuilder {
  bool header;
  std::function<QString(const QString&, bool printOnly)> keyText;
  QStringList table, print, captions;

  QString link() const {
    return header ? QStringLiteral("SPECIF_USER_VAL.DOC_ID=SPECIF_USER.ID") : QStringLiteral("SPECIF_USER_VAL.ITEM_ID=SPECIF_USER_ITEM.ID");
  }
  QString tail() const { return header ? QStringLiteral(" LIMIT 1") : QString(); }

  void add(const SpecParam& p) {
    const QString key = checkedKey(p.id), alias = QStringLiteral("VAL_") + key;
    const QString value = QStringLiteral(" (select ") + valueExpression(p.kind) + QStringLiteral(" from SPECIF_USER_VAL where ") +
                          link() + QStringLiteral(" and  SPECIF_USER_VAL.IDPARAM=") + keyText(key, false) + tail() +
                          QStringLiteral(") as ") + alias + QLatin1Char(',');
    table << value;
    print << value;
    captions << alias + QLatin1Char('=') + p.name;
    if (!isReferenceKind(p.kind)) return;
    const QString idColumn = p.kind == QLatin1String("GOOD") ? QStringLiteral("GOODID") : QStringLiteral("AGENTID");
    const QString keyLine = QStringLiteral(" (select SPECIF_USER_VAL.") + idColumn + QStringLiteral(" from SPECIF_USER_VAL where ") +
                            link() + QStringLiteral(" and  SPECIF_USER_VAL.IDPARAM=") + keyText(key, false) + tail() +
                            QStringLiteral(") as ") + alias + QStringLiteral("_ID,");
    table << keyLine;
    print << keyLine;
    addReferenceFieldSubselects(p, key);
  }

  // AddReferenceFieldSubselects: one column per field of the referenced row, print list only.
  void addReferenceFieldSubselects(const SpecParam& p, const QString& key) {
    const std::vector<RefField>* fields = nullptr;
    QString table, join, prefix, around = QStringLiteral("%1");
    if (p.kind == QLatin1String("GOOD")) {
      fields = &goodFields();
      table = QStringLiteral("GOODS");
      join = QStringLiteral("GOODS.ID=SPECIF_USER_VAL.GOODID");
      prefix = QStringLiteral("GOODS.");
    } else if (p.kind == QLatin1String("KONTR")) {
      fields = &kontrFields();
      table = QStringLiteral("ContrAgent");
      join = QStringLiteral("ContrAgent.\"Код\"=SPECIF_USER_VAL.AGENTID");
      prefix = QStringLiteral("ContrAgent.");
    } else if (p.kind == QLatin1String("OBJECT")) {
      fields = &objectFields();
      table = QStringLiteral("SPR");
      join = QStringLiteral("SPR.\"Код\"=SPECIF_USER_VAL.AGENTID LIMIT 1");
      prefix = QStringLiteral("SPR.");
      around = QStringLiteral("CAST(%1 AS TEXT)");
    } else {
      fields = &sotrFields();
      table = QStringLiteral("ispoln");
      join = QStringLiteral("ispoln.\"Код\"=SPECIF_USER_VAL.AGENTID");
      prefix = QStringLiteral("ispoln.");
    }
    for (const RefField& f : *fields) {
      const QString field = QString::fromUtf8(f.field);
      const QString source = *f.source ? QString::fromUtf8(f.source) : around.arg(prefix + field);
      const QString alias = QStringLiteral("VAL_") + key + QStringLiteral("_ID_") + field;
      print << QStringLiteral(" (select (SELECT ") + source + QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE ") + join +
                   QStringLiteral(")  from SPECIF_USER_VAL where ") + link() + QStringLiteral(" and  SPECIF_USER_VAL.IDPARAM=") +
                   keyText(key, true) + QStringLiteral(") as ") + alias + QLatin1Char(',');
      captions << alias + QLatin1Char('=') + p.name + QString::fromUtf8(f.caption);
    }
  }
};

QString newKey(const db::Database& db, const QString& table) {
  // Two users within one millisecond: the taken stem makes way for the next.
  for (int i = 0; i < 1000; ++i) {
    const QString k = TimestampStem();
    if (!db.hasRows(QStringLiteral("SELECT 1 FROM %1 WHERE ID = ?").arg(db::quoteName(table)), {k})) return k;
  }
  throw Refusal(QStringLiteral("Не удалось получить новый ключ."));
}

QString foldedName(const QString& name) { return NormaliseParamName(name).toCaseFolded(); }

SpecParam specParamOf(const QSqlQuery& q) {
  SpecParam p;
  p.id = q.value(0).toString();
  p.table = q.value(1).toString();
  p.type = q.value(2).toString();
  p.name = q.value(3).toString();
  p.kind = q.value(4).toString();
  p.selectSpr = q.value(5).toString();
  p.pos = q.value(6).toInt();
  p.sum = q.value(7).toBool();
  return p;
}

const QString kParamCols = QStringLiteral("ID, TABLE_ID, TYPE_SPECIF, NAMEPARAM, TYPEPARAM, SELECTSPR, POS, CHECK_SUM_ITOGO");

// The other parameters of the type and table whose name folds to the same text.
bool nameTaken(const db::Database& db, const QString& typeId, bool header, const QString& name, const QString& exceptId) {
  const QString folded = foldedName(name);
  for (const SpecParam& p : specParams(db, typeId, header))
    if (p.id != exceptId && foldedName(p.name) == folded) return true;
  return false;
}

void regenerate(const db::Database& db, const QString& typeId) {
  const GeneratedLists g = generateLists(specParams(db, typeId, true), specParams(db, typeId, false));
  db.exec(QStringLiteral("UPDATE SPECIF_USER_TYPE SET TABLE_SQL = ?, PRINT_SQL = ?, PARAM_LIST = ?, TABLE_SQL_ITEM = ?, "
                         "PRINT_SQL_ITEM = ?, PARAM_LIST_ITEM = ? WHERE ID = ?"),
          {g.tableSql, g.printSql, g.paramList.toUtf8(), g.tableSqlItem, g.printSqlItem, g.paramListItem.toUtf8(), typeId});
}

void shiftAfterDelete(const db::Database& db, const SpecParam& p) {
  db.exec(QStringLiteral("UPDATE SPECIF_USER_PARAM SET POS = POS - 1 WHERE TYPE_SPECIF = ? AND TABLE_ID = ? AND POS > ?"),
          {p.type, p.table, p.pos});
}

QList<qint64> deleteSpecRows(const Session& s, const QString& where, const QVariantList& binds) {
  const db::Database& db = s.database();
  QList<qint64> ids;
  QSqlQuery q = db.exec(QStringLiteral("SELECT ID FROM SPECIF_USER WHERE ") + where, binds);
  while (q.next()) ids << q.value(0).toLongLong();
  QList<qint64> files;
  for (qint64 id : ids) {
    db.exec(QStringLiteral("DELETE FROM SPECIF_USER_VAL WHERE DOC_ID = ?"), {id});
    db.exec(QStringLiteral("DELETE FROM SPECIF_USER_ITEM WHERE DOC_ID = ?"), {id});
    db.exec(QStringLiteral("DELETE FROM SPECIF_USER WHERE ID = ?"), {id});
    files += files::deleteObjectFileRows(s, kSpecFileKind, QString::number(id));
  }
  return files;
}

}  // namespace

const QStringList& specKindCodes() {
  static const QStringList c = {QStringLiteral("TEXT"), QStringLiteral("MEMO"), QStringLiteral("FLOAT"), QStringLiteral("INT"),
                                QStringLiteral("DATE"), QStringLiteral("SPR"),  QStringLiteral("GOOD"),  QStringLiteral("KONTR"),
                                QStringLiteral("OBJECT"), QStringLiteral("SOTR")};
  return c;
}

QString specKindShown(const QString& code) {
  static const QHash<QString, QString> m = {
      {QStringLiteral("TEXT"), QStringLiteral("Текст")},      {QStringLiteral("MEMO"), QStringLiteral("Большой текст")},
      {QStringLiteral("FLOAT"), QStringLiteral("Число")},     {QStringLiteral("INT"), QStringLiteral("Целое число")},
      {QStringLiteral("DATE"), QStringLiteral("Дата")},       {QStringLiteral("SPR"), QStringLiteral("Справочник")},
      {QStringLiteral("GOOD"), QStringLiteral("Номенклатура")}, {QStringLiteral("KONTR"), QStringLiteral("Контрагент")},
      {QStringLiteral("OBJECT"), QStringLiteral("Объекты")},  {QStringLiteral("SOTR"), QStringLiteral("Сотрудник")}};
  return m.value(code, code);
}

QString specKindCaption(const QString& code) {
  static const QHash<QString, QString> m = {
      {QStringLiteral("TEXT"), QStringLiteral("Тест (255 символов)")},
      {QStringLiteral("MEMO"), QStringLiteral("Текст (без ограничения кол-ва символов)")},
      {QStringLiteral("FLOAT"), QStringLiteral("Число (0,00)")},
      {QStringLiteral("INT"), QStringLiteral("Целое число ")},
      {QStringLiteral("DATE"), QStringLiteral("Дата (00.00.0000)")},
      {QStringLiteral("SPR"), QStringLiteral("Справочник")},
      {QStringLiteral("GOOD"), QStringLiteral("Номенклатура (справочник номенклатуры)")},
      {QStringLiteral("KONTR"), QStringLiteral("Контрагенты (справочник контрагентов)")},
      {QStringLiteral("OBJECT"), QStringLiteral("Объект (справочник объектов)")},
      {QStringLiteral("SOTR"), QStringLiteral("Сотрудник (справочник сотрудников)")}};
  return m.value(code, code);
}

bool isReferenceKind(const QString& code) {
  return code == QLatin1String("GOOD") || code == QLatin1String("KONTR") || code == QLatin1String("OBJECT") ||
         code == QLatin1String("SOTR");
}

QString NormaliseParamName(const QString& name) {
  const QString lower = name.toLower();
  QString out;
  out.reserve(lower.size());
  for (const QChar c : lower) {
    const char16_t u = c.unicode();
    if (u == ' ' || (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= u'а' && u <= u'я') || u == u'ё') out += c;
  }
  return out;
}

QList<SpecParam> specParams(const db::Database& db, const QString& typeId, bool header) {
  QList<SpecParam> out;
  QSqlQuery q = db.exec(QStringLiteral("SELECT %1 FROM SPECIF_USER_PARAM WHERE TYPE_SPECIF = ? AND %2 ORDER BY POS, ID")
                            .arg(kParamCols, header ? QStringLiteral("TABLE_ID = '0'") : QStringLiteral("COALESCE(TABLE_ID, '') <> '0'")),
                        {typeId});
  while (q.next()) out << specParamOf(q);
  return out;
}

std::optional<SpecParam> readSpecParam(const db::Database& db, const QString& id) {
  QSqlQuery q = db.exec(QStringLiteral("SELECT %1 FROM SPECIF_USER_PARAM WHERE ID = ?").arg(kParamCols), {id});
  if (!q.next()) return std::nullopt;
  return specParamOf(q);
}

GeneratedLists generateLists(const QList<SpecParam>& header, const QList<SpecParam>& lines) {
  auto quoted = [](const QString& k, bool) { return QLatin1Char('\'') + k + QLatin1Char('\''); };
  ListBuilder h{true, quoted, {}, {}, {}}, l{false, quoted, {}, {}, {}};
  for (const SpecParam& p : header) h.add(p);
  for (const SpecParam& p : lines) l.add(p);
  return {h.table.join(kCrLf), h.print.join(kCrLf), h.captions.join(kCrLf),
          l.table.join(kCrLf), l.print.join(kCrLf), l.captions.join(kCrLf)};
}

namespace {
// The list as it runs: every key a "?", its value appended to `binds` in the order of the text.
QString columnsForRun(const QList<SpecParam>& params, bool header, bool forPrint, QVariantList& binds) {
  ListBuilder b{header, [&binds, forPrint](const QString& k, bool printOnly) {
                  if (forPrint || !printOnly) binds << k;
                  return QStringLiteral("?");
                }, {}, {}, {}};
  for (const SpecParam& p : params) b.add(p);
  return (forPrint ? b.print : b.table).join(QLatin1Char('\n'));
}
}  // namespace

QString headerColumnsForRun(const QList<SpecParam>& header, bool forPrint, QVariantList& binds) {
  return columnsForRun(header, true, forPrint, binds);
}

QString lineColumnsForRun(const QList<SpecParam>& lines, bool forPrint, QVariantList& binds) {
  return columnsForRun(lines, false, forPrint, binds);
}

QList<QPair<QString, QString>> captionPairs(const QList<SpecParam>& params) {
  ListBuilder b{true, [](const QString& k, bool) { return k; }, {}, {}, {}};
  for (const SpecParam& p : params) b.add(p);
  QList<QPair<QString, QString>> out;
  for (const QString& line : std::as_const(b.captions)) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    out << qMakePair(line.left(eq), line.mid(eq + 1));
  }
  return out;
}

// ---------------------------------------------------------------- types

QList<SpecType> specTypes(const db::Database& db) {
  QList<SpecType> out;
  QSqlQuery q = db.exec(QStringLiteral("SELECT ID, TYPE_NAME, IMAGEINDEX FROM SPECIF_USER_TYPE ORDER BY rowid"));
  while (q.next()) out << SpecType{q.value(0).toString(), q.value(1).toString(), q.value(2).toInt()};
  return out;
}

QString specTypeName(const db::Database& db, const QString& id) {
  return db.scalar(QStringLiteral("SELECT TYPE_NAME FROM SPECIF_USER_TYPE WHERE ID = ?"), {id}).toString();
}

QByteArray blankSpecTemplate(const QString& title) { return report::writeTemplate(report::blankTemplate(title)); }

QString addSpecType(const Session& s, const QString& name) {
  requireRight(s, kDocsBan);
  const QString n = name.trimmed();
  if (n.isEmpty()) throw Refusal(QStringLiteral("Не указано наименование типа спецификации."));
  const db::Database& db = s.database();
  db::Transaction t(db);
  const QString id = newKey(db, QStringLiteral("SPECIF_USER_TYPE"));
  db.insert(QStringLiteral("SPECIF_USER_TYPE"), {{QStringLiteral("ID"), id}, {QStringLiteral("TYPE_NAME"), n}, {QStringLiteral("IMAGEINDEX"), 1}});
  regenerate(db, id);
  db.insert(QStringLiteral("SPECIF_USER_PRINTS"), {{QStringLiteral("ID"), newKey(db, QStringLiteral("SPECIF_USER_PRINTS"))},
                                                   {QStringLiteral("TYPE_ID"), id}, {QStringLiteral("NAME_PRINT"), n},
                                                   {QStringLiteral("SORTS"), 1}, {QStringLiteral("TEMPLATE_FILE"), blankSpecTemplate(n)}});
  AddJournalEntry(s, QStringLiteral("Добавление типа спецификации"), QStringLiteral("Добавлен тип спецификации '%1'").arg(n));
  t.commit();
  return id;
}

void saveSpecType(const Session& s, const QString& id, const QString& name) {
  requireRight(s, kDocsBan);
  const db::Database& db = s.database();
  db::Transaction t(db);
  db.exec(QStringLiteral("UPDATE SPECIF_USER_TYPE SET TYPE_NAME = ? WHERE ID = ?"), {name, id});
  regenerate(db, id);
  t.commit();
}

QList<qint64> deleteSpecType(const Session& s, const QString& id) {
  requireRight(s, kDocsBan);
  const db::Database& db = s.database();
  db::Transaction t(db);
  const QString name = specTypeName(db, id);
  const QList<qint64> files = deleteSpecRows(s, QStringLiteral("TYPE_ID = ?"), {id});
  db.exec(QStringLiteral("DELETE FROM SPECIF_USER_PARAM WHERE TYPE_SPECIF = ?"), {id});
  db.exec(QStringLiteral("DELETE FROM SPECIF_USER_PRINTS WHERE TYPE_ID = ?"), {id});
  db.exec(QStringLiteral("DELETE FROM SPECIF_USER_TYPE WHERE ID = ?"), {id});
  AddJournalEntry(s, QStringLiteral("Удаление типа спецификации"), QStringLiteral("Удален тип спецификации '%1'").arg(name));
  t.commit();
  return files;
}

// ---------------------------------------------------------------- parameters

QString addSpecParam(const Session& s, const QString& typeId, bool header, const SpecParamInput& in, const QString& afterId) {
  requireRight(s, kDocsBan);
  if (in.name.trimmed().isEmpty()) throw Refusal(kEmptyParamName);
  if (!specKindCodes().contains(in.kind)) throw Refusal(QStringLiteral("Неизвестный тип параметра."));
  const QString name = NormaliseParamName(in.name);
  if (name.trimmed().isEmpty()) throw Refusal(kEmptyParamName);
  const db::Database& db = s.database();
  db::Transaction t(db);
  if (nameTaken(db, typeId, header, name, {}))
    throw Refusal(QStringLiteral("Параметр \"%1\" уже добавлен! Измените наименование!").arg(in.name));
  int after = 0;
  if (!afterId.isEmpty())
    if (const std::optional<SpecParam> a = readSpecParam(db, afterId)) after = a->pos;
  const QString table = header ? kHeaderTable : kLineTable;
  // ShiftParamPositions, mode 0: the rows below make room.
  db.exec(QStringLiteral("UPDATE SPECIF_USER_PARAM SET POS = POS + 1 WHERE TYPE_SPECIF = ? AND TABLE_ID = ? AND POS > ?"),
          {typeId, table, after});
  const QString id = newKey(db, QStringLiteral("SPECIF_USER_PARAM"));
  const bool summed = in.sum && (in.kind == QLatin1String("FLOAT") || in.kind == QLatin1String("INT"));
  db.insert(QStringLiteral("SPECIF_USER_PARAM"),
            {{QStringLiteral("ID"), id}, {QStringLiteral("TABLE_ID"), table}, {QStringLiteral("TYPE_SPECIF"), typeId},
             {QStringLiteral("NAMEPARAM"), name}, {QStringLiteral("TYPEPARAM"), in.kind},
             {QStringLiteral("SELECTSPR"), in.kind == QLatin1String("OBJECT") ? kObjectsKind
                                           : in.kind == QLatin1String("SPR") ? in.selectSpr : QString()},
             {QStringLiteral("POS"), after + 1}, {QStringLiteral("CHECK_SUM_ITOGO"), summed ? 1 : 0}});
  regenerate(db, typeId);
  t.commit();
  return id;
}

void renameSpecParam(const Session& s, const QString& id, const QString& name) {
  requireRight(s, kDocsBan);
  const QString n = name.trimmed();
  if (n.isEmpty()) throw Refusal(kEmptyParamName);
  // A line break would split the caption list.
  if (n.contains(QLatin1Char('\n')) || n.contains(QLatin1Char('\r')) || n.contains(QChar::LineSeparator) ||
      n.contains(QChar::ParagraphSeparator))
    throw Refusal(QStringLiteral("Наименование параметра не может содержать перевод строки."));
  const db::Database& db = s.database();
  db::Transaction t(db);
  const std::optional<SpecParam> p = readSpecParam(db, id);
  if (!p) throw Refusal(QStringLiteral("Параметр не найден. Возможно, его удалил другой пользователь."));
  if (nameTaken(db, p->type, p->isHeader(), n, id)) throw Refusal(QStringLiteral("Параметр \"%1\" уже есть!").arg(n));
  db.exec(QStringLiteral("UPDATE SPECIF_USER_PARAM SET NAMEPARAM = ? WHERE ID = ?"), {n, id});
  regenerate(db, p->type);
  t.commit();
}

void deleteSpecParam(const Session& s, const QString& id) {
  requireRight(s, kDocsBan);
  const db::Database& db = s.database();
  db::Transaction t(db);
  const std::optional<SpecParam> p = readSpecParam(db, id);
  if (!p) return;
  shiftAfterDelete(db, *p);
  db.exec(QStringLiteral("DELETE FROM SPECIF_USER_VAL WHERE IDPARAM = ?"), {id});
  db.exec(QStringLiteral("DELETE FROM SPECIF_USER_PARAM WHERE ID = ?"), {id});
  regenerate(db, p->type);
  t.commit();
}

void moveSpecParam(const Session& s, const QString& id, bool up) {
  requireRight(s, kDocsBan);
  const db::Database& db = s.database();
  db::Transaction t(db);
  const std::optional<SpecParam> p = readSpecParam(db, id);
  if (!p || (up && p->pos <= 1)) return;
  const int other = up ? p->pos - 1 : p->pos + 1;
  db.exec(QStringLiteral("UPDATE SPECIF_USER_PARAM SET POS = ? WHERE TYPE_SPECIF = ? AND TABLE_ID = ? AND POS = ? AND ID <> ?"),
          {p->pos, p->type, p->table, other, id});
  db.exec(QStringLiteral("UPDATE SPECIF_USER_PARAM SET POS = ? WHERE ID = ?"), {other, id});
  regenerate(db, p->type);
  t.commit();
}

void setSpecParamSum(const Session& s, const QString& id, bool on) {
  requireRight(s, kDocsBan);
  s.database().exec(QStringLiteral("UPDATE SPECIF_USER_PARAM SET CHECK_SUM_ITOGO = ? WHERE ID = ?"), {on ? 1 : 0, id});
}

// ---------------------------------------------------------------- goods schedules

db::SqlPiece specListQuery(const db::Database& db, const QString& typeId, qint64 contractId) {
  db::SqlPiece p;
  const QString columns = headerColumnsForRun(specParams(db, typeId, true), false, p.binds);
  p.sql = QStringLiteral("SELECT (SELECT Noner_doc FROM Dogovor WHERE Dogovor.\"Код\" = SPECIF_USER.DOG_ID) AS NDOC, ") + columns +
          QStringLiteral(" SPECIF_USER.ID, TYPE_ID, DOG_ID, DOC_NUM, DOC_DATE FROM SPECIF_USER WHERE TYPE_ID = ?");
  p.binds << typeId;
  if (contractId > 0) {
    p.sql += QStringLiteral(" AND DOG_ID = ?");
    p.binds << contractId;
  }
  return p;
}

bool maySpecification(const Session& s, qint64 contractId) { return mayChangeDocument(s, contractId, contractId); }

qint64 addSpecification(const Session& s, const QString& typeId, const QString& number, qint64 contractId) {
  requireDocumentRight(s, 0, contractId);
  const db::Database& db = s.database();
  db::Transaction t(db);
  if (!db.hasRows(QStringLiteral("SELECT 1 FROM SPECIF_USER_TYPE WHERE ID = ?"), {typeId}))
    throw Refusal(QStringLiteral("Тип спецификации не найден. Возможно, его удалил другой пользователь."));
  const qint64 id = db.insert(QStringLiteral("SPECIF_USER"), {{QStringLiteral("TYPE_ID"), typeId},
                                                              {QStringLiteral("DOC_NUM"), number},
                                                              {QStringLiteral("DOC_DATE"), s.now().date().toString(Qt::ISODate)},
                                                              {QStringLiteral("DOG_ID"), contractId > 0 ? QVariant(contractId) : QVariant(0)}});
  AddJournalEntry(s, QStringLiteral("Добавление спецификации"),
                  QStringLiteral("Добавлена пользовательская спецификация № '%1' (%2)").arg(number, specTypeName(db, typeId)));
  t.commit();
  return id;
}

namespace {

SpecValue valueOf(const QString& kind, const QSqlQuery& q) {
  // TEXTVALUE 2, MEMOVALUE 3, DATEVALUE 4, CURVALUE 5, INTVALUE 6, AGENTID 7, GOODID 8
  SpecValue v;
  if (kind == QLatin1String("MEMO")) v.value = q.value(3);
  else if (kind == QLatin1String("DATE")) v.value = q.value(4);
  else if (kind == QLatin1String("FLOAT")) v.value = q.value(5);
  else if (kind == QLatin1String("INT")) v.value = q.value(6);
  else v.value = q.value(2);
  if (kind == QLatin1String("GOOD")) v.ref = q.value(8).toLongLong();
  else if (isReferenceKind(kind)) v.ref = q.value(7).toLongLong();
  return v;
}

void bindValue(QSqlQuery& q, const QString& kind, const SpecValue& v) {
  QVariant text, memo, date, cur, integer, agent, good;
  const bool empty = v.isEmpty();
  if (kind == QLatin1String("MEMO")) memo = v.value;
  else if (kind == QLatin1String("DATE")) {
    const QDate d = v.value.typeId() == QMetaType::QDate ? v.value.toDate() : QDate::fromString(v.value.toString().left(10), Qt::ISODate);
    if (d.isValid()) date = d.toString(Qt::ISODate);
  } else if (kind == QLatin1String("FLOAT")) {
    if (!empty) cur = v.value.toDouble();
  } else if (kind == QLatin1String("INT")) {
    if (!empty) integer = v.value.toLongLong();
  } else {
    text = v.value.toString();
  }
  if (kind == QLatin1String("GOOD")) good = v.ref;
  else if (isReferenceKind(kind)) agent = v.ref;
  q.addBindValue(text);
  q.addBindValue(memo);
  q.addBindValue(date);
  q.addBindValue(cur);
  q.addBindValue(integer);
  q.addBindValue(agent);
  q.addBindValue(good);
}

}  // namespace

std::optional<SpecData> readSpecification(const db::Database& db, qint64 id) {
  QSqlQuery h = db.exec(QStringLiteral("SELECT TYPE_ID, DOC_NUM, DOC_DATE, COALESCE(DOG_ID, 0), "
                                       "(SELECT Noner_doc FROM Dogovor WHERE Dogovor.\"Код\" = SPECIF_USER.DOG_ID) "
                                       "FROM SPECIF_USER WHERE ID = ?"),
                        {id});
  if (!h.next()) return std::nullopt;
  SpecData d;
  d.typeId = h.value(0).toString();
  d.number = h.value(1).toString();
  d.date = QDate::fromString(h.value(2).toString().left(10), Qt::ISODate);
  d.contractId = h.value(3).toLongLong();
  d.contractNumber = h.value(4).toString();
  QHash<QString, QString> kinds;
  for (const bool header : {true, false})
    for (const SpecParam& p : specParams(db, d.typeId, header)) kinds.insert(p.id, p.kind);
  QHash<qint64, int> lineOf;
  QSqlQuery items = db.exec(QStringLiteral("SELECT ID FROM SPECIF_USER_ITEM WHERE DOC_ID = ? ORDER BY ID"), {id});
  while (items.next()) {
    lineOf.insert(items.value(0).toLongLong(), int(d.lines.size()));
    d.lines << SpecValues{};
  }
  QSqlQuery v = db.exec(QStringLiteral("SELECT ITEM_ID, IDPARAM, TEXTVALUE, MEMOVALUE, DATEVALUE, CURVALUE, INTVALUE, AGENTID, GOODID "
                                       "FROM SPECIF_USER_VAL WHERE DOC_ID = ? ORDER BY ID"),
                        {id});
  while (v.next()) {
    const QString param = v.value(1).toString();
    if (!kinds.contains(param)) continue;
    const qint64 item = v.value(0).toLongLong();
    const SpecValue value = valueOf(kinds.value(param), v);
    if (item == 0) d.header.insert(param, value);
    else if (lineOf.contains(item)) d.lines[lineOf.value(item)].insert(param, value);
  }
  return d;
}

void saveSpecification(const Session& s, qint64 id, const SpecData& data) {
  if (data.number.trimmed().isEmpty()) throw Refusal(kNoSpecNumber);
  if (!data.date.isValid()) throw Refusal(kNoSpecDate);
  const db::Database& db = s.database();
  db::Transaction t(db);
  const std::optional<SpecData> old = readSpecification(db, id);
  if (!old) throw Refusal(QStringLiteral("Спецификация не найдена. Возможно, её удалил другой пользователь."));
  requireDocumentRight(s, old->contractId, data.contractId);
  db.exec(QStringLiteral("UPDATE SPECIF_USER SET DOC_NUM = ?, DOC_DATE = ?, DOG_ID = ? WHERE ID = ?"),
          {data.number, data.date.toString(Qt::ISODate), data.contractId, id});
  db.exec(QStringLiteral("DELETE FROM SPECIF_USER_VAL WHERE DOC_ID = ?"), {id});
  db.exec(QStringLiteral("DELETE FROM SPECIF_USER_ITEM WHERE DOC_ID = ?"), {id});
  QSqlQuery val(db.connection());
  val.prepare(QStringLiteral("INSERT INTO SPECIF_USER_VAL (DOC_ID, ITEM_ID, IDPARAM, TEXTVALUE, MEMOVALUE, DATEVALUE, CURVALUE, "
                             "INTVALUE, AGENTID, GOODID) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
  auto insertValue = [&](qint64 item, const SpecParam& p, const SpecValue& v) {
    val.addBindValue(id);
    val.addBindValue(item);
    val.addBindValue(p.id);
    bindValue(val, p.kind, v);
    if (!val.exec()) db.check(val);
    if (val.lastError().isValid()) throw db::DbError(QStringLiteral("Спецификация не сохранена."), val.lastError().text());
  };
  for (const SpecParam& p : specParams(db, data.typeId, true)) {
    const SpecValue v = data.header.value(p.id);
    if (!v.isEmpty()) insertValue(0, p, v);  // empty header values are not kept
  }
  const QList<SpecParam> lineParams = specParams(db, data.typeId, false);
  QSqlQuery item(db.connection());
  item.prepare(QStringLiteral("INSERT INTO SPECIF_USER_ITEM (DOC_ID) VALUES (?)"));
  for (const SpecValues& line : data.lines) {
    item.addBindValue(id);
    if (!item.exec()) throw db::DbError(QStringLiteral("Спецификация не сохранена."), item.lastError().text());
    const qint64 itemId = item.lastInsertId().toLongLong();
    for (const SpecParam& p : lineParams) insertValue(itemId, p, line.value(p.id));
  }
  AddJournalEntry(s, QStringLiteral("Изменение спецификации"),
                  QStringLiteral("Сохранена пользовательская спецификация № '%1' (%2), строк: %3")
                      .arg(data.number, specTypeName(db, data.typeId))
                      .arg(data.lines.size()));
  t.commit();
}

QList<qint64> deleteSpecification(const Session& s, qint64 id) {
  const db::Database& db = s.database();
  db::Transaction t(db);
  const std::optional<SpecData> d = readSpecification(db, id);
  if (!d) return {};
  requireDocumentRight(s, d->contractId, d->contractId);
  const QList<qint64> files = deleteSpecRows(s, QStringLiteral("ID = ?"), {id});
  AddJournalEntry(s, QStringLiteral("Удаление спецификации"), QStringLiteral("Удалена пользовательская спецификация № '%1'").arg(d->number));
  t.commit();
  return files;
}

// ---------------------------------------------------------------- print forms

QList<SpecPrint> specPrints(const db::Database& db, const QString& typeId) {
  QList<SpecPrint> out;
  QSqlQuery q = db.exec(QStringLiteral("SELECT ID, NAME_PRINT, SORTS FROM SPECIF_USER_PRINTS WHERE TYPE_ID = ? ORDER BY SORTS, ID"), {typeId});
  while (q.next()) out << SpecPrint{q.value(0).toString(), q.value(1).toString(), q.value(2).toInt()};
  return out;
}

QByteArray specPrintTemplate(const db::Database& db, const QString& printId) {
  return db.scalar(QStringLiteral("SELECT TEMPLATE_FILE FROM SPECIF_USER_PRINTS WHERE ID = ?"), {printId}).toByteArray();
}

QString addSpecPrint(const Session& s, const QString& typeId, const QString& name, const QString& afterId, const QByteArray& tpl) {
  requireRight(s, kDocsBan);
  const QString n = name.trimmed();
  if (n.isEmpty()) throw Refusal(QStringLiteral("Не указано наименование печатной формы."));
  const db::Database& db = s.database();
  db::Transaction t(db);
  const int after = afterId.isEmpty() ? 0
                                      : db.scalar(QStringLiteral("SELECT SORTS FROM SPECIF_USER_PRINTS WHERE ID = ?"), {afterId}).toInt();
  // The forms below move down first, so no two share a position.
  db.exec(QStringLiteral("UPDATE SPECIF_USER_PRINTS SET SORTS = SORTS + 1 WHERE TYPE_ID = ? AND SORTS > ?"), {typeId, after});
  const QString id = newKey(db, QStringLiteral("SPECIF_USER_PRINTS"));
  db.insert(QStringLiteral("SPECIF_USER_PRINTS"), {{QStringLiteral("ID"), id}, {QStringLiteral("TYPE_ID"), typeId},
                                                   {QStringLiteral("NAME_PRINT"), n}, {QStringLiteral("SORTS"), after + 1},
                                                   {QStringLiteral("TEMPLATE_FILE"), tpl}});
  t.commit();
  return id;
}

void renameSpecPrint(const Session& s, const QString& id, const QString& name) {
  requireRight(s, kDocsBan);
  if (name.trimmed().isEmpty()) return;
  s.database().exec(QStringLiteral("UPDATE SPECIF_USER_PRINTS SET NAME_PRINT = ? WHERE ID = ?"), {name.trimmed(), id});
}

void storeSpecPrint(const Session& s, const QString& id, const QByteArray& tpl) {
  requireRight(s, kDocsBan);
  s.database().exec(QStringLiteral("UPDATE SPECIF_USER_PRINTS SET TEMPLATE_FILE = ? WHERE ID = ?"), {tpl, id});
}

void deleteSpecPrint(const Session& s, const QString& id) {
  requireRight(s, kDocsBan);
  const db::Database& db = s.database();
  db::Transaction t(db);
  QSqlQuery q = db.exec(QStringLiteral("SELECT TYPE_ID, SORTS FROM SPECIF_USER_PRINTS WHERE ID = ?"), {id});
  if (!q.next()) return;
  const QString type = q.value(0).toString();
  const int pos = q.value(1).toInt();
  db.exec(QStringLiteral("UPDATE SPECIF_USER_PRINTS SET SORTS = SORTS - 1 WHERE TYPE_ID = ? AND SORTS > ?"), {type, pos});
  db.exec(QStringLiteral("DELETE FROM SPECIF_USER_PRINTS WHERE ID = ?"), {id});
  t.commit();
}

void moveSpecPrint(const Session& s, const QString& id, bool up) {
  requireRight(s, kDocsBan);
  const db::Database& db = s.database();
  db::Transaction t(db);
  QSqlQuery q = db.exec(QStringLiteral("SELECT TYPE_ID, SORTS FROM SPECIF_USER_PRINTS WHERE ID = ?"), {id});
  if (!q.next()) return;
  const QString type = q.value(0).toString();
  const int pos = q.value(1).toInt();
  if (up && pos <= 1) return;
  const int other = up ? pos - 1 : pos + 1;
  // Only the neighbour moves, never a second row of the same position.
  db.exec(QStringLiteral("UPDATE SPECIF_USER_PRINTS SET SORTS = ? WHERE ID = (SELECT ID FROM SPECIF_USER_PRINTS "
                         "WHERE TYPE_ID = ? AND SORTS = ? AND ID <> ? ORDER BY ID LIMIT 1)"),
          {pos, type, other, id});
  db.exec(QStringLiteral("UPDATE SPECIF_USER_PRINTS SET SORTS = ? WHERE ID = ?"), {other, id});
  t.commit();
}

// ---------------------------------------------------------------- the exchange file

QString exchangeFilePath(const QString& chosen) {
  return chosen.endsWith(QStringLiteral(".kv"), Qt::CaseInsensitive) ? chosen : chosen + QStringLiteral(".kv");
}

namespace {

const QStringList& exchangeTables() {
  static const QStringList t = {QStringLiteral("SPECIF_USER_TYPE"), QStringLiteral("SPECIF_USER_PARAM"), QStringLiteral("SPECIF_USER_PRINTS")};
  return t;
}

QStringList declaredColumns(const QString& table) {
  QStringList out;
  for (const db::Column& c : db::mainSchema().find(table)->columns) out << QString::fromUtf8(c.name);
  return out;
}

void copyRows(const db::Database& from, const db::Database& to, const QString& table, const QString& where, const QVariant& key,
              const QStringList& columns) {
  QStringList quoted, marks;
  for (const QString& c : columns) {
    quoted << db::quoteName(c);
    marks << QStringLiteral("?");
  }
  QSqlQuery q = from.exec(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? ORDER BY rowid").arg(quoted.join(QStringLiteral(", ")), table, where), {key});
  while (q.next()) {
    QVariantList v;
    for (int i = 0; i < columns.size(); ++i) v << q.value(i);
    to.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, quoted.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))), v);
  }
}

}  // namespace

void exportSpecType(const db::Database& db, const QString& typeId, const QString& path) {
  if (QFile::exists(path) && !QFile::remove(path))
    throw Refusal(QStringLiteral("Файл \"%1\" не может быть перезаписан.").arg(path));
  db::Database::createFile(path);
  db::Database out;
  out.open(path);
  db::Transaction t(out);
  for (const QString& table : exchangeTables()) out.exec(db::createTableSql(*db::mainSchema().find(table)));
  copyRows(db, out, QStringLiteral("SPECIF_USER_TYPE"), QStringLiteral("ID"), typeId, declaredColumns(QStringLiteral("SPECIF_USER_TYPE")));
  copyRows(db, out, QStringLiteral("SPECIF_USER_PARAM"), QStringLiteral("TYPE_SPECIF"), typeId, declaredColumns(QStringLiteral("SPECIF_USER_PARAM")));
  copyRows(db, out, QStringLiteral("SPECIF_USER_PRINTS"), QStringLiteral("TYPE_ID"), typeId, declaredColumns(QStringLiteral("SPECIF_USER_PRINTS")));
  t.commit();
  out.close();
}

namespace {

// What an exchange file holds of its first type, read whole before anything is written.
struct ExchangeType {
  QString id, name;
  QVariant imageIndex;
  struct Param {
    QString id, table, name, kind;
    QVariant directory;
    int pos = 0;
    bool sum = false;
  };
  QList<Param> params;
  struct Print {
    QString id;
    QVariant name;
    int sorts = 0;
    QByteArray body;
  };
  QList<Print> prints;
};

ExchangeType readExchangeType(const QString& path) {
  const QString name = QFileInfo(path).fileName();
  const QString notExchange = QStringLiteral("Файл \"%1\" не является файлом пользовательской спецификации.").arg(name);
  ExchangeType t;
  db::Database in;
  db::OpenOptions o;
  o.readOnly = true;
  try {
    in.open(path, o);
    for (const QString& table : exchangeTables())
      if (!in.tableExists(table)) throw Refusal(notExchange);
    QSqlQuery type = in.exec(QStringLiteral("SELECT ID, TYPE_NAME, IMAGEINDEX FROM SPECIF_USER_TYPE ORDER BY rowid LIMIT 1"));
    if (!type.next()) {
      in.check(type);
      throw Refusal(QStringLiteral("В файле \"%1\" нет типа спецификации.").arg(name));
    }
    t.id = type.value(0).toString();
    t.name = type.value(1).toString();
    t.imageIndex = type.value(2);
    type.finish();
    QSqlQuery p = in.exec(QStringLiteral("SELECT ID, TABLE_ID, NAMEPARAM, TYPEPARAM, SELECTSPR, POS, CHECK_SUM_ITOGO "
                                         "FROM SPECIF_USER_PARAM WHERE TYPE_SPECIF = ? ORDER BY POS, ID"),
                          {t.id});
    while (p.next())
      t.params.push_back({p.value(0).toString(), p.value(1).toString(), p.value(2).toString(), p.value(3).toString(),
                          p.value(4), p.value(5).toInt(), p.value(6).toBool()});
    in.check(p);
    QSqlQuery f = in.exec(QStringLiteral("SELECT ID, NAME_PRINT, SORTS, TEMPLATE_FILE FROM SPECIF_USER_PRINTS "
                                         "WHERE TYPE_ID = ? ORDER BY SORTS, ID"),
                          {t.id});
    while (f.next()) t.prints.push_back({f.value(0).toString(), f.value(1), f.value(2).toInt(), f.value(3).toByteArray()});
    in.check(f);
  } catch (const db::DbError& e) {
    // The file's own damage, never the working database's: that one stays as it is.
    throw Refusal(QStringLiteral("Файл \"%1\" повреждён или не является файлом пользовательской спецификации. "
                                 "Ничего не загружено.")
                      .arg(name),
                  e.detail());
  }
  return t;
}

}  // namespace

QString importSpecType(const Session& s, const QString& path) {
  requireRight(s, kDocsBan);
  const ExchangeType type = readExchangeType(path);
  const QString id = type.id;
  checkedKey(id);
  const db::Database& db = s.database();
  db::Transaction t(db);
  if (db.hasRows(QStringLiteral("SELECT 1 FROM SPECIF_USER_TYPE WHERE ID = ?"), {id}))
    throw Refusal(QStringLiteral("\"%1\" данный тип спецификации уже есть в базе!").arg(specTypeName(db, id)));
  db.insert(QStringLiteral("SPECIF_USER_TYPE"), {{QStringLiteral("ID"), id}, {QStringLiteral("TYPE_NAME"), type.name},
                                                 {QStringLiteral("IMAGEINDEX"), type.imageIndex.isNull() ? QVariant(1) : type.imageIndex}});
  for (const ExchangeType::Param& p : type.params) {
    const QString pid = checkedKey(p.id);
    if (!specKindCodes().contains(p.kind))
      throw Refusal(QStringLiteral("Неизвестный тип параметра \"%1\" в файле.").arg(p.kind));
    if (db.hasRows(QStringLiteral("SELECT 1 FROM SPECIF_USER_PARAM WHERE ID = ?"), {pid}))
      throw Refusal(QStringLiteral("Параметр с ключом %1 уже есть в базе.").arg(pid));
    QString name = p.name;
    name.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    db.insert(QStringLiteral("SPECIF_USER_PARAM"),
              {{QStringLiteral("ID"), pid}, {QStringLiteral("TABLE_ID"), p.table == kHeaderTable ? kHeaderTable : kLineTable},
               {QStringLiteral("TYPE_SPECIF"), id}, {QStringLiteral("NAMEPARAM"), name}, {QStringLiteral("TYPEPARAM"), p.kind},
               {QStringLiteral("SELECTSPR"), p.directory}, {QStringLiteral("POS"), p.pos},
               {QStringLiteral("CHECK_SUM_ITOGO"), p.sum ? 1 : 0}});
  }
  for (const ExchangeType::Print& f : type.prints) {
    QString fid = f.id;
    if (!digits().match(fid).hasMatch() || db.hasRows(QStringLiteral("SELECT 1 FROM SPECIF_USER_PRINTS WHERE ID = ?"), {fid}))
      fid = newKey(db, QStringLiteral("SPECIF_USER_PRINTS"));
    db.insert(QStringLiteral("SPECIF_USER_PRINTS"), {{QStringLiteral("ID"), fid}, {QStringLiteral("TYPE_ID"), id},
                                                     {QStringLiteral("NAME_PRINT"), f.name}, {QStringLiteral("SORTS"), f.sorts},
                                                     {QStringLiteral("TEMPLATE_FILE"), f.body}});
  }
  // The lists come from the imported parameters, never from the file.
  regenerate(db, id);
  AddJournalEntry(s, QStringLiteral("Импорт типа спецификации"), QStringLiteral("Импортирован тип спецификации '%1'").arg(type.name));
  t.commit();
  return id;
}

}  // namespace kv::userdocs
