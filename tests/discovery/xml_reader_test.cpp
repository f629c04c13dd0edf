// The manifests' XML reader: what a well-formed document reads as, and where the first fault of
// one that isn't lies (line and column), as a strict reader refuses it.
#include <gtest/gtest.h>

#include <string>

#include "discovery/assembly_manifest.h"
#include "discovery/xml_reader.h"

namespace {

TEST(XmlReader, ReadsElementsAttributesNamespacesAndText) {
  const std::string text =
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
      "<!-- a comment -->\r\n"
      "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" xmlns:x=\"urn:other\" manifestVersion='1.0'>\r\n"
      "  <x:extra x:flag=\"on\" plain=\"a&amp;b &lt;&#65;&#x42;&quot;&apos;&gt;\"/>\r\n"
      "  <progid>One<![CDATA[<two>]]>&amp;three</progid>\r\n"
      "  <?pi anything?>\r\n"
      "  <empty></empty>\r\n"
      "</assembly>\r\n";
  XmlDocument document = ReadXml(text);
  ASSERT_TRUE(document.root) << document.error << " at " << document.errorLine << ":" << document.errorColumn;
  const XmlElement& root = *document.root;
  EXPECT_EQ(root.localName, "assembly");
  EXPECT_EQ(root.namespaceUri, "urn:schemas-microsoft-com:asm.v1");
  EXPECT_EQ(root.line, 3);
  EXPECT_EQ(root.column, 1);
  ASSERT_EQ(root.attributes.size(), 1u);  // the xmlns declarations are not attributes
  EXPECT_EQ(root.Attribute("manifestVersion")->value, "1.0");
  ASSERT_EQ(root.children.size(), 3u);
  const XmlElement& extra = *root.children[0];
  EXPECT_EQ(extra.name, "x:extra");
  EXPECT_EQ(extra.namespaceUri, "urn:other");
  EXPECT_EQ(extra.line, 4);
  EXPECT_EQ(extra.column, 3);
  EXPECT_EQ(extra.Attribute("flag"), nullptr);  // it has a namespace
  EXPECT_EQ(extra.Attribute("plain")->value, "a&b <AB\"'>");
  EXPECT_EQ(root.children[1]->text, "One<two>&three");
  EXPECT_EQ(root.children[2]->localName, "empty");
}

TEST(XmlReader, ReadsUtf16WithItsMark) {
  const std::u16string wide = u"\xFEFF<assembly a=\"\x03A9mega\"/>";
  std::string bytes;
  for (char16_t c : wide) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  XmlDocument document = ReadXml(bytes);
  ASSERT_TRUE(document.root) << document.error;
  EXPECT_EQ(document.root->Attribute("a")->value, "\xCE\xA9mega");
}

TEST(XmlReader, TheFirstFaultWithItsLineAndColumn) {
  struct Case {
    const char* what;
    std::string text;
    int line, column;
    const char* said;
  } cases[] = {
      {"empty", "", 1, 1, "no root element"},
      {"text only", "hello", 1, 1, "text before the root"},
      {"unclosed element", "<a>\n  <b>\n</a>", 3, 1, "</a> closes <b>"},
      {"never closed", "<a>\n  <b/>\n", 1, 1, "never closed"},
      {"unquoted value", "<a\n x=1/>", 2, 4, "must be quoted"},
      {"attribute twice", "<a x=\"1\"\n   x=\"2\"/>", 2, 4, "given twice"},
      {"no space between attributes", "<a x=\"1\"y=\"2\"/>", 1, 9, "separated by white space"},
      {"unknown entity", "<a>\n  &nbsp;</a>", 2, 3, "unknown entity &nbsp;"},
      {"bare ampersand", "<a x=\"a & b\"/>", 1, 9, "starts no reference"},
      {"less-than in a value", "<a x=\"<\"/>", 1, 7, "inside an attribute value"},
      {"two roots", "<a/>\n<b/>", 2, 1, "a second root"},
      {"text after the root", "<a/>x", 1, 5, "text after the root"},
      {"late declaration", "<!-- c -->\n<?xml version=\"1.0\"?><a/>", 2, 1, "must come first"},
      {"doctype", "<!DOCTYPE a><a/>", 1, 1, "document type"},
      {"undeclared prefix", "<a>\n <p:b/></a>", 2, 2, "prefix p: is declared nowhere"},
      {"double dash in a comment", "<a><!-- a -- b --></a>", 1, 11, "'--' inside a comment"},
      {"control character", "<a>\x01</a>", 1, 4, "control character"},
      {"broken UTF-8", "<a>\n\xC3(</a>", 2, 1, "no UTF-8"},
      {"character reference to nothing", "<a>&#0;</a>", 1, 4, "a character XML has not"},
      {"end tag unclosed", "<a></a", 1, 7, "not closed by '>'"},
  };
  for (const Case& c : cases) {
    XmlDocument document = ReadXml(c.text);
    EXPECT_FALSE(document.root) << c.what;
    EXPECT_EQ(document.errorLine, c.line) << c.what << ": " << document.error;
    EXPECT_EQ(document.errorColumn, c.column) << c.what << ": " << document.error;
    EXPECT_NE(document.error.find(c.said), std::string::npos) << c.what << ": " << document.error;
  }
}

TEST(XmlReader, DeepNestingIsRefusedNotOverflowed) {
  std::string text;
  for (int i = 0; i < 100000; ++i) text += "<a>";
  XmlDocument document = ReadXml(text);
  EXPECT_FALSE(document.root);
  EXPECT_NE(document.error.find("nested deeper"), std::string::npos) << document.error;
}

TEST(AssemblyManifestReading, TheElementsActivationUses) {
  const std::string text =
      "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">\n"
      "  <assemblyIdentity type=\"win32\" name=\"app\" version=\"1.0.0.0\"/>\n"
      "  <dependency><dependentAssembly>\n"
      "    <assemblyIdentity type=\"win32\" name=\"grid.sxs\" version=\"1.0.0.0\" processorArchitecture=\"x86\"/>\n"
      "  </dependentAssembly></dependency>\n"
      "  <file name=\"grid.ocx\">\n"
      "    <comClass clsid=\"{1}\" progid=\"A.1\" miscStatusIcon=\"static\"><progid>A</progid></comClass>\n"
      "    <comClass threadingModel=\"Free\"/>\n"
      "    <typelib tlbid=\"{2}\" version=\"1.0\" flags=\"control\"/>\n"
      "  </file>\n"
      "  <comInterfaceExternalProxyStub iid=\"{3}\" tlbid=\"{4}\"/>\n"
      "</assembly>\n";
  ManifestDocument document = ReadManifest(text);
  ASSERT_TRUE(document.xml.root);
  EXPECT_EQ(document.identity.name, "app");
  EXPECT_FALSE(document.identity.hasArchitecture);
  ASSERT_EQ(document.dependencies.size(), 1u);
  EXPECT_EQ(document.dependencies[0].name, "grid.sxs");
  EXPECT_EQ(document.dependencies[0].line, 4);
  ASSERT_EQ(document.files.size(), 1u);
  ASSERT_EQ(document.files[0].classes.size(), 2u);
  EXPECT_EQ(document.files[0].classes[0].progIds, (std::vector<std::string>{"A.1", "A"}));
  EXPECT_EQ(document.files[0].classes[0].line, 7);
  EXPECT_FALSE(document.files[0].classes[1].hasClsid);
  EXPECT_EQ(document.files[0].classes[1].threadingModel, "Free");
  ASSERT_EQ(document.files[0].typeLibraries.size(), 1u);
  EXPECT_FALSE(document.files[0].typeLibraries[0].hasHelpDir);
  ASSERT_EQ(document.interfaceTlbids.size(), 1u);
  EXPECT_EQ(document.interfaceTlbids[0].line, 11);
}

}  // namespace
