#pragma once

// KLWidgetPanels: KLPanels with Qt's message boxes and file dialogs.

#include "KLPanels.h"

class KLWidgetPanels : public KLPanels {
 public:
  KLAlertResult runAlert(QWidget* parent, const KLAlert& alert) override;
  std::optional<QString> runSavePanel(QWidget* parent, const KLSavePanelRequest& request) override;
  QStringList runOpenPanel(QWidget* parent, const KLOpenPanelRequest& request) override;
  bool openUrl(const QUrl& url) override;
};
