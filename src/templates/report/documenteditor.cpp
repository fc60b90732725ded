#include "templates/report/documenteditor.h"

#include <QSqlQuery>

#include "core/db/database.h"
#include "core/refusal.h"
#include "core/session.h"
#include "core/util/dates.h"
#include "templates/report/printcolumns.h"
#include "templates/report/templatefile.h"

namespace kv::report {

namespace {

// The object tree's groups.
enum Group : int { gContracts = 1, gParties, gAgreements, gDocuments, gActs, gBills, gKs2, gInvoices };

const QString kOwnOrg = QStringLiteral("НашаОрганизация");
const QString kSlotSets[4] = {kOwnOrg, QStringLiteral("Контрагент2"), QStringLiteral("Контрагент3"),
                              QStringLiteral("Контрагент4")};
const QString kSlotParamSets[4] = {QStringLiteral("НашаОрганизацияПараметры"), QStringLiteral("КонтрагентПараметры2"),
                                   QStringLiteral("КонтрагентПараметры3"), QStringLiteral("КонтрагентПараметры4")};

QString shownDate(const QVariant& v) {
  const QDate d = dateOfValue(v);
  return d.isValid() ? toShownDate(d) : v.toString();
}

// "№" + number + " от " + date.
QString numberedName(const QVariant& number, const QVariant& date) {
  QString s = QStringLiteral("№") + number.toString();
  if (!date.isNull() && !date.toString().isEmpty()) s += QStringLiteral(" от ") + shownDate(date);
  return s;
}

AliasList pairs(std::initializer_list<std::pair<const char*, const char*>> list) {
  AliasList out;
  for (const auto& [c, a] : list) out.append({QString::fromUtf8(c), QString::fromUtf8(a)});
  return out;
}

QString columnsOf(const AliasList& a, const QString& table) {
  QStringList cols;
  for (const auto& p : a) cols << table + QLatin1Char('.') + p.first;
  return cols.join(QStringLiteral(", "));
}

// The customer of an act or an invoice: the counterparty columns of its customer, "Заказчик" in
// front of each alias.
AliasList customerAliases() {
  AliasList out;
  for (const PrintColumn& c : counterpartyPrintColumns())
    out.append({QStringLiteral("CLIENT_") + c.column, QStringLiteral("Заказчик") + c.alias});
  return out;
}

// The head of an act, a bill or a KS-2 form; `wording` the word of the number, date and sum aliases.
BoundQuery actHead(const QString& set, const QString& wording, int typeAct, qint64 id) {
  AliasList head = {{QStringLiteral("NOMER_ACT"), QStringLiteral("Номер") + wording},
                    {QStringLiteral("DATE_ACT"), QStringLiteral("Дата") + wording},
                    {QStringLiteral("CLIENT_ACT"), QStringLiteral("Заказчик")},
                    {QStringLiteral("NAME_ACT"), QStringLiteral("Наименование")},
                    {QStringLiteral("SUMM_ACT"), QStringLiteral("Сумма") + wording},
                    {QStringLiteral("SUMM_MATERIAL"), QStringLiteral("Материалы")},
                    {QStringLiteral("FM29"), QStringLiteral("ФормаМ29")},
                    {QStringLiteral("CHECK_ACT"), QStringLiteral("Подписан")}};
  const QString sql = QStringLiteral("SELECT ") + columnsOf(head, QStringLiteral("ACT")) +
                      counterpartySubSelects(QStringLiteral("ACT.CLIENT_ACT_ID"), QStringLiteral("CLIENT_")) +
                      QStringLiteral(" FROM ACT WHERE ACT.ID = :param1 AND (ACT.TYPE_ACT = %1 OR ACT.TYPE_ACT IS NULL)").arg(typeAct);
  return {{set, sql, head + customerAliases()}, id};
}

BoundQuery works(const QString& set, qint64 actId) {
  const AliasList a = pairs({{"NAME_JOB", "Наименование"},
                             {"SUMM_JOB", "Стоимость"},
                             {"SUMM_FOT", "ФОТрабочих"},
                             {"SUMM_FOT_MEH", "ФОТмеханизаторов"},
                             {"SUMM_RAS", "НакладныеРасходы"},
                             {"SUMM_SMET", "СметнаяПрибыль"}});
  return {{set, QStringLiteral("SELECT ") + columnsOf(a, QStringLiteral("ACT_JOB")) +
                    QStringLiteral(" FROM ACT_JOB WHERE ACT_JOB.ACT_ID = :param1 ORDER BY ACT_JOB.ID"),
           a},
          actId};
}

}  // namespace

QString editorKindPrefix(int kind) {
  static const char* prefixes[] = {"Договор: ", "Контрагент: ", "Доп. соглашение: ", "Основной документ: ",
                                   "Акт: ", "Счет: ", "КС-2: ", "Счет-фактура: "};
  return kind >= 1 && kind <= 8 ? QString::fromUtf8(prefixes[kind - 1]) : QString();
}

QString editorCaption(int kind, const QString& objectName, const QString& formName) {
  // No object chosen (a group): the form's part alone.
  if (objectName.isEmpty()) return QStringLiteral("Печатная форма: ") + formName;
  return editorKindPrefix(kind) + objectName + QStringLiteral("; Печатная форма: ") + formName;
}

QStringList editorDataSetNames(int kind) {
  QStringList contract = {QStringLiteral("Договор")};
  for (const QString& s : kSlotSets) contract << s;
  contract << QStringLiteral("ДоговорПараметры");
  for (const QString& s : kSlotParamSets) contract << s;
  const QStringList own = {QStringLiteral("Договор"), QStringLiteral("ДоговорПараметры")};
  switch (kind) {
    case kEditContract: return contract;
    case kEditCounterparty: return {kOwnOrg, kSlotParamSets[0]};
    case kEditAgreement: return QStringList{QStringLiteral("ДопСоглашения")} + contract;
    case kEditMainDocument: return QStringList{QStringLiteral("ОсновныеДокументы")} + own;
    case kEditAct: return QStringList{QStringLiteral("Акт"), QStringLiteral("АктАктыСписокРабот")} + own;
    case kEditBill:
    case kEditKs2:
      return QStringList{kind == kEditBill ? QStringLiteral("Счет") : QStringLiteral("КС2"), QStringLiteral("СчетСписокРабот")} + own;
    case kEditInvoice: return QStringList{QStringLiteral("СчетФактура")} + own;
  }
  return {};
}

const db::Database& DocumentEditor::db() const { return session_.database(); }

std::vector<ObjectNode> DocumentEditor::objectTree(EditorState& state) const {
  std::vector<ObjectNode> out;
  auto group = [&](int g, const QString& title, int count) {
    out.push_back({{0, g}, {0, g}, QStringLiteral("%1 (%2)").arg(title).arg(count), {}});
    return ObjectKey{0, g};
  };
  auto base = [&] {
    EditorState s;
    s.contractId = state.contractId;
    s.agents = state.agents;
    return s;
  };
  // The parties of the contract, the four slots filled by their print roles (the first of a role).
  auto parties = [&] {
    struct Party {
      qint64 row, agent;
      QString name;
    };
    std::vector<Party> list;
    state.agents = {};
    QSqlQuery q = db().exec(QStringLiteral("SELECT \"Код\", Name_ag, rol_contr, AGENT_ID, PRINT_ROLE_ID FROM Spisok_agent "
                                           "WHERE DOG_ID = ? ORDER BY \"Код\""),
                            {state.contractId});
    while (q.next()) {
      const qint64 agent = q.value(3).toLongLong();
      const int role = q.value(4).toInt();
      if (role >= 1 && role <= 4 && !state.agents[size_t(role - 1)]) state.agents[size_t(role - 1)] = agent;
      list.push_back({q.value(0).toLongLong(), agent, q.value(1).toString() + QStringLiteral("(") + q.value(2).toString() + QStringLiteral(")")});
    }
    db().check(q);
    const ObjectKey g = group(gParties, QStringLiteral("Контрагенты"), int(list.size()));
    for (const Party& p : list) {
      EditorState s;
      s.mode = kEditCounterparty;
      s.agents[0] = p.agent;
      out.push_back({{kEditCounterparty, p.row}, g, p.name, s});
    }
  };
  // The contract node carries the slots its parties fill.
  auto contractNode = [&](const ObjectKey& g) {
    EditorState s = base();
    s.mode = kEditContract;
    const QString number = db().scalar(QStringLiteral("SELECT Noner_doc FROM Dogovor WHERE \"Код\" = ?"), {state.contractId}).toString();
    return ObjectNode{{kEditContract, state.contractId}, g, number, s};
  };
  auto contractAndParties = [&] {
    const bool known = state.contractId &&
                       db().hasRows(QStringLiteral("SELECT 1 FROM Dogovor WHERE \"Код\" = ?"), {state.contractId});
    const ObjectKey contracts = group(gContracts, QStringLiteral("Договоры"), known ? 1 : 0);
    const size_t at = out.size();
    parties();
    if (known) out.insert(out.begin() + qsizetype(at), contractNode(contracts));
  };
  auto rows = [&](int g, const QString& title, int kind, const QString& sql, auto fill) {
    std::vector<ObjectNode> nodes;
    QSqlQuery q = db().exec(sql, {state.contractId});
    while (q.next()) {
      EditorState s = base();
      s.mode = kind;
      fill(s, q.value(0).toLongLong());
      nodes.push_back({{kind, q.value(0).toLongLong()}, {0, g}, numberedName(q.value(1), q.value(2)), s});
    }
    db().check(q);
    group(g, title, int(nodes.size()));
    out.insert(out.end(), nodes.begin(), nodes.end());
  };

  switch (state.mode) {
    case kEditContract: {
      contractAndParties();
      rows(gAgreements, QStringLiteral("Доп. соглашения"), kEditAgreement,
           QStringLiteral("SELECT \"Код\", Name_Post, Contact_post FROM Postavshik WHERE DOG_ID = ? ORDER BY \"Код\""),
           [](EditorState& s, qint64 id) { s.dopSogId = id; });
      rows(gDocuments, QStringLiteral("Основные документы"), kEditMainDocument,
           QStringLiteral("SELECT KOD, NOMER_DOC, DATE_DOC FROM DOC WHERE DOG_ID = ? ORDER BY KOD"),
           [](EditorState& s, qint64 id) { s.docMainId = id; });
      rows(gActs, QStringLiteral("Акты"), kEditAct,
           QStringLiteral("SELECT ID, NOMER_ACT, DATE_ACT FROM ACT WHERE DOC_ID = ? AND (TYPE_ACT = 0 OR TYPE_ACT IS NULL) ORDER BY ID"),
           [](EditorState& s, qint64 id) { s.actId = id; });
      rows(gBills, QStringLiteral("Счета"), kEditBill,
           QStringLiteral("SELECT ID, NOMER_ACT, DATE_ACT FROM ACT WHERE DOC_ID = ? AND (TYPE_ACT = 2 OR TYPE_ACT IS NULL) ORDER BY ID"),
           [](EditorState& s, qint64 id) { s.billId = id; });
      rows(gKs2, QStringLiteral("КС-2"), kEditKs2,
           QStringLiteral("SELECT ID, NOMER_ACT, DATE_ACT FROM ACT WHERE DOC_ID = ? AND (TYPE_ACT = 1 OR TYPE_ACT IS NULL) ORDER BY ID"),
           [](EditorState& s, qint64 id) { s.ks2Id = id; });
      rows(gInvoices, QStringLiteral("Счет-фактуры"), kEditInvoice,
           QStringLiteral("SELECT ID, NOMER_SHET, NULL FROM SHET WHERE DOC_ID = ? ORDER BY ID"),
           [](EditorState& s, qint64 id) { s.invoiceId = id; });
      break;
    }
    case kEditCounterparty: {
      QSqlQuery q = db().exec(QStringLiteral("SELECT name_agent FROM ContrAgent WHERE \"Код\" = ?"), {state.agents[0]});
      const bool found = q.next();
      const QString name = found ? q.value(0).toString() : QString();
      db().check(q);
      const ObjectKey g = group(gParties, QStringLiteral("Контрагенты"), found ? 1 : 0);
      if (found) {
        EditorState s;
        s.mode = kEditCounterparty;
        s.agents[0] = state.agents[0];
        out.push_back({{kEditCounterparty, state.agents[0]}, g, name, s});
      }
      break;
    }
    case kEditMainDocument: {
      // The document's own contract by its key.
      QSqlQuery q = db().exec(QStringLiteral("SELECT NOMER_DOC, DATE_DOC, DOG_ID FROM DOC WHERE KOD = ?"), {state.docMainId});
      const bool found = q.next();
      db().check(q);
      state.contractId = found ? q.value(2).toLongLong() : 0;
      const ObjectKey docs = group(gDocuments, QStringLiteral("Основные документы"), found ? 1 : 0);
      if (found) {
        EditorState s;
        s.mode = kEditMainDocument;
        s.contractId = state.contractId;
        s.docMainId = state.docMainId;
        out.push_back({{kEditMainDocument, state.docMainId}, docs, numberedName(q.value(0), q.value(1)), s});
      }
      contractAndParties();
      break;
    }
    default: break;
  }
  return out;
}

std::vector<BoundQuery> DocumentEditor::dataSets(const db::Database& reading, const EditorState& state) const {
  std::vector<BoundQuery> all;
  all.push_back({{QStringLiteral("Договор"), contractSelectSql(QStringLiteral("Dogovor.\"Код\" = :param1")),
                  aliasesOf(contractPrintColumns())},
                 state.contractId});
  all.push_back({expandMacros(reading, {QStringLiteral("ДоговорПараметры"),
                                        QStringLiteral("SELECT [DOGOVORPARAM] FROM Dogovor WHERE Dogovor.\"Код\" = :param1"),
                                        {}}),
                 state.contractId});
  for (int i = 0; i < 4; ++i) {
    all.push_back({{kSlotSets[i], counterpartySelectSql(QStringLiteral(":param1")), aliasesOf(counterpartyPrintColumns())},
                   state.agents[size_t(i)]});
    all.push_back({expandMacros(reading, {kSlotParamSets[i],
                                          QStringLiteral("SELECT [AGENTPARAM] FROM ContrAgent WHERE ContrAgent.\"Код\" = :param1"),
                                          {}}),
                   state.agents[size_t(i)]});
  }
  const AliasList agreement = pairs({{"Name_Post", "НомерДопСоглашения"},
                                     {"Contact_post", "ДатаДопСоглашения"},
                                     {"date_prolong", "Пролонгация"},
                                     {"edit_summ", "НоваяСуммаДоговора"},
                                     {"OLD_SUMM", "ПрежняяСумма"},
                                     {"DOP_START", "ДатаНачала"},
                                     {"DOP_END", "ДатаОкончания"},
                                     {"DOP_STATUS", "Статус"},
                                     {"Dop1", "Описание"},
                                     {"DOP_COMMET", "Примечание"}});
  all.push_back({{QStringLiteral("ДопСоглашения"),
                  QStringLiteral("SELECT ") + columnsOf(agreement, QStringLiteral("Postavshik")) +
                      QStringLiteral(" FROM Postavshik WHERE Postavshik.\"Код\" = :param1"),
                  agreement},
                 state.dopSogId});
  const AliasList document = pairs({{"NOMER_DOC", "НомерДокумента"},
                                    {"DATE_DOC", "ДатаДокумента"},
                                    {"DATE_SOG", "ДатаСогласования"},
                                    {"TYPE_DOC", "Тип"},
                                    {"DOC_NAMES", "Название"},
                                    {"PODRAZD", "Подразделение"},
                                    {"DOLJN", "Должность"},
                                    {"COMMENT", "Описание"},
                                    {"ISP", "Исполнитель"},
                                    {"PERIOD_S", "ОтчетныйПериодС"},
                                    {"PERIOD_PO", "ОтчетныйПериодПо"},
                                    {"DATE_SOSR", "ДатаСоставления"},
                                    {"SUMMA_DOC", "Сумма"}});
  all.push_back({{QStringLiteral("ОсновныеДокументы"),
                  QStringLiteral("SELECT ") + columnsOf(document, QStringLiteral("DOC")) + QStringLiteral(" FROM DOC WHERE DOC.KOD = :param1"),
                  document},
                 state.docMainId});
  all.push_back(actHead(QStringLiteral("Акт"), QStringLiteral("Акта"), 0, state.actId));
  all.push_back(works(QStringLiteral("АктАктыСписокРабот"), state.actId));
  all.push_back(actHead(QStringLiteral("Счет"), QStringLiteral("Счета"), 2, state.billId));
  all.push_back(actHead(QStringLiteral("КС2"), QStringLiteral("КС2"), 1, state.ks2Id));
  // The bill's and the KS-2's works go by one name; only the kind's own is registered.
  all.push_back(works(QStringLiteral("СчетСписокРабот"), state.mode == kEditKs2 ? state.ks2Id : state.billId));
  const AliasList invoice = pairs({{"NOMER_SHET", "НомерСчетФактуры"}, {"DATE_END", "ДатаСдачи"}, {"DATE_PLAT", "ДатаОплаты"}, {"SUMM_SHET", "Сумма"}});
  all.push_back({{QStringLiteral("СчетФактура"),
                  QStringLiteral("SELECT ") + columnsOf(invoice, QStringLiteral("SHET")) +
                      counterpartySubSelects(QStringLiteral("SHET.CLIENT_SHET_ID"), QStringLiteral("CLIENT_")) +
                      QStringLiteral(" FROM SHET WHERE SHET.ID = :param1"),
                  invoice + customerAliases()},
                 state.invoiceId});

  std::vector<BoundQuery> out;
  for (const QString& name : editorDataSetNames(state.mode))
    for (const BoundQuery& q : all)
      if (q.query.name == name) {
        out.push_back(q);
        break;
      }
  return out;
}

std::vector<EditorFormNode> DocumentEditor::formTree(int kind) const {
  std::vector<EditorFormNode> builtin, user;
  QSqlQuery q = db().exec(QStringLiteral("SELECT ID, NAMEFORM, USERFORM FROM PRINT_FORMS WHERE TYPEID = ? ORDER BY ID"), {kind});
  while (q.next()) {
    const bool isUser = q.value(2).toInt() == 1;
    (isUser ? user : builtin).push_back({{EditorFormKey::Form, q.value(0).toLongLong()}, q.value(1).toString(), isUser});
  }
  db().check(q);
  std::vector<EditorFormNode> out;
  out.push_back({{EditorFormKey::BuiltinGroup, 0}, QStringLiteral("Основные"), false});
  out.insert(out.end(), builtin.begin(), builtin.end());
  out.push_back({{EditorFormKey::UserGroup, 0}, QStringLiteral("Пользовательские"), true});
  out.insert(out.end(), user.begin(), user.end());
  return out;
}

QString DocumentEditor::formName(qint64 id) const {
  return db().scalar(QStringLiteral("SELECT NAMEFORM FROM PRINT_FORMS WHERE ID = ?"), {id}).toString();
}

QByteArray DocumentEditor::templateOf(qint64 id) const {
  return db().scalar(QStringLiteral("SELECT DATAFORM FROM PRINT_FORMS WHERE ID = ?"), {id}).toByteArray();
}

bool DocumentEditor::isUserForm(qint64 id) const {
  return db().scalar(QStringLiteral("SELECT USERFORM FROM PRINT_FORMS WHERE ID = ?"), {id}).toInt() == 1;
}

qint64 DocumentEditor::createNew(int kind, const QString& name) const {
  return db().insert(QStringLiteral("PRINT_FORMS"), {{QStringLiteral("TYPEID"), kind},
                                                     {QStringLiteral("TYPESTR"), editorKindPrefix(kind).chopped(2)},
                                                     {QStringLiteral("USERFORM"), 1},
                                                     {QStringLiteral("NAMEFORM"), name},
                                                     {QStringLiteral("DATAFORM"), writeTemplate(blankTemplate(name))}});
}

qint64 DocumentEditor::createFrom(int kind, qint64 source, const QString& name) const {
  QSqlQuery q = db().exec(QStringLiteral("SELECT DATAFORM FROM PRINT_FORMS WHERE ID = ?"), {source});
  if (!q.next()) {
    db().check(q);
    throw Refusal(QStringLiteral("Печатная форма не найдена: её, возможно, удалили."));
  }
  return db().insert(QStringLiteral("PRINT_FORMS"), {{QStringLiteral("TYPEID"), kind},
                                                     {QStringLiteral("TYPESTR"), editorKindPrefix(kind).chopped(2)},
                                                     {QStringLiteral("USERFORM"), 1},
                                                     {QStringLiteral("NAMEFORM"), name},
                                                     {QStringLiteral("DATAFORM"), q.value(0).toByteArray()}});
}

void DocumentEditor::checkMayEdit(qint64 id) const {
  if (!isUserForm(id)) throw Refusal(QStringLiteral("Основные печатные формы нельзя редактировать!"));
}

void DocumentEditor::storeTemplate(qint64 id, const QByteArray& bytes) const {
  checkMayEdit(id);
  db().exec(QStringLiteral("UPDATE PRINT_FORMS SET DATAFORM = ? WHERE ID = ? AND USERFORM = 1"), {bytes, id});
}

void DocumentEditor::rename(qint64 id, const QString& name) const {
  if (!isUserForm(id)) throw Refusal(QStringLiteral("Основные печатные формы нельзя переименовать!"));
  db().exec(QStringLiteral("UPDATE PRINT_FORMS SET NAMEFORM = ? WHERE ID = ? AND USERFORM = 1"), {name, id});
}

void DocumentEditor::remove(qint64 id) const {
  if (!isUserForm(id)) throw Refusal(QStringLiteral("Основные печатные формы нельзя удалить!"));
  db().exec(QStringLiteral("DELETE FROM PRINT_FORMS WHERE ID = ? AND USERFORM = 1"), {id});
}

}  // namespace kv::report
