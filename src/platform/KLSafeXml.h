#pragma once

// The safe way this system parses XML with libxml2's SAX2 push parser.
//
// KLSafeXml::prepareHandler() gives a handler that resolves only the five
// predefined entities, loads no DTD and no external entity, reports entity
// declarations to `onEntityDeclaration` (which must refuse them and stop the
// parse), and keeps libxml2's error printing quiet (errors are read from the
// context afterwards). KLSafeXml::kOptions are the parser options to use:
// no network, CDATA delivered as text.

#include <libxml/parser.h>

namespace KLSafeXml {

constexpr int kOptions = XML_PARSE_NONET | XML_PARSE_NOCDATA;

xmlSAXHandler prepareHandler(entityDeclSAXFunc onEntityDeclaration);

}  // namespace KLSafeXml
