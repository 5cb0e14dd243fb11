#pragma once

// The safe way this system parses XML with libxml2's SAX2 push parser.
//
// KLSafeXml::prepareHandler() gives a handler that resolves only the five
// predefined entities, loads no DTD and no external entity, reports entity
// declarations to `onEntityDeclaration` (which must refuse them and stop the
// parse), and keeps libxml2's error printing quiet (errors are read from the
// context afterwards). The handlers below also refuse an attribute declared
// with a default value: the parser would copy that value into every element
// of its name, so a few kilobytes of declaration could make gigabytes of
// attributes. KLSafeXml::kOptions are the parser options to use:
// no network, CDATA delivered as text.
//
// KLSafeXml::handlerFor<Reader>() is that handler wired to a reader object
// given to the parser as its user data: the reader's startElement(name),
// endElement(name) and characters(text, length) get the events (names and
// text in UTF-8), and an entity declaration or an attribute default calls
// fail(message).
// KLSafeXml::handlerWithAttributesFor<Reader>() does the same for a reader
// whose startElement(name, attributes) also takes the element's attributes
// (KLSafeXml::Attributes, valid during the call only).

#include <QString>

#include <optional>

#include <libxml/parser.h>
#include <libxml/valid.h>

namespace KLSafeXml {

constexpr int kOptions = XML_PARSE_NONET | XML_PARSE_NOCDATA;

xmlSAXHandler prepareHandler(entityDeclSAXFunc onEntityDeclaration);

// What a reader says when a document declares an attribute default.
QString attributeDefaultRefusal();

// An element's attributes as the parser gives them: for each, its local
// name, prefix, namespace, and its value from its start to its end.
struct Attributes {
  const xmlChar** fields = nullptr;
  int count = 0;
  // The value of the attribute of that local name, every reference
  // replaced; nothing when it is absent.
  std::optional<QString> value(const char* name) const;
};

template <class Reader>
xmlSAXHandler handlerFor() {
  xmlSAXHandler handler =
      prepareHandler([](void* context, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {
        static_cast<Reader*>(context)->fail(QStringLiteral("entity declarations are not allowed"));
      });
  handler.startElementNs = [](void* context, const xmlChar* name, const xmlChar*, const xmlChar*, int, const xmlChar**,
                              int, int, const xmlChar**) {
    static_cast<Reader*>(context)->startElement(reinterpret_cast<const char*>(name));
  };
  handler.endElementNs = [](void* context, const xmlChar* name, const xmlChar*, const xmlChar*) {
    static_cast<Reader*>(context)->endElement(reinterpret_cast<const char*>(name));
  };
  handler.characters = [](void* context, const xmlChar* text, int length) {
    static_cast<Reader*>(context)->characters(reinterpret_cast<const char*>(text), length);
  };
  handler.cdataBlock = handler.characters;
  handler.attributeDecl = [](void* context, const xmlChar*, const xmlChar*, int, int, const xmlChar* defaultValue,
                             xmlEnumerationPtr values) {
    if (values) xmlFreeEnumeration(values);
    if (defaultValue) static_cast<Reader*>(context)->fail(attributeDefaultRefusal());
  };
  return handler;
}

template <class Reader>
xmlSAXHandler handlerWithAttributesFor() {
  xmlSAXHandler handler = handlerFor<Reader>();
  handler.startElementNs = [](void* context, const xmlChar* name, const xmlChar*, const xmlChar*, int, const xmlChar**,
                              int count, int, const xmlChar** attributes) {
    static_cast<Reader*>(context)->startElement(reinterpret_cast<const char*>(name), Attributes{attributes, count});
  };
  return handler;
}

}  // namespace KLSafeXml
