#pragma once
// Implemented in discovery/xml_reader.cpp.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A small XML reader for manifests: elements, attributes, namespaces, text, comments,
// processing instructions and CDATA, the five named entities and character references. What
// is not well-formed stops it, with the line and column (both from 1) of the first fault, as a
// strict parser such as the platform's side-by-side reader refuses the whole file.
struct XmlAttribute {
  std::string name;       // as written, a prefix and all
  std::string localName;  // without the prefix
  std::string namespaceUri;  // an unprefixed attribute has none
  std::string value;      // entities resolved
  int line = 0, column = 0;
};

struct XmlElement {
  std::string name;       // as written
  std::string localName;
  std::string namespaceUri;  // resolved through the xmlns declarations in scope
  std::vector<XmlAttribute> attributes;  // the xmlns declarations left out
  std::vector<std::unique_ptr<XmlElement>> children;
  std::string text;       // the character data directly inside, joined
  int line = 0, column = 0;

  // The attribute of that local name without a namespace; null when missing.
  const XmlAttribute* Attribute(std::string_view localName) const;
};

struct XmlDocument {
  std::unique_ptr<XmlElement> root;  // null when the text isn't well-formed
  std::string error;                 // what was wrong; empty when well-formed
  int errorLine = 0, errorColumn = 0;
};

// Reads UTF-8 (a byte order mark allowed) or UTF-16 with its byte order mark.
XmlDocument ReadXml(std::string_view bytes);
