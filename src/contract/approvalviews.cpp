#include "contract/approvalviews.h"

#include "contract/approvals.h"
#include "core/records/record.h"

namespace kv::contract {

namespace {

QString viewsUtf8(const char* s) { return QString::fromUtf8(s); }

rec::Field viewField(const char* column, const char* caption) { return rec::Field(viewsUtf8(column), viewsUtf8(caption)); }
rec::Field joinedField(const char* column, const char* caption) { return viewField(column, caption).fromQuery(); }

using Kind = shapes::ListColumn::Kind;
shapes::ListColumn column(const char* field, const char* caption, Kind kind = Kind::Text) {
  return {viewsUtf8(field), viewsUtf8(caption), kind};
}

// A list shown inside a card or picker: no exports, print or layout of its own.
shapes::ListDeclaration innerList(const char* objectName, const QString& sql, const QVariantList& binds) {
  shapes::ListDeclaration d;
  d.objectName = viewsUtf8(objectName);
  d.selectSql = sql;
  d.selectBinds = binds;
  d.showExport = d.showPrint = d.showHtml = false;
  return d;
}

}  // namespace

const rec::Record& approvalRecord() {
  static const rec::Record& r = rec::declare({QStringLiteral("Soglas_tab"), QStringLiteral("Код"), {
      viewField("N_PP", "п/п"),
      viewField("ID_ISPOL", "ФИО").reference(QStringLiteral("person"), QStringLiteral("name_sog")).listedAs(viewsUtf8("Согласователь")),
      viewField("sost_soglas", "Состояние").choices(approvalStates(), true),
      viewField("DATE_PEREDACHI", "Дата передачи на согласование").listedAs(viewsUtf8("Дата передачи")),
      viewField("TIME_PEREDACHI", "время план.").as(rec::Editor::Time).listedAs(viewsUtf8("Время план.")),
      viewField("data_soglas", "Дата окончания согласования").listedAs(viewsUtf8("Дата согласования")),
      viewField("TIME_SOGLAS", "время факт.").as(rec::Editor::Time).listedAs(viewsUtf8("Время факт.")),
      viewField("DATE_VOZRAT", "Дата возврата с согласования").listedAs(viewsUtf8("Дата возврата")),
      viewField("DATE_SROK_SOG", "Срок согласования").hiddenInList(),
      viewField("Fact_sog", "Фактич. дата согласования").notCarded(),
      viewField("USER_ID", "Имя пользователя").as(rec::Editor::Combo).notListed(),
      viewField("dop1", "Пользователь").notCarded(),
      viewField("Dop6", "Этап / Вид работ").as(rec::Editor::Combo).notListed(),
      viewField("Dop5", "Этап / Вид работ").notCarded(),
      viewField("LIST_ID", "Лист согласования").reference(QStringLiteral("approvalList"))
          .shownFrom(QStringLiteral("LIST_SOG"), QStringLiteral("ID"), QStringLiteral("NAME_TEXT")).notListed(),
      viewField("DOP_SOG_ID", "Доп. соглашение").reference(QStringLiteral("agreement"))
          .shownFrom(QStringLiteral("Postavshik"), QStringLiteral("Код"), QStringLiteral("Name_Post")).notListed(),
      viewField("Coment", "Комментарий").picks(QStringLiteral("memo"), viewsUtf8("Комментарий согласования")),
      joinedField("NAME_OTD_SOG", "Отдел"),
      joinedField("NAME_DOLJ_SOG", "Должность"),
      joinedField("NAME_LIST", "Лист согласования"),
      joinedField("NAME_DOP_SOG", "Номер доп. соглашения"),
  }, viewsUtf8("Редактирование согласования"), {}});
  return r;
}

const rec::Record& approvalListRecord() {
  static const rec::Record& r = rec::declare({QStringLiteral("LIST_SOG"), QStringLiteral("ID"), {
      viewField("NUMS", "Номер").width(60),
      viewField("NAME_TEXT", "Наименование"),
      viewField("COMMENT", "Комментарий").notListed(),
      viewField("DOP_SOG_ID", "Доп. соглашение").reference(QStringLiteral("agreement"))
          .shownFrom(QStringLiteral("Postavshik"), QStringLiteral("Код"), QStringLiteral("Name_Post")).notListed(),
  }, viewsUtf8("Лист согласования"), {}});
  return r;
}

const rec::Record& groupMemberRecord() {
  static const rec::Record& r = rec::declare({QStringLiteral("SOG_GROUP_LIST"), QStringLiteral("ID"), {
      viewField("N_PP", "п/п"),
      viewField("IDSOG", "Согласователь").reference(QStringLiteral("person"), QStringLiteral("NAMESOG")),
      joinedField("OTDELSTR", "Отдел"),
      joinedField("DOLJNSTR", "Должность"),
      viewField("USER_ID", "Имя пользователя").as(rec::Editor::Combo).notListed(),
      viewField("USERNAME", "Пользователь").notCarded(),
  }, {}, {}});
  return r;
}

void declareApprovalRecords() {
  approvalRecord();
  approvalListRecord();
  groupMemberRecord();
}

shapes::ListDeclaration approvalsListDeclaration(qint64 contractId) {
  shapes::ListDeclaration d = innerList(
      "approvalsGrid",
      viewsUtf8("SELECT s.\"Код\", s.LIST_ID, s.N_PP, s.data_soglas, s.TIME_SOGLAS, s.name_sog, i.dop1 AS NAME_OTD_SOG,"
                " i.DOLJN AS NAME_DOLJ_SOG, s.sost_soglas, l.NAME_TEXT AS NAME_LIST, p.Name_Post AS NAME_DOP_SOG, s.Coment,"
                " s.DATE_PEREDACHI, s.DATE_SROK_SOG, s.TIME_PEREDACHI, s.DATE_VOZRAT, s.Fact_sog, s.Dop5,"
                " COALESCE(u.NAME_US, s.dop1) AS dop1"
                " FROM Soglas_tab s LEFT JOIN ispoln i ON i.\"Код\" = s.ID_ISPOL LEFT JOIN LIST_SOG l ON l.ID = s.LIST_ID"
                " LEFT JOIN Postavshik p ON p.\"Код\" = s.DOP_SOG_ID LEFT JOIN USERS u ON u.\"Код\" = s.USER_ID"
                " WHERE s.DOG_ID = ?"),
      {contractId});
  d.keyColumn = QStringLiteral("Код");
  d.orderBy = QStringLiteral("Код");
  d.columns = shapes::listColumns(approvalRecord(), {"N_PP", "data_soglas", "TIME_SOGLAS", "ID_ISPOL", "NAME_OTD_SOG",
                                                     "NAME_DOLJ_SOG", "sost_soglas", "NAME_LIST", "NAME_DOP_SOG", "Coment",
                                                     "DATE_PEREDACHI", "DATE_SROK_SOG", "TIME_PEREDACHI", "DATE_VOZRAT",
                                                     "Fact_sog", "Dop5", "dop1"});
  d.hiddenFields = {QStringLiteral("LIST_ID")};
  d.filterHint = shapes::kFilterRowHint;
  d.editBan = kApprovalsBan;
  d.openEdits = true;
  d.commands = {{shapes::ListCommand::Add, {}},
                {shapes::ListCommand::Open, viewsUtf8("Редактировать/Согласовать")},
                {shapes::ListCommand::Delete, {}}};
  return d;
}

shapes::ListDeclaration approvalListsDeclaration(qint64 contractId) {
  shapes::ListDeclaration d = innerList("approvalListsGrid",
                                        QStringLiteral("SELECT ID, DOG_ID, NUMS, NAME_TEXT FROM LIST_SOG WHERE DOG_ID = ? OR DOG_ID = -1"),
                                        {contractId});
  d.keyColumn = QStringLiteral("ID");
  d.orderBy = QStringLiteral("DOG_ID, NUMS, ID");
  d.columns = shapes::listColumns(approvalListRecord(), {"NUMS", "NAME_TEXT"});
  d.hiddenFields = {QStringLiteral("DOG_ID")};
  d.filterRow = false;
  d.showAdd = d.showOpen = d.showDelete = d.showRefresh = false;
  return d;
}

shapes::ListDeclaration agreementsListDeclaration(qint64 contractId) {
  shapes::ListDeclaration d = innerList(
      "agreementsGrid",
      QStringLiteral("SELECT \"Код\", Name_Post, OLD_SUMM, edit_summ, RAZ_SUMM, EDIT_SUMM_USE, Contact_post, DOP_START,"
                     " DOP_END, DOP_STATUS, Dop1, DOP_COMMET, NOMER_SUB FROM Postavshik WHERE DOG_ID = ?"),
      {contractId});
  d.keyColumn = QStringLiteral("Код");
  d.orderBy = QStringLiteral("Код");
  d.columns = {column("Name_Post", "Номер"),
               column("OLD_SUMM", "Прежняя сумма", Kind::Money),
               column("edit_summ", "Новая сумма", Kind::Money),
               column("RAZ_SUMM", "Разница", Kind::Money),
               column("EDIT_SUMM_USE", "Изменение суммы"),
               column("Contact_post", "Дата", Kind::Date),
               column("DOP_START", "Дата начала", Kind::Date),
               column("DOP_END", "Дата окончания", Kind::Date),
               column("DOP_STATUS", "Статус"),
               column("Dop1", "Описание"),
               column("DOP_COMMET", "Примечание"),
               column("NOMER_SUB", "Субподряды")};
  d.filterRow = false;
  d.emptyText = viewsUtf8("<Нет данных для отображения>");
  return d;
}

shapes::ListDeclaration approverGroupsDeclaration() {
  shapes::ListDeclaration d = innerList("groupsGrid", QStringLiteral("SELECT ID, NAMEGROUP FROM SOG_GROUP"), {});
  d.keyColumn = QStringLiteral("ID");
  d.orderBy = QStringLiteral("ID");
  d.columns = {column("NAMEGROUP", "Наименование группы")};
  d.filterRow = false;
  d.showAdd = d.showOpen = d.showDelete = d.showRefresh = false;
  d.helpTopic = QStringLiteral("pravilo_soglasov.htm");
  return d;
}

shapes::ListDeclaration groupMembersDeclaration() {
  shapes::ListDeclaration d = innerList(
      "membersGrid",
      viewsUtf8("SELECT m.ID, m.IDGROUP, m.N_PP, m.NAMESOG, m.IDSOG, i.dop1 AS OTDELSTR, i.DOLJN AS DOLJNSTR, m.USER_ID,"
                " COALESCE(u.NAME_US, m.USERNAME) AS USERNAME FROM SOG_GROUP_LIST m"
                " LEFT JOIN ispoln i ON i.\"Код\" = m.IDSOG LEFT JOIN USERS u ON u.\"Код\" = m.USER_ID"),
      {});
  d.keyColumn = QStringLiteral("ID");
  d.orderBy = QStringLiteral("N_PP, ID");
  d.columns = shapes::listColumns(groupMemberRecord(), {"N_PP", "IDSOG", "OTDELSTR", "DOLJNSTR", "USERNAME"});
  d.hiddenFields = {QStringLiteral("IDGROUP"), QStringLiteral("IDSOG"), QStringLiteral("USER_ID")};
  d.showAdd = d.showOpen = d.showDelete = d.showRefresh = false;
  return d;
}

shapes::ListDeclaration approvalFilesDeclaration(qint64 approvalKey) {
  shapes::ListDeclaration d = innerList("approvalFilesGrid",
                                        QStringLiteral("SELECT \"Код\", name_file, file FROM Files WHERE is_sog = ?"),
                                        {QString::number(approvalKey)});
  d.keyColumn = QStringLiteral("Код");
  d.orderBy = QStringLiteral("file DESC");
  d.columns = {column("name_file", "Примечание"), column("file", "Файл")};
  d.filterRow = false;
  d.showAdd = d.showOpen = d.showDelete = d.showRefresh = false;
  return d;
}

}  // namespace kv::contract
