#pragma once

// KLSettingsAccessoryView: options shown inside a save or open panel, each
// control bound to one setting: it edits the setting through the shared
// user-defaults controller and follows it when it changes elsewhere.
//
// addCheckBox() binds a flag; addChoice() binds an integer setting to a
// pop-up whose items stand for the values given. Each control is named after
// its setting key.

#include "platform/KLObservable.h"

#include <QWidget>

#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QFormLayout;

class QLineEdit;

class KLSettingsAccessoryView : public QWidget {
  Q_OBJECT

 public:
  explicit KLSettingsAccessoryView(QWidget* parent = nullptr);

  QCheckBox* addCheckBox(const QString& title, const QString& key);
  QComboBox* addChoice(const QString& label, const QString& key, const std::vector<std::pair<QString, int>>& items);
  // A text field bound to a text setting, stored as it is typed (so that a
  // panel closed with Return keeps every keystroke).
  QLineEdit* addTextField(const QString& label, const QString& key);

 private:
  QFormLayout* layout_;
  std::vector<KLObservationToken> bindings_;
};
