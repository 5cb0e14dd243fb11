#pragma once

// Escape and the Close key (Ctrl+W) close a small window of the application
// (About, the user guide) as they close a dialog.

class QWidget;

void klAddCloseShortcuts(QWidget* window);
