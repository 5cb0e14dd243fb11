#pragma once

// KLDocumentWindow: what a document knows of the windows that show it.
//
// A document keeps its window controllers and tells each one when it is
// attached (setDocument with the document) or detached (setDocument with
// none). The widget side implements this; the model knows nothing more of
// windows.

class KLPlatformDocument;

class KLDocumentWindow {
 public:
  virtual ~KLDocumentWindow() = default;
  virtual void setDocument(KLPlatformDocument* document) = 0;
  virtual void showWindow() {}
};
