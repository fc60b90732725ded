#pragma once
// A contract with its parties and their counterparties, the templates of both kinds, and small
// .docx packages written by the tests, for the Word template tests.
#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QUrl>

#include "core/files/fileopening.h"
#include "core/files/tempcopies.h"
#include "core/office/docxreader.h"
#include "core/office/docxwriter.h"
#include "core/office/zippackage.h"
#include "officefixtures.h"
#include "sessionfixture.h"
#include "templates/wordtemplates.h"

namespace kvtest {

inline QString u(const char* s) { return QString::fromUtf8(s); }

inline QString run(const QString& text, const QString& props = {}) {
  return QStringLiteral("<w:r>") + (props.isEmpty() ? QString() : QStringLiteral("<w:rPr>") + props + QStringLiteral("</w:rPr>")) +
         QStringLiteral("<w:t xml:space=\"preserve\">") + text.toHtmlEscaped() + QStringLiteral("</w:t></w:r>");
}
inline QString para(const QString& inner) { return QStringLiteral("<w:p>") + inner + QStringLiteral("</w:p>"); }

// A paragraph holding `text` over three runs of different formatting.
inline QString splitPara(const QString& text) {
  const qsizetype a = text.size() / 3, b = 2 * text.size() / 3;
  return para(run(text.left(a), QStringLiteral("<w:b/>")) + run(text.mid(a, b - a), QStringLiteral("<w:i/>")) + run(text.mid(b)));
}

// A .docx with one paragraph per text.
inline QByteArray docxOf(const QStringList& paragraphs, bool split = false) {
  QString body;
  for (const QString& p : paragraphs) body += split ? splitPara(p) : para(run(p));
  return kv::office::writePackage(docxParts(body)).value();
}

// The main text of a .docx, one entry per paragraph.
inline QStringList paragraphsOf(const QByteArray& package) {
  const kv::office::ZipPackage zip(package);
  const std::optional<QByteArray> xml = zip.part(QStringLiteral("word/document.xml"));
  if (!xml) return {QStringLiteral("<no main part>")};
  return kv::office::docxParagraphsFromXml(*xml).value_or(QStringList{QStringLiteral("<broken>")});
}

inline QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Records what would have been handed to the desktop, and sends copies into a folder of the test.
struct DesktopRecorder {
  QTemporaryDir copies;
  QList<QUrl> opened;
  DesktopRecorder() {
    kv::files::setTempCopyRoot(copies.path());
    kv::files::setDesktopOpener([this](const QUrl& url) {
      opened << url;
      return true;
    });
  }
  ~DesktopRecorder() {
    kv::files::setDesktopOpener({});
    kv::files::removeTempCopies();
    kv::files::setTempCopyRoot(QString());
  }
  QString lastPath() const { return opened.isEmpty() ? QString() : opened.last().toLocalFile(); }
};

struct TemplateDb : SessionDb {
  qint64 contract = 0;
  qint64 romashka = 0, petrov = 0, namesakeFirst = 0, namesake = 0, outsider = 0;
  qint64 partyRomashka = 0, partyPetrov = 0, partyNamesake = 0;
  qint64 petrovBank = 0;
  qint64 textParam = 0, floatParam = 0, ampParam = 0;
  qint64 agentParam = 0;

