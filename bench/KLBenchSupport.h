#pragma once

// What several benchmarks share: the bare-parse baseline and a main() that
// gives Qt its application object.

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QString>

#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <algorithm>
#include <cstring>

// Parses a file with libxml2's SAX2 push parser, fed as the readers feed it,
// with handlers that do nothing: the floor of any reader built on it.
inline void KLBareXmlParse(const QString& path) {
  QFile input(path);
  if (!input.open(QIODevice::ReadOnly)) return;
  xmlSAXHandler handler;
  std::memset(&handler, 0, sizeof handler);
  handler.initialized = XML_SAX2_MAGIC;
  handler.startElementNs = [](void*, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**, int, int,
                              const xmlChar**) {};
  handler.characters = [](void*, const xmlChar*, int) {};
  QByteArray block(1 << 18, Qt::Uninitialized);
  qint64 got = input.read(block.data(), 4);
  xmlParserCtxtPtr context = xmlCreatePushParserCtxt(&handler, nullptr, block.constData(), static_cast<int>(got), nullptr);
  while ((got = input.read(block.data(), block.size())) > 0) xmlParseChunk(context, block.constData(), static_cast<int>(got), 0);
  xmlParseChunk(context, nullptr, 0, 1);
  xmlFreeParserCtxt(context);
}

// A benchmark main() with a Qt application object for the code under test.
#define KL_BENCHMARK_MAIN()                      \
  int main(int argc, char** argv) {              \
    QCoreApplication application(argc, argv);    \
    benchmark::Initialize(&argc, argv);          \
    benchmark::RunSpecifiedBenchmarks();         \
    benchmark::Shutdown();                       \
    return 0;                                    \
  }
