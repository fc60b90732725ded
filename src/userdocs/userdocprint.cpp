/*
 * Collects the data sets that a user document is printed from and, for printing, feeds them to the
 * stored template of the document's kind. Printing and template design share the same path: the
 * document's own set goes first, then the contract, the four parties and the contract's
 * parameters. Design runs it with a zero document, a zero contract and blank party names, so the
 * party sets arrive with columns and captions but no rows. The SQL for the contract and party sets
 * is built from the static column tables below, and one helper copies the query results into rows.
 */
#include "userdocs/userdocprint.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include "core/db/database.h"
#include "core/refusal.h"
#include "templates/report/templatefile.h"
#include "userdocs/userdocs.h"

namespace kv::userdocs {

namespace {

// One output column of a party set. The expression may hold the marks @name and @role, which
// partySet replaces as plain text before the SQL runs, because their source depends on whether
// there is a contract. The other expressions read alias c, so both of partySet's queries must call
// the counterparty table c.
struct Col {
  const char* expr;     // over the counterparty c, or the party row s
  const char* column;   // the data set's column
  const char* caption;  // empty: none
};

// The party sets' columns; the counterparty's bank, addresses and contacts are its first rows
// of each sort.
const std::vector<Col>& partyColumns() {
  // Built once, on the first call. The order here becomes both the SELECT order and the column
  // order of the set. The nested SELECTs use LIMIT 1 because a scalar subquery has to yield one
  // value; ordering by the key makes the choice stable when a counterparty has, say, two phones.
  static const std::vector<Col> c = {
      {"@name", "Name_ag", "Наименование"},
      {"@role", "rol_contr", "Роль"},
      {"(SELECT r.name_rol_rod FROM Roli r WHERE r.name_rol = @role ORDER BY r.\"Код\" LIMIT 1)", "name_rol_rod",
       "Роль в родительном падеже"},
      {"c.FIO_DIR_ROD", "FIO_DIR_ROD", ""},
      {"c.passNumber", "passNumber", "Номер паспорта"},
      {"c.passSeries", "passSeries", "Серия паспорта"},
      {"c.passDate", "passDate", "Дата выдачи"},
      {"c.passWho", "passWho", "Кем выдан"},
      {"c.passDateWho", "passDateWho", "Когда выдан"},
      {"c.dateB", "dateB", "Дата рождения"},
      {"c.areaB", "areaB", "Место Рождения"},
      {"c.MESTO_REG", "MESTO_REG_STR", "Место регистрации"},
      {"c.OGRNIP", "OGRNIP", "ОГРНИП"},
      {"c.name_agent", "NAME_STR", ""},
      {"c.Tip", "Tip_STR", "Тип"},
      {"c.FIO_DIR", "FIO_DIR_STR", "ФИО руководителя"},
      {"c.FIO_DIR_ROD", "FIO_DIR_STR_ROD", "ФИО руководителя род падеж"},
      {"c.INN", "INN_STR", "ИНН"},
      {"c.KPP", "KPP_STR", "КПП"},
      {"c.PFR", "PFR_STR", "ПФР"},
      {"c.OKPOF", "OKPOF_STR", "ОКОПФ"},
      {"c.OGRN", "OGRN_STR", "ОГРН"},
      {"c.OKATO", "OKATO_STR", "ОКАТО"},
      {"c.OKVD", "OKVD_STR", "ОКВЭД"},
      {"c.OKFS", "OKFS_STR", "ОКФС"},
      {"c.OKPO", "OKPO_STR", "ОКПО"},
      {"c.FSS", "FSS_STR", "ФСС"},
      {"c.FOMS6", "FOMS6_STR", "ФОСМ6"},
      {"c.NAME_SHORT", "NAME_SHORT_STR", "Краткое наименование"},
      {"c.DOLJN_DIR", "DOLJN_DIR_STR", "Должность руководителя "},
      {"c.DOLJN_DIR_ROD", "DOLJN_DIR_ROD_STR", "Должность руководителя род падеж "},
      {"(SELECT b.name_ba FROM BANK b WHERE b.Contr_nom = c.\"Код\" AND b.osn = 1 ORDER BY b.\"Код\" LIMIT 1)", "name_ba_STR", "Наименование банка"},
      {"(SELECT b.RAS_ba FROM BANK b WHERE b.Contr_nom = c.\"Код\" AND b.osn = 1 ORDER BY b.\"Код\" LIMIT 1)", "RAS_ba_STR", "Расчетный счет"},
      {"(SELECT b.Krat_ba FROM BANK b WHERE b.Contr_nom = c.\"Код\" AND b.osn = 1 ORDER BY b.\"Код\" LIMIT 1)", "Krat_ba_STR", "Кор. счет"},
      {"(SELECT b.BIK_ba FROM BANK b WHERE b.Contr_nom = c.\"Код\" AND b.osn = 1 ORDER BY b.\"Код\" LIMIT 1)", "BIK_ba_STR", "БИК"},
      {"(SELECT a.Adress FROM Adress a WHERE a.Contr_cod = c.\"Код\" AND a.ur_adr = 1 ORDER BY a.\"Код\" LIMIT 1)", "ur_adr_STR", "Юридический адрес"},
      {"(SELECT a.Adress FROM Adress a WHERE a.Contr_cod = c.\"Код\" AND a.fact_adr = 1 ORDER BY a.\"Код\" LIMIT 1)", "fact_adr_STR", "Фактический адрес"},
      {"(SELECT a.Adress FROM Adress a WHERE a.Contr_cod = c.\"Код\" AND a.kor_adr = 1 ORDER BY a.\"Код\" LIMIT 1)", "kor_adr_STR", "Адрес коррспонденции"},
      {"(SELECT t.name_cont FROM Contact t WHERE t.Contr_nom1 = c.\"Код\" AND t.tip_cont = 'E-MAIL' ORDER BY t.\"Код\" LIMIT 1)", "MAIL_STR", "E-MAIL"},
      {"(SELECT t.name_cont FROM Contact t WHERE t.Contr_nom1 = c.\"Код\" AND t.tip_cont = 'Телефон' ORDER BY t.\"Код\" LIMIT 1)", "TEL_STR", "Телефон"},
      {"(SELECT t.name_cont FROM Contact t WHERE t.Contr_nom1 = c.\"Код\" AND t.tip_cont = 'Телефон\\Факс' ORDER BY t.\"Код\" LIMIT 1)", "FAX_STR", "Факс"},
      {"(SELECT t.name_cont FROM Contact t WHERE t.Contr_nom1 = c.\"Код\" AND t.tip_cont = 'Веб-сайт' ORDER BY t.\"Код\" LIMIT 1)", "WWW_STR", "Веб сайт"},
  };
  return c;
}

// "Данные договора": column and caption.
const std::vector<std::pair<const char*, const char*>>& contractColumns() {
  static const std::vector<std::pair<const char*, const char*>> c = {
      {"Noner_doc", "Номер"},
      {"Data_z", "Дата заключения"},
      {"Data_o", "Дата окончания"},
      {"valut", "Валюта"},
      {"summa", "Сумма"},
      {"Dop_nomer", "Доп. номер"},
      {"Ispoln", "Исполнитель"},
      {"INICIATOR", "Инициатор"},
      {"Sost", "Состояние"},
      {"Predmet", "Предмет"},
      {"Primech", "Примечание"},
      {"DATE_PEREDACHI_NA_PODPIS", "Дата передачи на подпись"},
      {"DATE_PODIS", "Дата подписания"},
      {"DATE_OTP_KONTR", "Дата отправки контрагенту"},
      {"SOG_SOB", "Согласование с собствеником"},
      {"OSN_ZAKL", "Основание заключения"},
      {"Dop3", "Дата продления"},
      {"Dop_d1", "Номер гос. регистрации"},
      {"Dop_d3", "Тип договора"},
      {"DOC_OBJECT", "Объект"},
      {"TYPE_OBJ", "Тип объекта"},
      {"dop_d4", "Дата закрытия"},
      {"dop_d5", "Основания закрытия"},
      {"NDS_ALL", "Сумма без НДС"},
      {"NDS_PRO", "НДС%"},
      {"NDS_SUMM", "Сумма НДС"},
  };
  return c;
}

// Appends the query's rows to the set. Values are stored by position, so a caller that has filled
// the columns beforehand must list them in the order of its SELECT.
void fill(report::DataSet& set, QSqlQuery& q) {
  const QSqlRecord r = q.record();
  // Names come from the query's record rather than from a row, so a result without rows still
  // gives the set its columns.
  if (set.columns.isEmpty())
    for (int i = 0; i < r.count(); ++i) set.columns << r.fieldName(i);
  while (q.next()) {
    QVariantList row;
    row.reserve(r.count());
    for (int i = 0; i < r.count(); ++i) row << q.value(i);
    set.rows.push_back(std::move(row));
  }
}

// Builds the set of party n. With a contract the rows come from that contract's party list, and
// the same name entered there twice gives two rows; without one, the first counterparty of that
// name is taken and the role is blank.
report::DataSet partySet(const db::Database& db, int n, qint64 contractId, const QString& name) {
  report::DataSet set;
  set.name = partySetName(n);
  const bool fromContract = contractId > 0;
  QStringList list;
  for (const Col& c : partyColumns()) {
    QString e = QString::fromUtf8(c.expr);
    e.replace(QStringLiteral("@name"), fromContract ? QStringLiteral("s.Name_ag") : QStringLiteral("c.name_agent"));
    // Without a contract the query has no alias s, so the role has to become a literal or the SQL
    // would not run. The replacement also reaches the @role inside the nested SELECT on Roli.
    e.replace(QStringLiteral("@role"), fromContract ? QStringLiteral("s.rol_contr") : QStringLiteral("''"));
    list << e + QStringLiteral(" AS ") + QString::fromUtf8(c.column);
    set.columns << QString::fromUtf8(c.column);
    if (*c.caption) set.aliases << qMakePair(QString::fromUtf8(c.column), QString::fromUtf8(c.caption));
  }
  // Leaves only after the loop, so a party that was not chosen still has its columns and captions,
  // just no rows.
  if (name.isEmpty()) return set;
  // The LEFT JOIN keeps a party whose AGENT_ID matches no counterparty: its name and role come
  // from s, and the columns read from c are null.
  QSqlQuery q = fromContract
                    ? db.exec(QStringLiteral("SELECT %1 FROM Spisok_agent s LEFT JOIN ContrAgent c ON c.\"Код\" = s.AGENT_ID "
                                             "WHERE s.DOG_ID = ? AND s.Name_ag = ? ORDER BY s.\"Код\"")
                                  .arg(list.join(QStringLiteral(", "))),
                              {contractId, name})
                    : db.exec(QStringLiteral("SELECT %1 FROM ContrAgent c WHERE c.name_agent = ? ORDER BY c.\"Код\" LIMIT 1")
                                  .arg(list.join(QStringLiteral(", "))),
                              {name});
  fill(set, q);
  return set;
}

report::DataSet contractSet(const db::Database& db, qint64 contractId) {
  report::DataSet set;
  set.name = kContractSet;
  const QStringList have = db.columns(QStringLiteral("Dogovor"));
  QStringList list;
  for (const auto& [column, caption] : contractColumns()) {
    const QString c = QString::fromUtf8(column);
    // A column the table lacks is left out of the SELECT, the columns and the captions together.
    // This keeps positions aligned for fill and avoids SQL that names an absent column.
    if (!have.contains(c, Qt::CaseInsensitive)) continue;
    list << db::quoteName(c);
    // The spelling of the list above is kept even where the table's differs in case.
    set.columns << c;
    set.aliases << qMakePair(c, QString::fromUtf8(caption));
  }
  QSqlQuery q = db.exec(QStringLiteral("SELECT %1 FROM Dogovor WHERE \"Код\" = ?").arg(list.join(QStringLiteral(", "))),
                        {contractId});
  fill(set, q);
  return set;
}

// Gives one row per parameter, each repeating the contract's values for all parameters. With
// parameters 3 and 7 the columns are val3, val7 and then those of DopParam; there are two rows,
// and val3 is the same in both. A parameter the contract has no value for gives null.
report::DataSet contractParamsSet(const db::Database& db, qint64 contractId) {
  report::DataSet set;
  set.name = kContractParamsSet;
  QList<qint64> ids;
  QStringList names;
  QSqlQuery p = db.exec(QStringLiteral("SELECT ID, Name FROM DopParam ORDER BY ID"));
  while (p.next()) {
    ids << p.value(0).toLongLong();
    names << p.value(1).toString();
  }
  // The values of the contract, one column a parameter, named by the parameter's integer key.
  QStringList list;
  QVariantList binds;
  for (int i = 0; i < ids.size(); ++i) {
    const QString col = QStringLiteral("val") + QString::number(ids[i]);
    list << QStringLiteral("(SELECT v.dopparam_val FROM DopParamVal v WHERE v.DOG_ID = ? AND v.dopparam_id = ? "
                           "ORDER BY v.ID LIMIT 1) AS ") + col;
    // Two binds per subquery, added in the same order as the subqueries: for parameters 3 and 7
    // the list is contract, 3, contract, 7. Any further placeholder in the SELECT must keep this
    // order.
    binds << contractId << ids[i];
    set.aliases << qMakePair(col, names[i]);
  }
  list << QStringLiteral("p.*");
  QSqlQuery q = db.exec(QStringLiteral("SELECT %1 FROM DopParam p ORDER BY p.ID").arg(list.join(QStringLiteral(", "))), binds);
  fill(set, q);
  return set;
}

}  // namespace

QString partySetName(int n) { return QStringLiteral("Контрагент") + QString::number(n); }

report::DataSets buildUserDocumentData(const db::Database& db, qint64 contractId, const PartyNames& parties) {
  report::DataSets sets;
  sets.push_back(contractSet(db, contractId));
  // Set numbers start at 1 and the names at 0, so the first name fills "Контрагент1" and the names
  // must have four elements. Trimming makes a name of spaces count as no party.
  for (int n = 1; n <= 4; ++n) sets.push_back(partySet(db, n, contractId, parties[n - 1].trimmed()));
  sets.push_back(contractParamsSet(db, contractId));
  return sets;
}

// A positive document id selects that one document and the kind is not looked at; otherwise all
// documents of the kind are returned in key order.
report::DataSet documentDataSet(const db::Database& db, qint64 kind, qint64 documentId) {
  report::DataSet set;
  set.name = kDocumentSet;
  QSqlQuery q = documentId > 0 ? db.exec(QStringLiteral("SELECT * FROM DOC_USER WHERE KOD = ?"), {documentId})
                               : db.exec(QStringLiteral("SELECT * FROM DOC_USER WHERE TYPE_DOC = ? ORDER BY KOD"), {kind});
  fill(set, q);
  // Every parameter's caption, as templates name the fields (a column that is gone has none).
  QSqlQuery p = db.exec(QStringLiteral("SELECT NAME_FIELD, NAME_PAR FROM PARAMETR ORDER BY KOD"));
  while (p.next()) {
    const QString field = p.value(0).toString();
    // Parameters of every kind are read, and only those whose field is a column of this set give a
    // caption. The match ignores case, but the caption is attached to the column's own spelling.
    for (const QString& c : set.columns)
      if (c.compare(field, Qt::CaseInsensitive) == 0) set.aliases << qMakePair(c, p.value(1).toString());
  }
  return set;
}

// Returns null when the kind has no template, so callers must check the result. A template that is
// there but cannot be read throws a Refusal carrying the reader's error.
std::shared_ptr<report::PreparedReport> prepareUserDocument(const db::Database& db, qint64 kind, qint64 documentId,
                                                            qint64 contractId, const PartyNames& parties) {
  const QByteArray bytes = kindTemplate(db, kind);
  if (bytes.isEmpty()) return nullptr;
  QString error;
  const std::optional<report::ReportTemplate> tpl = report::readTemplate(bytes, &error);
  if (!tpl) throw Refusal(QStringLiteral("Печатная форма документа не может быть прочитана."), error);
  report::DataSets sets;
  sets.push_back(documentDataSet(db, kind, documentId));
  // The sets can be moved out because the loop keeps the returned temporary alive until it ends.
  for (report::DataSet& s : buildUserDocumentData(db, contractId, parties)) sets.push_back(std::move(s));
  return report::prepareReport(*tpl, sets);
}

// Refuses a kind without parameters. The designer gets all documents of the kind as sample data.
TemplateDesign templateDesign(const db::Database& db, qint64 kind) {
  if (kindParams(db, kind).isEmpty()) throw Refusal(kNoParamsForTemplate);
  TemplateDesign d;
  d.bytes = kindTemplate(db, kind);
  // A kind without a template starts from a blank one named after it; it is only returned here,
  // not stored.
  if (d.bytes.isEmpty()) d.bytes = report::writeTemplate(report::blankTemplate(kindName(db, kind)));
  d.sets.push_back(documentDataSet(db, kind, 0));
  for (report::DataSet& s : buildUserDocumentData(db, 0, {})) d.sets.push_back(std::move(s));
  return d;
}

}  // namespace kv::userdocs
