#include "KLCalculatorWindowController.h"

#include "documents/KLSettingKeys.h"
#include "widgets/KLEditor.h"
#include "widgets/KLFormattedField.h"
#include "widgets/KLFormatterDelegate.h"
#include "platform/KLUserDefaultsController.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using K = KLTimecodeCalculator::Keys;

}  // namespace

KLCalculatorWindowController::KLCalculatorWindowController() {
  for (KLTimecodeFormatter* formatter : {&sourceInFormatter_, &sourceOutFormatter_, &sourceFormatter_,
                                         &sourceFramesFormatter_, &convertedInFormatter_, &convertedOutFormatter_,
                                         &convertedFormatter_, &convertedFramesFormatter_}) {
    formatter->setAllowsNullTC(false);
  }
  sourceFramesFormatter_.setShowAsFrameCount(true);
  convertedFramesFormatter_.setShowAsFrameCount(true);
}

KLCalculatorWindowController::~KLCalculatorWindowController() {
  tokens_.clear();
  delete window_.data();
}

KLUndoManager* KLCalculatorWindowController::undoManager() const {
  return &const_cast<KLTimecodeCalculator&>(calculator_).undoManager();
}

bool KLCalculatorWindowController::validateEditCommand(KLEditCommand command) const {
  return KLEditCommands::validateInTextField(window_ ? window_->focusWidget() : nullptr, command).value_or(false);
}

void KLCalculatorWindowController::performEditCommand(KLEditCommand command) {
  KLEditCommands::performInTextField(window_ ? window_->focusWidget() : nullptr, command);
}

// Launch and quit

void KLCalculatorWindowController::restoreAtLaunch(KLUserDefaults& defaults) {
  calculator_.restore(defaults);
  if (defaults.boolForKey(KLTimecodeCalculator::DefaultsKeys::windowVisible)) showWindow();
}

void KLCalculatorWindowController::storeAtQuit(KLUserDefaults& defaults) {
  QMainWindow* shown = window();
  // What is typed and not yet committed is part of the state.
  KLEditor::commitEditingInWindow(shown);
  defaults.setObject(shown->isVisible(), KLTimecodeCalculator::DefaultsKeys::windowVisible);
  calculator_.store(defaults);
}

// The window

QMainWindow* KLCalculatorWindowController::window() {
  if (!window_) loadWindow();
  return window_;
}

void KLCalculatorWindowController::showWindow() {
  QMainWindow* shown = window();
  shown->show();
  shown->raise();
  shown->activateWindow();
}

QComboBox* KLCalculatorWindowController::sourceFormatPopUp() { return window() ? sourcePopUp_ : nullptr; }
QComboBox* KLCalculatorWindowController::convertedFormatPopUp() { return window() ? convertedPopUp_ : nullptr; }
KLFormattedField* KLCalculatorWindowController::programStartField() { return window() ? startField_ : nullptr; }
KLFormattedField* KLCalculatorWindowController::sourceInField() { return window() ? inField_ : nullptr; }
KLFormattedField* KLCalculatorWindowController::sourceOutField() { return window() ? outField_ : nullptr; }
KLFormattedField* KLCalculatorWindowController::sourceDurationField() { return window() ? durationField_ : nullptr; }
KLFormattedField* KLCalculatorWindowController::sourceFramesField() { return window() ? framesField_ : nullptr; }
QLineEdit* KLCalculatorWindowController::convertedFramesField() { return window() ? convertedFrames_ : nullptr; }
KLFormattedField* KLCalculatorWindowController::tapeEntryField() { return window() ? tapeEntry_ : nullptr; }
QListWidget* KLCalculatorWindowController::tapeList() { return window() ? tapeList_ : nullptr; }
QLabel* KLCalculatorWindowController::tapeTotalLabel() { return window() ? tapeTotal_ : nullptr; }

QLineEdit* KLCalculatorWindowController::convertedField(const QString& key) {
  if (!window()) return nullptr;
  if (key == K::programStartTC) return convertedStart_;
  if (key == K::convertedInTC) return convertedIn_;
  if (key == K::convertedOutTC) return convertedOut_;
  if (key == K::convertedDuration) return convertedDuration_;
  return nullptr;
}

