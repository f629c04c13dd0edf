#include "discovery/xml_reader.h"

#include <map>
#include <optional>

#include "common/utf8.h"

namespace {

constexpr int kMostDepth = 256;
const std::string kXmlNamespace = "http://www.w3.org/XML/1998/namespace";

struct Fault {
  std::string what;
  int line, column;
};

bool IsNameStart(unsigned char c) { return c == '_' || c == ':' || c >= 0x80 || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }
bool IsNameChar(unsigned char c) { return IsNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9'); }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void AppendUtf8(std::string& out, unsigned long code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  XmlDocument Read() {
    XmlDocument document;
    try {
      document.root = Document();
    } catch (const Fault& fault) {
      document.root.reset();
      document.error = fault.what;
      document.errorLine = fault.line;
      document.errorColumn = fault.column;
    }
    return document;
  }

 private:
  using Scope = std::map<std::string, std::string>;  // prefix ("" the default) -> namespace

  [[noreturn]] void Fail(const std::string& what) { throw Fault{what, line_, column_}; }
  [[noreturn]] void FailAt(const std::string& what, int line, int column) { throw Fault{what, line, column}; }
  bool AtEnd() const { return at_ >= text_.size(); }
  char Peek(size_t ahead = 0) const { return at_ + ahead < text_.size() ? text_[at_ + ahead] : '\0'; }
  bool LooksAt(std::string_view what) const { return text_.substr(at_, what.size()) == what; }

  void Advance() {
    const unsigned char c = static_cast<unsigned char>(text_[at_++]);
    if (c == '\n') {
      ++line_;
      column_ = 1;
    } else if ((c & 0xC0) != 0x80) {
      ++column_;
    }
  }
  void Skip(size_t count) {
    for (size_t i = 0; i < count && !AtEnd(); ++i) Advance();
  }
  void SkipSpace() {
    while (!AtEnd() && IsSpace(Peek())) Advance();
  }
  void Expect(std::string_view what, const char* said) {
    if (!LooksAt(what)) Fail(said);
    Skip(what.size());
  }
  // A character the XML grammar forbids anywhere (control characters other than tab and line ends).
  void CheckCharacter() {
    const unsigned char c = static_cast<unsigned char>(Peek());
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') Fail("a control character (" + std::to_string(c) + ") is no XML");
  }

  std::string Name() {
    if (AtEnd() || !IsNameStart(static_cast<unsigned char>(Peek()))) Fail("a name was expected");
    const size_t start = at_;
    while (!AtEnd() && IsNameChar(static_cast<unsigned char>(Peek()))) Advance();
    return std::string(text_.substr(start, at_ - start));
  }

  // An entity or character reference after its '&', appended to out.
  void Reference(std::string& out) {
    const int line = line_, column = column_;
    Advance();  // '&'
    if (Peek() == '#') {
      Advance();
      const bool hex = Peek() == 'x';
      if (hex) Advance();
      unsigned long code = 0;
      size_t digits = 0;
      while (!AtEnd() && Peek() != ';') {
        const char c = Peek();
        int digit = c >= '0' && c <= '9' ? c - '0' : hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f' ? (c | 0x20) - 'a' + 10 : -1;
        if (digit < 0 || ++digits > 8) FailAt("a character reference that is no number", line, column);
        code = code * (hex ? 16 : 10) + static_cast<unsigned long>(digit);
        Advance();
      }
      if (AtEnd() || digits == 0) FailAt("a character reference without its ';'", line, column);
      Advance();
      if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || (code < 0x20 && code != 9 && code != 10 && code != 13))
        FailAt("a character reference to a character XML has not", line, column);
      AppendUtf8(out, code);
      return;
    }
    static const std::pair<const char*, char> kNamed[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
    const size_t start = at_;
    while (!AtEnd() && IsNameChar(static_cast<unsigned char>(Peek()))) Advance();
    const std::string_view name = text_.substr(start, at_ - start);
    if (Peek() != ';') FailAt("an '&' that starts no reference (write &amp;)", line, column);
    Advance();
    for (const auto& [named, c] : kNamed)
      if (name == named) {
        out += c;
        return;
      }
    FailAt("an unknown entity &" + std::string(name) + ";", line, column);
  }

