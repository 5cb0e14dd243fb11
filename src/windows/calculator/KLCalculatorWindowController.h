#pragma once

// KLCalculatorWindowController: the timecode calculator's window, one for the
// application, over KLTimecodeCalculator.
//
// The source side (format popup, program start, in, out, duration as a
// timecode and as a frame count) is typed through formatters in the source
// format, with the typing aid and the refusal messages of every field. The
// converted side (format popup or "N/A", start, in, out, duration and its
// frame count) is read-only. Under them, the tape: durations typed, or the
// source duration, added or taken away one by one, with the running total in
// the source format and in frames; lines can be removed and the whole tape
// copied.
//
// The window's Edit menu acts on the calculator's own undo history
// (KLWindowCommands with no document). "Show Out Points as Last Frame"
// applies to both out fields at once.
//
// restoreAtLaunch() reads the stored state and shows the window when it was
// open at the last quit; storeAtQuit() ends the edit in progress and writes
// the state, loading the window first if it never was, so that what is
// written is what would be shown.

#include "timecode/KLTimecodeCalculator.h"
#include "widgets/KLWindowCommands.h"
#include "timecode/KLDurationFormatter.h"
#include "timecode/KLTimecodeFormatter.h"

#include <QMainWindow>
#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

class KLFormattedField;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class KLCalculatorWindowController : public QObject, public KLWindowCommands {
  Q_OBJECT

 public:
  KLCalculatorWindowController();
  ~KLCalculatorWindowController() override;
  static QString className() { return QStringLiteral("KLCalculatorWindowController"); }

  KLTimecodeCalculator& calculator() { return calculator_; }

  // The application's menus for the window, given once it is made.
  void setWindowDecorator(std::function<void(QMainWindow*, KLWindowCommands*)> decorator) {
    decorator_ = std::move(decorator);
  }

  QMainWindow* window() override;
  bool isWindowLoaded() const override { return window_ != nullptr; }
  void showWindow();
  KLDocument* commandDocument() const override { return nullptr; }
  KLUndoManager* undoManager() const override;
  bool validateEditCommand(KLEditCommand command) const override;
  void performEditCommand(KLEditCommand command) override;

  void restoreAtLaunch(KLUserDefaults& defaults);
  void storeAtQuit(KLUserDefaults& defaults);

  // Widgets (the window is loaded first)
  QComboBox* sourceFormatPopUp();
  QComboBox* convertedFormatPopUp();
  KLFormattedField* programStartField();
  KLFormattedField* sourceInField();
  KLFormattedField* sourceOutField();
  KLFormattedField* sourceDurationField();
  KLFormattedField* sourceFramesField();
  QLineEdit* convertedField(const QString& key);
  QLineEdit* convertedFramesField();
  KLFormattedField* tapeEntryField();
  QListWidget* tapeList();
  QLabel* tapeTotalLabel();
  QPushButton* tapeButton(const QString& name);

 private:
  void loadWindow();
  void refreshValues();
  void refreshConversions();
  void refreshTape();
  void outIsLastFrameChanged();
  void addTapeEntry(int sign);

  KLTimecodeCalculator calculator_;
  KLTimecodeFormatter sourceInFormatter_, sourceOutFormatter_, sourceFormatter_, sourceFramesFormatter_;
  KLTimecodeFormatter convertedInFormatter_, convertedOutFormatter_, convertedFormatter_, convertedFramesFormatter_;
  std::function<void(QMainWindow*, KLWindowCommands*)> decorator_;
  std::vector<KLObservationToken> tokens_;

  QPointer<QMainWindow> window_;
  QComboBox* sourcePopUp_ = nullptr;
  QComboBox* convertedPopUp_ = nullptr;
  KLFormattedField* startField_ = nullptr;
  KLFormattedField* inField_ = nullptr;
  KLFormattedField* outField_ = nullptr;
  KLFormattedField* durationField_ = nullptr;
  KLFormattedField* framesField_ = nullptr;
  QLineEdit* convertedStart_ = nullptr;
  QLineEdit* convertedIn_ = nullptr;
  QLineEdit* convertedOut_ = nullptr;
  QLineEdit* convertedDuration_ = nullptr;
  QLineEdit* convertedFrames_ = nullptr;
  KLFormattedField* tapeEntry_ = nullptr;
  QListWidget* tapeList_ = nullptr;
  QLabel* tapeTotal_ = nullptr;
  bool refreshing_ = false;
};
