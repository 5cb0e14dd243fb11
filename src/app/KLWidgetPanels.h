#pragma once

// KLWidgetPanels: KLPanels with Qt's message boxes and file dialogs.

#include "KLPanels.h"

class QFileDialog;

class KLWidgetPanels : public KLPanels {
 public:
  KLAlertResult runAlert(QWidget* parent, const KLAlert& alert) override;
  std::optional<QString> runSavePanel(QWidget* parent, const KLSavePanelRequest& request) override;
  QStringList runOpenPanel(QWidget* parent, const KLOpenPanelRequest& request) override;
  bool openUrl(const QUrl& url) override;
  bool runPrintDialog(QWidget* parent, QPrinter& printer) override;

 private:
  // Runs the dialog with the options view at its foot, and gives the view
  // back to its owner afterwards; true when accepted.
  static bool runWithAccessory(QFileDialog& dialog, QWidget* accessory);
};
