#include <QFile>

#include "core/db/schema.h"

namespace kv::db {

namespace {
// A built-in form's template, shipped under resources/documentforms.
QByteArray documentForm(const char* file) {
  QFile f(QStringLiteral(":/documentforms/") + QLatin1String(file));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}  // namespace

// Tables of templates, print forms, user-defined documents and user goods list types.
SchemaPart templateSchema() {
  using T = ColType;
  SchemaPart p;
  // Print forms of the document editor. QUERYn holds the SQL of data set n, PARAMn its
  // field=alias lines and NAMEPARAMn the data set's name inside the template.
  p.tables.push_back({"PRINT_FORMS",
                      {{"ID", T::Counter},
                       {"STATICKEY", T::Integer},
                       {"TYPEID", T::Integer},
                       {"TYPESTR", T::Text, 255},
                       {"USERFORM", T::Integer},
                       {"NAMEFORM", T::Text, 255},
                       {"DATAFORM", T::Image},
                       {"QUERY1", T::Memo},
                       {"PARAM1", T::Memo},
                       {"NAMEPARAM1", T::Text, 255},
                       {"QUERY2", T::Memo},
                       {"PARAM2", T::Memo},
                       {"NAMEPARAM2", T::Text, 255},
                       {"QUERY3", T::Memo},
                       {"PARAM3", T::Memo},
                       {"NAMEPARAM3", T::Text, 255},
                       {"QUERY4", T::Memo},
                       {"PARAM4", T::Memo},
                       {"NAMEPARAM4", T::Text, 255},
                       {"QUERY5", T::Memo},
                       {"PARAM5", T::Memo},
                       {"NAMEPARAM5", T::Text, 255},
                       {"QUERY6", T::Memo},
                       {"PARAM6", T::Memo},
                       {"NAMEPARAM6", T::Text, 255},
                       {"QUERY7", T::Memo},
                       {"PARAM7", T::Memo},
                       {"NAMEPARAM7", T::Text, 255},
                       {"QUERY8", T::Memo},
                       {"PARAM8", T::Memo},
                       {"NAMEPARAM8", T::Text, 255},
                       {"QUERY9", T::Memo},
                       {"PARAM9", T::Memo},
                       {"NAMEPARAM9", T::Text, 255},
                       {"QUERY10", T::Memo},
                       {"PARAM10", T::Memo},
                       {"NAMEPARAM10", T::Text, 255},
                       {"QUERY11", T::Memo},
                       {"PARAM11", T::Memo},
                       {"NAMEPARAM11", T::Text, 255},
                       {"QUERY12", T::Memo},
                       {"PARAM12", T::Memo},
                       {"NAMEPARAM12", T::Text, 255}},
                      {"ID"},
                      {}});
  // User print forms; they run with the queries of the built-in form of the same STATICKEY.
  p.tables.push_back({"PRINT_FORMS_USER",
                      {{"ID", T::Counter},
                       {"STATICKEY", T::Integer},
                       {"TYPEID", T::Integer},
                       {"TYPESTR", T::Text, 255},
                       {"USERFORM", T::Integer},
                       {"NAMEFORM", T::Text, 255},
                       {"DATAFORM", T::Image}},
                      {"ID"},
                      {}});
  // Stored documents told apart by IS_PARENT: Word templates of contracts (1) and
  // counterparties (4), older HTML templates (0), saved list profiles (2, 3).
  p.tables.push_back({"SH_HTML",
                      {{"KOD", T::Counter},
                       {"NAME_SH", T::Text, 255},
                       {"PRINT_SH", T::Image},
                       {"IS_PARENT", T::Integer},
                       {"COMMENT_SH", T::Memo}},
                      {"KOD"},
                      {}});
  // Shipped table: documents generated from Word templates. Its base columns "Код", pole1,
  // Pol2 and pole3 serve the contract card's "Шаблоны (Word)" tab, the counterparty card's
  // "Шаблоны Word" page, the template windows "Шаблоны" and "Шаблоны контрагентов", the file
  // export "Выгрузка файлов по договорам" and the contract archive with its HTML card.
  // pole1 is the counterparty's "Код" as text, Pol2 the contract number, pole3 the name.
  p.tables.push_back({"tab_dop",
                      {{"Код", T::Counter},
                       {"pole1", T::Text, 255},
                       {"Pol2", T::Text, 255},
                       {"pole3", T::Text, 255},
                       {"DATE_ADD", T::DateTime},
                       {"DOG_ID", T::Integer},
                       {"DOC_DATE", T::DateTime},
                       {"FILE_DATA", T::Image},
                       {"IS_USERS", T::Integer}},
                      {"Код"},
                      {}});
  // Kinds of user-defined documents with their report template.
  p.tables.push_back({"DOC_SH",
                      {{"KOD", T::Counter},
                       {"NAME_SH", T::Text, 255},
                       {"COMMENT_SH", T::Memo},
                       {"PRINT_FORM", T::Image}},
                      {"KOD"},
                      {}});
  // Parameters of a user document kind (KOD_SH kind, KOD_PAR parameter).
  p.tables.push_back({"PARAM_DOC",
                      {{"KOD", T::Counter},
                       {"KOD_PAR", T::Integer},
                       {"KOD_SH", T::Integer}},
                      {"KOD"},
                      {}});
  // Parameters of user documents; NAME_FIELD names the DOC_USER column of each.
  p.tables.push_back({"PARAMETR",
                      {{"KOD", T::Counter},
                       {"NAME_PAR", T::Text, 255},
                       {"TYPE_PAR", T::Integer},
                       {"NAME_CONTROL", T::Text, 255},
                       {"COMMENT_PAR", T::Text, 255},
                       {"NAME_FIELD", T::Text, 255},
                       {"WIDTH_FIELD", T::Integer}},
                      {"KOD"},
                      {}});
  // User documents. The program adds one column per PARAMETR row at run time (named by
  // NAME_FIELD), so only the fixed columns are declared here.
  p.tables.push_back({"DOC_USER",
                      {{"KOD", T::Counter},
                       {"TYPE_DOC", T::Integer},
                       {"NOMER_DOC", T::Text, 255},
                       {"DOCNOMER", T::Text, 255},
                       {"DOG_ID", T::Integer},
                       {"AGENT3", T::Text, 255},
                       {"AGENT4", T::Text, 255},
                       {"AGENT1", T::Text, 255},
                       {"AGENT2", T::Text, 255}},
                      {"KOD"},
                      {}});
  // User goods list types, keyed by a time-stamp text. TABLE_SQL, PRINT_SQL and their _ITEM
  // twins hold generated column lists; PARAM_LIST and PARAM_LIST_ITEM caption lines as text.
  p.tables.push_back({"SPECIF_USER_TYPE",
                      {{"ID", T::Text, 255},
                       {"TYPE_NAME", T::Text, 255},
                       {"TABLE_SQL", T::Memo},
                       {"PRINT_SQL", T::Memo},
                       {"PARAM_LIST", T::Image},
                       {"TABLE_SQL_ITEM", T::Memo},
                       {"PRINT_SQL_ITEM", T::Memo},
                       {"PARAM_LIST_ITEM", T::Image},
                       {"IMAGEINDEX", T::Integer}},
                      {"ID"},
                      {}});
  // Header (TABLE_ID "0") and line (TABLE_ID "1") parameters of a user goods list type.
  p.tables.push_back({"SPECIF_USER_PARAM",
                      {{"ID", T::Text, 255},
                       {"TABLE_ID", T::Text, 255},
                       {"TYPE_SPECIF", T::Text, 255},
                       {"NAMEPARAM", T::Text, 255},
                       {"TYPEPARAM", T::Text, 255},
                       {"SELECTSPR", T::Text, 255},
                       {"POS", T::Integer},
                       {"CHECK_SUM_ITOGO", T::Bit}},
                      {"ID"},
                      {}});
  // User goods lists.
  p.tables.push_back({"SPECIF_USER",
                      {{"ID", T::Counter},
                       {"TYPE_ID", T::Text, 255},
                       {"DOG_ID", T::Integer},
                       {"DOC_NUM", T::Text, 255},
                       {"DOC_DATE", T::DateTime}},
                      {"ID"},
                      {}});
  // Lines of a user goods list; their values are SPECIF_USER_VAL rows.
  p.tables.push_back({"SPECIF_USER_ITEM",
                      {{"ID", T::Counter},
                       {"DOC_ID", T::Integer}},
                      {"ID"},
                      {{"NewIndexSPECIF_USER_ITEM_DOC_ID", {"DOC_ID"}}}});
  // Typed values of user goods lists (ITEM_ID 0 for a header value).
  p.tables.push_back({"SPECIF_USER_VAL",
                      {{"ID", T::Counter},
                       {"DOC_ID", T::Integer},
                       {"ITEM_ID", T::Integer},
                       {"IDPARAM", T::Text, 255},
                       {"TEXTVALUE", T::Text, 255},
                       {"MEMOVALUE", T::Memo},
                       {"DATEVALUE", T::DateTime},
                       {"CURVALUE", T::Currency},
                       {"INTVALUE", T::Integer},
                       {"AGENTID", T::Integer},
                       {"GOODID", T::Integer}},
                      {"ID"},
                      {{"NewIndexSPECIF_USER_VAL_DOC_ID", {"DOC_ID"}},
                       {"NewIndexSPECIF_USER_VAL_ITEM_ID", {"ITEM_ID"}},
                       {"NewIndexSPECIF_USER_VAL_AGENTID", {"AGENTID"}},
                       {"NewIndexSPECIF_USER_VAL_GOODID", {"GOODID"}}}});
  // Print forms of a user goods list type.
  p.tables.push_back({"SPECIF_USER_PRINTS",
                      {{"ID", T::Text, 255},
                       {"TYPE_ID", T::Text, 255},
                       {"NAME_PRINT", T::Text, 255},
                       {"SORTS", T::Integer},
                       {"TEMPLATE_FILE", T::Image}},
                      {"ID"},
                      {}});
  // The document editor's built-in forms (USERFORM 0), one a kind, found again by STATICKEY.
  struct EditorForm {
    int kind;
    const char *kindText, *name, *file;
  };
  const EditorForm editorForms[] = {{1, "Договор", "Договор", "contract.json"},
                                    {2, "Контрагент", "Карточка контрагента", "counterparty.json"},
                                    {3, "Доп. соглашение", "Доп. соглашение", "agreement.json"},
                                    {4, "Основной документ", "Основной документ", "maindocument.json"},
                                    {5, "Акт", "Акт", "act.json"},
                                    {6, "Счет", "Счет", "bill.json"},
                                    {7, "КС-2", "КС-2", "ks2.json"},
                                    {8, "Счет-фактура", "Счет-фактура", "invoice.json"}};
  for (const EditorForm& f : editorForms)
    p.seeds.push_back({"PRINT_FORMS",
                       {{"STATICKEY", f.kind * 100 + 1},
                        {"TYPEID", f.kind},
                        {"TYPESTR", QString::fromUtf8(f.kindText)},
                        {"USERFORM", 0},
                        {"NAMEFORM", QString::fromUtf8(f.name)},
                        {"DATAFORM", documentForm(f.file)}},
                       {"STATICKEY"}});
  return p;
}

}  // namespace kv::db
