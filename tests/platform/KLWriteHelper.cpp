// Writes a large document to the path given, as saving does; the kill test
// stops it at random moments. Prints "ready" once the document is built, so
// the kill lands in the write itself.

#include "platform/KLPropertyList.h"

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s PATH NOTES\n", argv[0]);
    return 2;
  }
  const QString path = QString::fromLocal8Bit(argv[1]);
  const int count = std::atoi(argv[2]);
  QVariantList notes;
  notes.reserve(count);
  for (int i = 0; i < count; ++i) {
    KLPropertyListDictionary note;
    note.insert("description", QStringLiteral("new note %1 with a description long enough to matter").arg(i));
    note.insert("tcIn", QStringLiteral("01:00:00:00"));
    notes.append(QVariant::fromValue(note));
  }
  KLPropertyListDictionary root;
  root.insert("ProgramName", QStringLiteral("new"));
  root.insert("EditorNotes", notes);
  std::puts("ready");
  std::fflush(stdout);
  QString error;
  if (!KLPropertyList::writeFile(root, path, &error)) {
    std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
    return 1;
  }
  return 0;
}
