/*
 * Lists the .json files of one folder and renames or deletes the selected one on disk. Each list
 * entry carries its real file name as item data, and both actions start from that name, ask
 * through the prompter, change the file and then rebuild the list from the folder. The folder is
 * the only source of truth: nothing about the files is cached beyond the current entries. A failed
 * or refused action warns and leaves the list as it was.
 */
#include "lobby/ui/save_game_manager.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "common/log.h"
#include "lobby/ui/prompter.h"

namespace quatrane::lobbyui {

namespace {

constexpr const char* RENAME_TITLE = "Rename Saved Game";
constexpr const char* DELETE_TITLE = "Delete Saved Game";
const QString JSON_ENDING = ".json";

bool ends_in_json(const QString& name) {
  return name.endsWith(JSON_ENDING, Qt::CaseInsensitive);
}

// Cuts one ending only, in any case: "Old.JSON" gives "Old", and "a.json.json" gives "a.json".
QString without_json(const QString& name) {
  return ends_in_json(name) ? name.left(name.size() - JSON_ENDING.size()) : name;
}

bool has_control_char(const QString& name) {
  return std::any_of(name.begin(), name.end(),
                     [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

}  // namespace

// The prompter is kept by reference and must outlive the dialog. The list and buttons have to
// exist before refresh(), which fills the one and enables the others.
SaveGameManager::SaveGameManager(const QString& folder, Prompter& prompter, QWidget* parent)
    : QDialog(parent), folder_(folder), prompter_(prompter) {
  setWindowTitle("Save Game Management");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Saved games", this));
  list_ = new QListWidget(this);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  layout->addWidget(list_, 1);
  empty_ = new QLabel("No saved games yet.", this);
  empty_->setAlignment(Qt::AlignCenter);
  layout->addWidget(empty_);

  auto* buttons = new QHBoxLayout;
  rename_ = new QPushButton("Rename", this);
  delete_ = new QPushButton("Delete", this);
  close_ = new QPushButton("Close", this);
  close_->setDefault(true);
  // Push buttons in a dialog are auto-default, so a focused Rename or Delete would take Enter.
  // With that off, Enter goes to Close.
  rename_->setAutoDefault(false);
  delete_->setAutoDefault(false);
  buttons->addWidget(rename_);
  buttons->addWidget(delete_);
  buttons->addStretch(1);
  buttons->addWidget(close_);
  layout->addLayout(buttons);

  connect(list_, &QListWidget::itemSelectionChanged, this, &SaveGameManager::update_buttons);
  connect(list_, &QListWidget::itemDoubleClicked, this, &SaveGameManager::rename_selected);
  connect(rename_, &QPushButton::clicked, this, &SaveGameManager::rename_selected);
  connect(delete_, &QPushButton::clicked, this, &SaveGameManager::delete_selected);
  connect(close_, &QPushButton::clicked, this, &QDialog::accept);

  resize(420, 360);
  refresh();
}

void SaveGameManager::refresh(const std::optional<QString>& select_file) {
  QFileInfoList files;
  for (const QFileInfo& info : QDir(folder_).entryInfoList(QDir::Files | QDir::Hidden)) {
    if (info.isFile() && ends_in_json(info.fileName())) files << info;
  }
  // Newest first; being stable, the sort leaves files with equal times in the order the folder
  // listing gave them.
  std::stable_sort(files.begin(), files.end(), [](const QFileInfo& a, const QFileInfo& b) {
    return a.lastModified() > b.lastModified();
  });
  list_->clear();
  for (const QFileInfo& info : files) {
    // The two-argument arg() fills both places in one pass, so a file name that itself contains
    // "%2" is shown unchanged. Chained calls would replace it.
    const QString text =
        QString("%1    (%2)")
            .arg(without_json(info.fileName()), info.lastModified().toString("yyyy-MM-dd HH:mm"));
    auto* item = new QListWidgetItem(text, list_);
    // The shown text lacks the ending and includes the time, so the real file name is stored here
    // for selected_file().
    item->setData(Qt::UserRole, info.fileName());
    if (select_file && *select_file == info.fileName()) list_->setCurrentItem(item);
  }
  empty_->setVisible(files.isEmpty());
  // Called directly, so the buttons match the new list whether or not clearing it reported a
  // selection change.
  update_buttons();
}

std::optional<QString> SaveGameManager::selected_file() const {
  const QList<QListWidgetItem*> selected = list_->selectedItems();
  if (selected.isEmpty()) return std::nullopt;
  return selected.front()->data(Qt::UserRole).toString();
}

void SaveGameManager::update_buttons() {
  const bool selected = selected_file().has_value();
  rename_->setEnabled(selected);
  delete_->setEnabled(selected);
}

// Also reached by double-click. Each check returns before the disk is touched, so a refused name
// leaves file and list alone and the user has to start again.
void SaveGameManager::rename_selected() {
  const std::optional<QString> current = selected_file();
  if (!current) return;
  const std::optional<QString> answer =
      prompter_.ask_text(this, RENAME_TITLE, "New name:", without_json(*current));
  if (!answer) return;
  QString name = answer->trimmed();
  // A typed ending is dropped and the rest trimmed again, so "Foo", "Foo.JSON" and "Foo .json" all
  // become "Foo.json".
  if (ends_in_json(name)) name = without_json(name).trimmed();
  const QString new_file = name + JSON_ENDING;
  // An empty or unchanged name ends quietly. For an entry "old.JSON" the offered "old" gives
  // "old.json", which differs and goes on to the rename.
  if (name.isEmpty() || new_file == *current) return;

  // Both slashes are in this set, so a name can't lead into another folder.
  const QString invalid = INVALID_NAME_CHARS;
  if (std::any_of(name.begin(), name.end(), [&](QChar c) { return invalid.contains(c); })) {
    prompter_.warning(this, RENAME_TITLE,
                      QString("A name can't contain any of these: %1").arg(invalid));
    return;
  }
  // A control character (a NUL above all) would make the system name a
  // different file than the one checked here.
  if (has_control_char(name)) {
    prompter_.warning(this, RENAME_TITLE, "A name can't contain control characters.");
    return;
  }
  const QDir dir(folder_);
  // On a case-insensitive disk, renaming "save" to "Save" finds the file itself under the new
  // name; the comparison lets that case through.
  if (QFileInfo::exists(dir.filePath(new_file)) &&
      new_file.compare(*current, Qt::CaseInsensitive) != 0) {
    prompter_.warning(this, RENAME_TITLE,
                      QString("There is already a saved game called \"%1\".").arg(name));
    return;
  }
  // QFile::rename never replaces an existing file, so a file that appeared
  // meanwhile (or a case twin on a case-sensitive disk) is not lost.
  QFile file(dir.filePath(*current));
  if (!file.rename(dir.filePath(new_file))) {
    prompter_.warning(this, RENAME_TITLE,
                      QString("Couldn't rename the saved game.\n%1").arg(file.errorString()));
    return;
  }
  common::log(common::LOBBY,
              QString("Saved game renamed: %1 -> %2").arg(*current, new_file).toStdString());
  // Passing the new name keeps the renamed entry selected although the rebuild drops all items.
  refresh(new_file);
}

void SaveGameManager::delete_selected() {
  const std::optional<QString> current = selected_file();
  if (!current) return;
  const QString question =
      QString("Delete \"%1\"? This can't be undone.").arg(without_json(*current));
  if (!prompter_.ask_yes_no(this, DELETE_TITLE, question)) return;
  QFile file(QDir(folder_).filePath(*current));
  if (!file.remove()) {
    prompter_.warning(this, DELETE_TITLE,
                      QString("Couldn't delete the saved game.\n%1").arg(file.errorString()));
    return;
  }
  common::log(common::LOBBY, QString("Saved game deleted: %1").arg(*current).toStdString());
  // Nothing is selected afterwards, so Rename and Delete are disabled and a second click can't hit
  // a neighbouring entry.
  refresh();
}

}  // namespace quatrane::lobbyui