  void Comment() {
    Skip(4);  // <!--
    while (!LooksAt("-->")) {
      if (AtEnd()) Fail("a comment that is never closed");
      if (LooksAt("--")) Fail("'--' inside a comment");
      CheckCharacter();
      Advance();
    }
    Skip(3);
  }

  void ProcessingInstruction(bool declarationAllowed) {
    const int line = line_, column = column_;
    Skip(2);  // <?
    const std::string target = Name();
    if (target == "xml" && !declarationAllowed) FailAt("the XML declaration must come first", line, column);
    while (!LooksAt("?>")) {
      if (AtEnd()) FailAt("a processing instruction that is never closed", line, column);
      CheckCharacter();
      Advance();
    }
    Skip(2);
  }

  void Misc() {
    for (;;) {
      SkipSpace();
      if (LooksAt("<!--"))
        Comment();
      else if (LooksAt("<?"))
        ProcessingInstruction(false);
      else
        return;
    }
  }

  std::unique_ptr<XmlElement> Document() {
    if (LooksAt("<?xml") && (IsSpace(Peek(5)) || Peek(5) == '?')) ProcessingInstruction(true);
    Misc();
    if (LooksAt("<!DOCTYPE")) Fail("a document type declaration, which a manifest may not have");
    if (AtEnd()) Fail("no root element");
    if (Peek() != '<') Fail("text before the root element");
    std::unique_ptr<XmlElement> root = Element({{"xml", kXmlNamespace}}, 0);
    Misc();
    if (!AtEnd()) Fail(Peek() == '<' ? "a second root element" : "text after the root element");
    return root;
  }

  std::string AttributeValue() {
    const char quote = Peek();
    if (quote != '"' && quote != '\'') Fail("an attribute value must be quoted");
    Advance();
    std::string value;
    while (Peek() != quote) {
      if (AtEnd()) Fail("an attribute value that is never closed");
      if (Peek() == '<') Fail("a '<' inside an attribute value");
      CheckCharacter();
      if (Peek() == '&') {
        Reference(value);
        continue;
      }
      // Line ends and tabs in a value read as spaces.
      value += IsSpace(Peek()) ? ' ' : Peek();
      Advance();
    }
    Advance();
    return value;
  }

  std::pair<std::string, std::string> Split(const std::string& name, int line, int column) {
    const size_t colon = name.find(':');
    if (colon == std::string::npos) return {"", name};
    if (colon == 0 || colon + 1 == name.size() || name.find(':', colon + 1) != std::string::npos)
      FailAt("the name \"" + name + "\" is no qualified name", line, column);
    return {name.substr(0, colon), name.substr(colon + 1)};
  }