  explicit TemplateDb(int userId = 1, const QString& userName = QStringLiteral("Иванов")) : SessionDb(userId, userName) {
    contract = db.insert(QStringLiteral("Dogovor"),
                         {{QStringLiteral("Noner_doc"), u("Д-15/7")},
                          {QStringLiteral("Data_z"), QStringLiteral("2024-03-05")},
                          {QStringLiteral("Data_o"), QStringLiteral("2024-12-31")},
                          {QStringLiteral("valut"), u("руб.")},
                          {QStringLiteral("Summa"), QStringLiteral("1234567.8")},
                          {QStringLiteral("NDS_SUMM"), 205761.3},
                          {QStringLiteral("NDS_ALL"), 1028806.5},
                          {QStringLiteral("summa_STR"), u("один миллион двести тридцать четыре тысячи")},
                          {QStringLiteral("NDS_SUMM_STR"), u("двести пять тысяч")},
                          {QStringLiteral("NDS_ALL_STR"), u("один миллион двадцать восемь тысяч")},
                          {QStringLiteral("Sost"), u("Открыт")},
                          {QStringLiteral("Predmet"), u("Поставка <труб> & \"фитингов\"")},
                          {QStringLiteral("NDS_PRO"), 20},
                          {QStringLiteral("DATE_WORK"), QStringLiteral("2024-04-01")}});
    romashka = agent(u("ООО Ромашка"), u("Р"));
    petrov = agent(u("ИП Петров"), u("П"));
    namesakeFirst = agent(u("ООО Тезка"), u("Т1"));
    namesake = agent(u("ООО Тезка"), u("Т2"));
    outsider = agent(u("АО Внешний"), u("В"));
    bank(romashka, u("Банк Р-основной"), 1);
    bank(romashka, u("Банк Р-другой"), 0);
    bank(petrov, u("Банк П-основной"), 1);
    petrovBank = bank(petrov, u("Банк П-договорной"), 0);
    db.insert(QStringLiteral("Roli"), {{QStringLiteral("name_rol"), u("Заказчик")}, {QStringLiteral("name_rol_rod"), u("Заказчика")}});
    db.insert(QStringLiteral("Roli"), {{QStringLiteral("name_rol"), u("Исполнитель")}, {QStringLiteral("name_rol_rod"), u("Исполнителя")}});
    partyRomashka = party(u("ООО Ромашка"), romashka, u("Заказчик"), 0);
    partyPetrov = party(u("ИП Петров"), petrov, u("Исполнитель"), petrovBank);
    // An older party row of a namesake: the counterparty is the second of that name.
    partyNamesake = party(u("ООО Тезка"), namesake, u("Субподрядчик"), 0);
    textParam = db.insert(QStringLiteral("DopParam"), {{QStringLiteral("Name"), u("Объект")}, {QStringLiteral("TypeParam"), QStringLiteral("TEXT")},
                                                      {QStringLiteral("POS"), 1}});
    floatParam = db.insert(QStringLiteral("DopParam"), {{QStringLiteral("Name"), u("Площадь")}, {QStringLiteral("TypeParam"), QStringLiteral("FLOAT")},
                                                       {QStringLiteral("POS"), 2}});
    ampParam = db.insert(QStringLiteral("DopParam"), {{QStringLiteral("Name"), u("Н&К")}, {QStringLiteral("TypeParam"), QStringLiteral("TEXT")},
                                                     {QStringLiteral("POS"), 3}});
    userValue(textParam, u("Склад №2"));
    userValue(floatParam, QStringLiteral("1500.5"));
    userValue(ampParam, u("наука"));
    agentParam = db.insert(QStringLiteral("PARAM_AGENT"), {{QStringLiteral("NAMEPARAM"), u("Код клиента")}, {QStringLiteral("TYPEPARAM"), QStringLiteral("TEXT")}});
    for (qint64 a : {romashka, petrov, namesakeFirst, namesake, outsider})
      db.insert(QStringLiteral("PARAM_AGENT_VAL"), {{QStringLiteral("IDPARAM"), agentParam}, {QStringLiteral("IDAGENT"), a},
                                                    {QStringLiteral("PARAMVALUE"), u("К-") + tag(a)}});
  }

  // The tag a counterparty's values carry ("Р", "П", "Т1", ...).
  QHash<qint64, QString> tags;
  QString tag(qint64 agentId) const { return tags.value(agentId); }