QPushButton* KLCalculatorWindowController::tapeButton(const QString& name) {
  return window() ? window_->findChild<QPushButton*>(name) : nullptr;
}

void KLCalculatorWindowController::loadWindow() {
  window_ = new QMainWindow;
  window_->setObjectName(className());
  window_->setWindowTitle("Timecode Calculator");
  window_->setAttribute(Qt::WA_DeleteOnClose, false);
  auto* central = new QWidget(window_);
  auto* layout = new QVBoxLayout(central);
  const QFont numbers = KLFormatterDelegate::numberFont(central->font());

  // The two sides, in two columns of the same rows.
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(10);
  sourcePopUp_ = new QComboBox(central);
  sourcePopUp_->setObjectName("sourceFormatPopUp");
  sourcePopUp_->setToolTip("The format of every source value. Another format keeps the digits of each value, "
                           "the tape's lines included: 00:01:00:00 stays 00:01:00:00.");
  for (const KLTimecode& format : KLTimecode::allValidFormatsArray()) {
    sourcePopUp_->addItem(QString::fromStdString(format.formatName()), QVariant::fromValue(format));
  }
  convertedPopUp_ = new QComboBox(central);
  convertedPopUp_->setObjectName("convertedFormatPopUp");
  const auto field = [&](const KLFormatter& formatter, const char* name) {
    auto* edit = new KLFormattedField(formatter, central);
    edit->setObjectName(name);
    edit->setFont(numbers);
    edit->setAlignment(Qt::AlignRight);
    return edit;
  };
  const auto shown = [&](const char* name) {
    auto* edit = new QLineEdit(central);
    edit->setObjectName(name);
    edit->setReadOnly(true);
    edit->setFont(numbers);
    edit->setAlignment(Qt::AlignRight);
    return edit;
  };
  startField_ = field(sourceFormatter_, "programStartField");
  inField_ = field(sourceInFormatter_, "sourceInField");
  outField_ = field(sourceOutFormatter_, "sourceOutField");
  durationField_ = field(sourceFormatter_, "sourceDurationField");
  framesField_ = field(sourceFramesFormatter_, "sourceFramesField");
  convertedStart_ = shown("convertedStartField");
  convertedIn_ = shown("convertedInField");
  convertedOut_ = shown("convertedOutField");
  convertedDuration_ = shown("convertedDurationField");
  convertedFrames_ = shown("convertedFramesField");
  const std::tuple<const char*, QWidget*, QWidget*> rows[] = {
      {"Format:", sourcePopUp_, convertedPopUp_},   {"Program start:", startField_, convertedStart_},
      {"In:", inField_, convertedIn_},              {"Out:", outField_, convertedOut_},
      {"Duration:", durationField_, convertedDuration_}, {"Frames:", framesField_, convertedFrames_}};
  grid->addWidget(new QLabel("<b>Source</b>", central), 0, 1);
  grid->addWidget(new QLabel("<b>Converted</b>", central), 0, 2);
  int row = 1;
  for (const auto& [title, source, converted] : rows) {
    grid->addWidget(new QLabel(title, central), row, 0, Qt::AlignRight);
    grid->addWidget(source, row, 1);
    grid->addWidget(converted, row, 2);
    ++row;
  }
  layout->addLayout(grid);

  // The tape.
  auto* tape = new QGroupBox("Tape", central);
  auto* tapeLayout = new QVBoxLayout(tape);
  auto* entry = new QHBoxLayout;
  tapeEntry_ = field(sourceFormatter_, "tapeEntryField");
  tapeEntry_->setToolTip("A duration to add to or take away from the tape");
  entry->addWidget(tapeEntry_, 1);
  const auto button = [&](const char* title, const char* name, QBoxLayout* into) {
    auto* pushButton = new QPushButton(title, tape);
    pushButton->setObjectName(name);
    into->addWidget(pushButton);
    return pushButton;
  };
  QPushButton* add = button("+", "tapeAddButton", entry);
  QPushButton* subtract = button("\u2212", "tapeSubtractButton", entry);
  QPushButton* addSource = button("+ Source Duration", "tapeAddSourceButton", entry);
  tapeLayout->addLayout(entry);
  tapeList_ = new QListWidget(tape);
  tapeList_->setObjectName("tapeList");
  tapeList_->setFont(numbers);
  tapeLayout->addWidget(tapeList_, 1);
  auto* footer = new QHBoxLayout;
  tapeTotal_ = new QLabel(tape);
  tapeTotal_->setObjectName("tapeTotalLabel");
  tapeTotal_->setFont(numbers);
  tapeTotal_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  footer->addWidget(tapeTotal_, 1);
  QPushButton* remove = button("Remove Line", "tapeRemoveButton", footer);
  QPushButton* copy = button("Copy Tape", "tapeCopyButton", footer);
  tapeLayout->addLayout(footer);
  layout->addWidget(tape, 1);
  window_->setCentralWidget(central);
  window_->resize(520, 520);

  // Wiring: typed values go to the calculator, which every field follows.
  connect(sourcePopUp_, &QComboBox::activated, this, [this] {
    calculator_.setSourceFormat(sourcePopUp_->currentData().value<KLTimecode>().format());
  });
  connect(convertedPopUp_, &QComboBox::activated, this, [this](int index) {
    if (!refreshing_) calculator_.setConversionIndex(index);
  });
  const auto commitTo = [this](KLFormattedField* edit, std::function<void(const KLTimecode&)> set) {
    connect(edit, &KLFormattedField::committed, this, [set = std::move(set)](const QVariant& value) {
      if (value.canConvert<KLTimecode>()) set(value.value<KLTimecode>());
    });
  };
  commitTo(startField_, [this](const KLTimecode& tc) { calculator_.setProgramStartTC(tc); });
  commitTo(inField_, [this](const KLTimecode& tc) { calculator_.setSourceInTC(tc); });
  commitTo(outField_, [this](const KLTimecode& tc) { calculator_.setSourceOutTC(tc); });
  commitTo(durationField_, [this](const KLTimecode& tc) { calculator_.setSourceDuration(tc); });
  commitTo(framesField_, [this](const KLTimecode& tc) { calculator_.setSourceDuration(tc); });
  connect(add, &QPushButton::clicked, this, [this] { addTapeEntry(+1); });
  connect(subtract, &QPushButton::clicked, this, [this] { addTapeEntry(-1); });
  connect(addSource, &QPushButton::clicked, this,
          [this] { calculator_.addToTape(calculator_.sourceDuration().framesSinceZero()); });
  connect(remove, &QPushButton::clicked, this, [this] {
    if (tapeList_->currentRow() >= 0 && tapeList_->currentRow() < int(calculator_.tape().size())) {
      calculator_.removeTapeLine(std::size_t(tapeList_->currentRow()));
    }
  });
  connect(copy, &QPushButton::clicked, this, [this] { QApplication::clipboard()->setText(calculator_.tapeText()); });

  for (const QString& key : {K::programStartTC, K::sourceInTC, K::sourceOutTC, K::sourceDuration, K::convertedInTC,
                             K::convertedOutTC, K::convertedDuration}) {
    tokens_.push_back(calculator_.observe(key, 0, [this](const KLChange&) { refreshValues(); }));
  }
  tokens_.push_back(calculator_.observe(K::conversionIndex, 0, [this](const KLChange&) { refreshConversions(); }));
  tokens_.push_back(calculator_.observe(K::tape, 0, [this](const KLChange&) { refreshTape(); }));
  tokens_.push_back(KLUserDefaultsController::sharedUserDefaultsController().observe(
      QStringLiteral("values.") + KLSettingKeys::outIsLastFrame, KLObserving::Initial,
      [this](const KLChange&) { outIsLastFrameChanged(); }));
  refreshConversions();
  refreshTape();
  if (decorator_) decorator_(window_, this);
}