  std::unique_ptr<XmlElement> Element(const Scope& outer, int depth) {
    if (depth > kMostDepth) Fail("elements nested deeper than " + std::to_string(kMostDepth));
    auto element = std::make_unique<XmlElement>();
    element->line = line_;
    element->column = column_;
    Advance();  // '<'
    element->name = Name();
    Scope scope = outer;
    struct Raw {
      std::string name, value;
      int line, column;
    };
    std::vector<Raw> raw;
    for (;;) {
      const bool spaced = !AtEnd() && IsSpace(Peek());
      SkipSpace();
      if (AtEnd()) Fail("the tag <" + element->name + " is never closed");
      if (Peek() == '>' || LooksAt("/>")) break;
      if (!spaced) Fail("attributes must be separated by white space");
      Raw attribute{{}, {}, line_, column_};
      attribute.name = Name();
      SkipSpace();
      if (Peek() != '=') Fail("the attribute " + attribute.name + " has no '=' and value");
      Advance();
      SkipSpace();
      attribute.value = AttributeValue();
      for (const Raw& before : raw)
        if (before.name == attribute.name)
          FailAt("the attribute " + attribute.name + " is given twice", attribute.line, attribute.column);
      if (attribute.name == "xmlns")
        scope[""] = attribute.value;
      else if (attribute.name.rfind("xmlns:", 0) == 0)
        scope[attribute.name.substr(6)] = attribute.value;
      else
        raw.push_back(std::move(attribute));
    }
    auto [prefix, local] = Split(element->name, element->line, element->column);
    element->localName = local;
    if (auto found = scope.find(prefix); found != scope.end())
      element->namespaceUri = found->second;
    else if (!prefix.empty())
      FailAt("the prefix " + prefix + ": is declared nowhere", element->line, element->column);
    for (Raw& a : raw) {
      auto [attributePrefix, attributeLocal] = Split(a.name, a.line, a.column);
      XmlAttribute attribute{a.name, attributeLocal, {}, std::move(a.value), a.line, a.column};
      if (!attributePrefix.empty()) {
        auto found = scope.find(attributePrefix);
        if (found == scope.end()) FailAt("the prefix " + attributePrefix + ": is declared nowhere", a.line, a.column);
        attribute.namespaceUri = found->second;
      }
      element->attributes.push_back(std::move(attribute));
    }
    if (LooksAt("/>")) {
      Skip(2);
      return element;
    }
    Advance();  // '>'
    for (;;) {
      if (AtEnd()) FailAt("the element <" + element->name + "> is never closed", element->line, element->column);
      if (LooksAt("</")) {
        const int line = line_, column = column_;
        Skip(2);
        const std::string closing = Name();
        SkipSpace();
        if (Peek() != '>') Fail("the end tag </" + closing + " is not closed by '>'");
        Advance();
        if (closing != element->name)
          FailAt("</" + closing + "> closes <" + element->name + "> (opened at line " + std::to_string(element->line) + ")",
                 line, column);
        return element;
      }
      if (LooksAt("<!--")) {
        Comment();
      } else if (LooksAt("<![CDATA[")) {
        Skip(9);
        while (!LooksAt("]]>")) {
          if (AtEnd()) Fail("a CDATA section that is never closed");
          CheckCharacter();
          element->text += Peek();
          Advance();
        }
        Skip(3);
      } else if (LooksAt("<?")) {
        ProcessingInstruction(false);
      } else if (LooksAt("<!")) {
        Fail("a declaration inside an element");
      } else if (Peek() == '<') {
        element->children.push_back(Element(scope, depth + 1));
      } else if (Peek() == '&') {
        Reference(element->text);
      } else {
        if (LooksAt("]]>")) Fail("']]>' in text");
        CheckCharacter();
        element->text += Peek();
        Advance();
      }
    }
  }

  std::string_view text_;
  size_t at_ = 0;
  int line_ = 1, column_ = 1;
};

// The text as UTF-8: UTF-16 by its byte order mark, a UTF-8 mark dropped.
std::optional<std::string> AsUtf8(std::string_view bytes, std::string& error) {
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") return std::string(bytes.substr(3));
  const bool little = bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE';
  const bool big = bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF';
  if (!little && !big) {
    if (bytes.size() >= 2 && (bytes[0] == '\0' || bytes[1] == '\0')) {
      error = "UTF-16 without a byte order mark";
      return std::nullopt;
    }
    return std::string(bytes);
  }
  std::wstring wide;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    const unsigned char a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
    wide += static_cast<wchar_t>(little ? a | (b << 8) : b | (a << 8));
  }
  return WideToUtf8(wide);
}

// A UTF-8 sequence that is broken: its line and column, else none.
std::optional<std::pair<int, int>> BrokenUtf8(std::string_view text) {
  int line = 1, column = 1;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    size_t length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || (length == 2 && c < 0xC2) || i + length > text.size()) return std::pair{line, column};
    for (size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return std::pair{line, column};
    if (c == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
    i += length;
  }
  return std::nullopt;
}

}  // namespace

const XmlAttribute* XmlElement::Attribute(std::string_view wanted) const {
  for (const XmlAttribute& attribute : attributes)
    if (attribute.namespaceUri.empty() && attribute.localName == wanted) return &attribute;
  return nullptr;
}

XmlDocument ReadXml(std::string_view bytes) {
  XmlDocument document;
  std::optional<std::string> text = AsUtf8(bytes, document.error);
  if (!text) {
    document.errorLine = document.errorColumn = 1;
    return document;
  }
  if (std::optional<std::pair<int, int>> broken = BrokenUtf8(*text)) {
    document.error = "bytes that are no UTF-8";
    document.errorLine = broken->first;
    document.errorColumn = broken->second;
    return document;
  }
  return Reader(*text).Read();
}
