#pragma once

// The two document types: their identifiers, file name extensions and
// registration with a document controller.

#include "platform/KLDocumentController.h"

#include <QString>

namespace KLDocumentTypes {
inline const QString kEditorNotes = QStringLiteral("org.kinoloom.EditorNotesDocument");
inline const QString kEditorNotesExtension = QStringLiteral("klnotes");
inline const QString kSceneTimings = QStringLiteral("org.kinoloom.SceneTimingsDocument");
inline const QString kSceneTimingsExtension = QStringLiteral("klscenes");

void registerWith(KLDocumentController& controller);
}  // namespace KLDocumentTypes