void KLCalculatorWindowController::refreshConversions() {
  // The source popup names the source format; the converted popup offers
  // its conversions, or "N/A".
  refreshing_ = true;
  const KLTimecodeFormat source = calculator_.sourceFormat();
  for (int i = 0; i < sourcePopUp_->count(); ++i) {
    if (sourcePopUp_->itemData(i).value<KLTimecode>().format() == source) sourcePopUp_->setCurrentIndex(i);
  }
  convertedPopUp_->clear();
  for (const KLDisplayFormatChoice& choice : calculator_.conversions()) convertedPopUp_->addItem(choice.title);
  if (calculator_.conversions().empty()) convertedPopUp_->addItem(QStringLiteral("N/A"));
  convertedPopUp_->setEnabled(!calculator_.conversions().empty());
  convertedPopUp_->setCurrentIndex(calculator_.conversionIndex() >= 0 ? int(calculator_.conversionIndex()) : 0);
  // The tape's entry keeps its digits too, with the separators of the format.
  if (const QVariant entry = tapeEntry_ ? tapeEntry_->objectValue() : QVariant(); entry.canConvert<KLTimecode>()) {
    const KLTimecode value = entry.value<KLTimecode>();
    if (value.format() != source)
      tapeEntry_->setObjectValue(QVariant::fromValue(KLTimecodeCalculator::reexpressed(value, source)));
  }
  refreshing_ = false;
  refreshValues();
}