  // A counterparty whose every requisite is "<label> <tag>".
  qint64 agent(const QString& name, const QString& t) {
    const qint64 id = db.insert(QStringLiteral("ContrAgent"),
                                {{QStringLiteral("name_agent"), name},           {QStringLiteral("Tip"), u("Тип ") + t},
                                 {QStringLiteral("FIO_DIR"), u("Директор ") + t}, {QStringLiteral("INN"), u("ИНН ") + t},
                                 {QStringLiteral("KPP"), u("КПП ") + t},          {QStringLiteral("OGRN"), u("ОГРН ") + t},
                                 {QStringLiteral("FOMS6"), u("ФОМС ") + t},       {QStringLiteral("FIO_DIR_ROD"), u("Директора ") + t},
                                 {QStringLiteral("passDate"), QStringLiteral("2001-02-03")},
                                 {QStringLiteral("NAME_SHORT"), u("Кратко ") + t}, {QStringLiteral("DOLJN_DIR"), u("Должность ") + t},
                                 {QStringLiteral("MESTO_REG"), u("Регистрация ") + t},
                                 {QStringLiteral("FAMILY_INIC"), u("Фамилия И.О. ") + t},
                                 {QStringLiteral("FAMILY_INIC_ROD"), u("Фамилии И.О. ") + t},
                                 {QStringLiteral("OSN_ACTION"), u("Устав ") + t},
                                 {QStringLiteral("LSHET"), u("ЛС ") + t},          {QStringLiteral("UFK"), u("УФК ") + t},
                                 {QStringLiteral("NAME_OBRASH"), u("Иван Иванович ") + t}});
    tags.insert(id, t);
    db.insert(QStringLiteral("Adress"), {{QStringLiteral("Contr_cod"), id}, {QStringLiteral("Adress"), u("Юр. адрес ") + t},
                                         {QStringLiteral("ur_adr"), 1}});
    db.insert(QStringLiteral("Contact"), {{QStringLiteral("Contr_nom1"), id}, {QStringLiteral("tip_cont"), QStringLiteral("E-MAIL")},
                                          {QStringLiteral("name_cont"), QStringLiteral("mail@") + t}});
    return id;
  }
  qint64 bank(qint64 agentId, const QString& name, int main) {
    return db.insert(QStringLiteral("BANK"), {{QStringLiteral("Contr_nom"), agentId}, {QStringLiteral("name_ba"), name},
                                             {QStringLiteral("RAS_ba"), u("р/с ") + name}, {QStringLiteral("Krat_ba"), u("к/с ") + name},
                                             {QStringLiteral("BIK_ba"), u("БИК ") + name}, {QStringLiteral("osn"), main}});
  }
  qint64 party(const QString& name, qint64 agentId, const QString& role, qint64 bankId) {
    return db.insert(QStringLiteral("Spisok_agent"), {{QStringLiteral("Name_ag"), name}, {QStringLiteral("AGENT_ID"), agentId},
                                                      {QStringLiteral("rol_contr"), role}, {QStringLiteral("BANK_ID"), bankId},
                                                      {QStringLiteral("DOG_ID"), contract}});
  }
  void userValue(qint64 paramId, const QString& v) {
    db.insert(QStringLiteral("DopParamVal"), {{QStringLiteral("dopparam_id"), paramId}, {QStringLiteral("DOG_ID"), contract},
                                              {QStringLiteral("dopparam_val"), v}});
  }
  qint64 storedTemplate(kv::templates::TemplateKind kind, const QString& name, const QByteArray& body) {
    return db.insert(QStringLiteral("SH_HTML"), {{QStringLiteral("NAME_SH"), name}, {QStringLiteral("PRINT_SH"), body},
                                                {QStringLiteral("IS_PARENT"), int(kind)}});
  }
  QByteArray fileData(qint64 docId) const {
    return value(QStringLiteral("SELECT FILE_DATA FROM tab_dop WHERE \"Код\" = ?"), {docId}).toByteArray();
  }
  int documents() const { return count(QStringLiteral("SELECT COUNT(*) FROM tab_dop")); }
  int templates() const { return count(QStringLiteral("SELECT COUNT(*) FROM SH_HTML")); }
};

}  // namespace kvtest
