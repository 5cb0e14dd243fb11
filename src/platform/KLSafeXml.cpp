/*
 * Prepares the SAX2 callbacks that the reader templates build on, and finds attribute values in
 * libxml2's flat array.
 */
#include "KLSafeXml.h"

#include <libxml/SAX2.h>
#include <libxml/xmlerror.h>

#include <cstring>

namespace {

xmlEntityPtr predefinedEntityOnly(void*, const xmlChar* name) { return xmlGetPredefinedEntity(name); }
void quiet(void*, xmlErrorPtr) {}

}  // namespace

xmlSAXHandler KLSafeXml::prepareHandler(entityDeclSAXFunc onEntityDeclaration) {
  xmlSAXHandler handler;
  std::memset(&handler, 0, sizeof handler);
  // Without this mark libxml2 ignores the namespace-aware element callbacks and the structured
  // error callback.
  handler.initialized = XML_SAX2_MAGIC;
  handler.getEntity = predefinedEntityOnly;
  handler.entityDecl = onEntityDeclaration;
  handler.serror = quiet;
  return handler;
}

QString KLSafeXml::attributeDefaultRefusal() {
  return QStringLiteral("the document declares a default value for an attribute, which is not allowed");
}

std::optional<QString> KLSafeXml::Attributes::value(const char* name) const {
  for (int i = 0; i < count; ++i) {
    // Each attribute takes five pointers, so the third starts at fields + 10. Its value runs from
    // pointer 3 up to pointer 4 and has no terminating zero, hence the explicit length.
    const xmlChar* const* field = fields + 5 * i;
    if (std::strcmp(reinterpret_cast<const char*>(field[0]), name) != 0) continue;
    const auto* begin = reinterpret_cast<const char*>(field[3]);
    const auto* end = reinterpret_cast<const char*>(field[4]);
    QString text = QString::fromUtf8(begin, end - begin);
    // The parser resolves references in attribute values but hands "&amp;"
    // on as "&#38;" (the only way a "&" can reach us).
    return text.replace(QLatin1String("&#38;"), QLatin1String("&"));
  }
  return std::nullopt;
}
