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
  handler.initialized = XML_SAX2_MAGIC;
  handler.getEntity = predefinedEntityOnly;
  handler.entityDecl = onEntityDeclaration;
  handler.serror = quiet;
  return handler;
}
