// "Save Game Management": the saved games of one folder, with rename and
// delete. Questions and warnings go through the Prompter.
#pragma once

#include <QDialog>
#include <QString>
#include <optional>

class QLabel;
class QListWidget;
class QPushButton;

namespace quatrane::lobbyui {

class Prompter;

// The characters a saved game's new name may not contain.
inline constexpr const char* INVALID_NAME_CHARS = "<>:\"/\\|?*";

class SaveGameManager : public QDialog {
  Q_OBJECT

 public:
  SaveGameManager(const QString& folder, Prompter& prompter, QWidget* parent = nullptr);

  // Rebuilds the list, newest first; select_file (a full file name) becomes current.
  void refresh(const std::optional<QString>& select_file = std::nullopt);
  // File name of the current entry.
  std::optional<QString> selected_file() const;
  void update_buttons();
  void rename_selected();
  void delete_selected();

  QListWidget* list() const { return list_; }
  QLabel* empty_label() const { return empty_; }
  QPushButton* rename_button() const { return rename_; }
  QPushButton* delete_button() const { return delete_; }
  QPushButton* close_button() const { return close_; }

 private:
  QString folder_;
  Prompter& prompter_;
  QListWidget* list_ = nullptr;
  QLabel* empty_ = nullptr;
  QPushButton* rename_ = nullptr;
  QPushButton* delete_ = nullptr;
  QPushButton* close_ = nullptr;
};

}  // namespace quatrane::lobbyui