void KLCalculatorWindowController::refreshValues() {
  const KLTimecode start = calculator_.programStartTC();
  for (KLTimecodeFormatter* formatter : {&sourceInFormatter_, &sourceOutFormatter_, &sourceFormatter_,
                                         &sourceFramesFormatter_}) {
    formatter->setReferenceFormatTC(start);
  }
  const std::optional<KLTimecode> convertedStart = calculator_.convertedStartTC();
  for (KLTimecodeFormatter* formatter : {&convertedInFormatter_, &convertedOutFormatter_, &convertedFormatter_,
                                         &convertedFramesFormatter_}) {
    formatter->setReferenceFormatTC(convertedStart.value_or(start));
  }
  startField_->setObjectValue(QVariant::fromValue(start));
  inField_->setObjectValue(QVariant::fromValue(calculator_.sourceInTC()));
  outField_->setObjectValue(QVariant::fromValue(calculator_.sourceOutTC()));
  durationField_->setObjectValue(QVariant::fromValue(calculator_.sourceDuration()));
  framesField_->setObjectValue(QVariant::fromValue(calculator_.sourceDuration()));
  const auto show = [](QLineEdit* edit, const KLFormatter& formatter, const std::optional<KLTimecode>& value) {
    edit->setText(value ? formatter.stringForObjectValue(QVariant::fromValue(*value)).value_or(QString()) : QString());
  };
  show(convertedStart_, convertedFormatter_, convertedStart);
  show(convertedIn_, convertedInFormatter_, calculator_.convertedInTC());
  show(convertedOut_, convertedOutFormatter_, calculator_.convertedOutTC());
  show(convertedDuration_, convertedFormatter_, calculator_.convertedDuration());
  show(convertedFrames_, convertedFramesFormatter_, calculator_.convertedDuration());
  if (tapeTotal_) refreshTape();
}

void KLCalculatorWindowController::refreshTape() {
  const QStringList lines = calculator_.tapeText().split('\n', Qt::SkipEmptyParts);
  const int current = tapeList_->currentRow();
  tapeList_->clear();
  for (qsizetype i = 0; i + 1 < lines.size(); ++i) tapeList_->addItem(lines[i]);
  if (current >= 0 && current < tapeList_->count()) tapeList_->setCurrentRow(current);
  tapeTotal_->setText(QStringLiteral("Total: ") + lines.last().mid(2));
}

void KLCalculatorWindowController::outIsLastFrameChanged() {
  const bool lastFrame = KLUserDefaultsController::sharedUserDefaultsController()
                             .valueForSetting(KLSettingKeys::outIsLastFrame)
                             .toBool();
  sourceOutFormatter_.setSubtractFrame(lastFrame);
  convertedOutFormatter_.setSubtractFrame(lastFrame);
  refreshValues();
}

void KLCalculatorWindowController::addTapeEntry(int sign) {
  if (!tapeEntry_->commitEditing()) return;
  const QVariant value = tapeEntry_->objectValue();
  if (!value.canConvert<KLTimecode>()) return;
  calculator_.addToTape(sign * value.value<KLTimecode>().framesSinceZero());
  // Ready for the next duration: what is typed replaces this one.
  tapeEntry_->setFocus();
  tapeEntry_->selectAll();
}
