#pragma once

// KLImportProgressWindow: the window shown while a Final Cut Pro XML file is
// imported: the file's name, the last text found, a progress bar in lines of
// the file moved by a 0.1 s timer, and Cancel.
//
// It follows one importer: shown when an import starts (start()), closed
// when it finishes, fails or is cancelled.

#include <QPointer>
#include <QWidget>

class KLEditorNotesImporter;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

class KLImportProgressWindow : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kTimerInterval = 100;  // milliseconds

  explicit KLImportProgressWindow(KLEditorNotesImporter& importer, QWidget* parent = nullptr);

  // Starts importing `path` and shows the window; false when the import
  // could not start (the importer says why).
  // Starts importing `path`; the window shows centred on `over` (the window
  // the import was asked from), else on the screen.
  bool start(const QString& path, QWidget* over = nullptr);

  QLabel* mainStatusLabel() const { return mainStatus_; }
  QLabel* secondaryStatusLabel() const { return secondaryStatus_; }
  QProgressBar* progressIndicator() const { return progress_; }
  QPushButton* cancelButton() const { return cancel_; }
  QTimer* progressUpdateTimer() const { return timer_; }

  void progressUpdateTimerFired();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void finish();

  KLEditorNotesImporter& importer_;
  QLabel* mainStatus_;
  QLabel* secondaryStatus_;
  QProgressBar* progress_;
  QPushButton* cancel_;
  QTimer* timer_;
};
