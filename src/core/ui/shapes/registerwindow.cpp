#include "core/ui/shapes/registerwindow.h"

#include <QFormLayout>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "core/db/database.h"
#include "core/dialogs.h"
#include "core/files/objectfiles.h"
#include "core/literals.h"
#include "core/records/record.h"
#include "core/rights.h"
#include "core/ui/files/filedrop.h"
#include "core/ui/files/filelist.h"
#include "core/ui/shapes/listform.h"

namespace kv::ui {

RegisterCard::RegisterCard(Session& session, const shapes::RegisterDeclaration& r, QWidget* parent)
    : CardForm(session, *r.record, parent) {
  const shapes::RegisterDeclaration::Card& c = r.card;
  setObjectName(c.objectName);
  editBan = c.editBan;
  printKind = r.list.printKind;
  captionTemplate = c.caption;
  taskOffer = c.taskOffer;
  const QString help = c.helpTopic.isEmpty() ? r.list.helpTopic : c.helpTopic;
  QList<shapes::CardTool> tools = c.commands;
  if (tools.isEmpty()) {
    using C = shapes::CardCommand;
    tools = {{C::Save, {}}, {C::SaveClose, {}}, {C::Close, {}}};
    if (printKind) tools.append({C::Print, {}});
    if (!help.isEmpty()) tools.append({C::Help, {}});
  }
  addCommandBar(QStringLiteral("cardToolBar"), help, tools);
  tabs_ = new QTabWidget(this);
  tabs_->setObjectName(QStringLiteral("cardTabs"));
  if (c.pages.isEmpty()) {
    for (const QString& group : r.record->groups())
      tabs_->addTab(formPage(group), group.isEmpty() ? c.mainTab : group);
  } else {
    for (const shapes::RegisterDeclaration::Page& p : c.pages) {
      auto* page = new QWidget(this);
      page->setLayout(formRows(p.columns));
      tabs_->addTab(page, p.caption);
    }
  }
  if (!r.fileKind.isEmpty()) {
    QString filesBan = files::fileEditBan(files::FileTable::Object, r.fileKind);
    if (filesBan.isEmpty()) filesBan = c.editBan;
    CardFiles f;
    f.fileKind = r.fileKind;
    f.keyColumn = r.fileKeyColumn;
    f.objectKey = [](qint64 key) { return QString::number(key); };
    f.journalSuffix = [this, &r] { return r.card.filesSuffix.arg(storedValue(r.numberColumn).toString()); };
    f.readOnly = [this, filesBan] { return !filesBan.isEmpty() && this->session().rights.banned(filesBan); };
    f.dropHint = c.filesHint;
    tabs_->addTab(makeFilesPage(QStringLiteral("filesPage"), std::move(f)), u"Файлы"_s);
    // Files dropped anywhere on the card go to its list, as on the page itself.
    files::acceptFileDrops(this, [this](const QStringList& paths) {
      if (loaded() && fileList() && !fileList()->readOnly) fileList()->attachDroppedFiles(paths);
    });
  }
  if (!r.taskKind.isEmpty())
    addTasksTab(tabs_, QStringLiteral("tasksPage"), [this, &r] {
      return TaskOwner{r.taskKind, editorValue(r.numberColumn).toString(), key()};
    });
  outerLayout()->addWidget(tabs_, 1);
  if (c.commandsBelow) placeCommandsBelow();
}

RegisterWindow::RegisterWindow(Session& session, const shapes::RegisterDeclaration& r,
                               contracts::ContractContext contract, QWidget* parent)
    : QWidget(parent), session_(session), r_(r), contract_(std::move(contract)) {
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  list_ = new ListForm(session_, r_.list, this);
  lay->addWidget(list_);
  if (contract_.id > 0)
    list_->setCondition(QStringLiteral("q.%1 = ?").arg(db::quoteName(r_.contractColumn)), {contract_.id});
  openCard = [this](qint64 key) {
    RegisterCard card(session_, r_, this);
    if (card.load(key, false)) card.exec();
  };
  openNewCard = [this](const QVariantMap& values) -> qint64 {
    RegisterCard card(session_, r_, this);
    card.newRow = values;
    if (card.loadNew()) card.exec();
    return card.saved() ? card.key() : 0;
  };
  list_->deleteQuestion = r_.deleteQuestion;
  list_->onAdd = [this] { addRecord(); };
  list_->onOpen = [this](qint64 key) { openCard(key); };
  list_->onDelete = [this](qint64 key) {
    const QList<qint64> files = shapes::deleteRegisterRecord(session_, r_, key);
    QString error;
    if (!files::removeObjectFileBodies(session_, files, &error)) ShowInfo(error);
  };
  // A list of several selectable rows deletes every selected one, all in one transaction.
  if (r_.list.multiSelect)
    list_->onDeleteSelected = [this](const QList<qint64>& keys) {
      const QList<qint64> files = shapes::deleteRegisterRecords(session_, r_, keys);
      QString error;
      if (!files::removeObjectFileBodies(session_, files, &error)) ShowInfo(error);
    };
}

qint64 RegisterWindow::addRecord() {
  qint64 key = 0;
  const qint64 folder = list_->currentFolder();
  if (r_.addByCard) {
    QVariantMap values;
    if (!runAndReport([&] {
          requireRight(session_, r_.list.editBan);
          values = shapes::newRecordValues(session_, r_, folder, contract_);
        }))
      return 0;
    key = openNewCard(values);
    if (key == 0) return 0;
    list_->reload();
    list_->selectKey(key);
    return key;
  }
  if (!runAndReport([&] {
        key = r_.add ? r_.add(session_, folder, contract_) : shapes::addRegisterRecord(session_, r_, folder, contract_);
      }) ||
      key == 0)
    return 0;
  list_->reload();
  list_->selectKey(key);
  openCard(key);
  return key;
}

}  // namespace kv::ui
