// Merging the handler template into preference files: what is added, what is kept, and targets
// that are left as they were.
#include "session/xml_merge.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "session/browser_registration.h"
#include "tests/session/browser_home.h"

namespace {

using qortest::BrowserHome;

// The template's root as tinyxml2 prints it: what a new file holds.
const std::string kPrintedRoot =
    "<RDF:RDF xmlns:NC=\"http://home.netscape.com/NC-rdf#\" "
    "xmlns:RDF=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
    "    <RDF:Seq RDF:about=\"urn:schemes:root\">\n"
    "        <RDF:li RDF:resource=\"urn:scheme:qor12\"/>\n"
    "    </RDF:Seq>\n"
    "    <RDF:Description RDF:about=\"urn:scheme:handler:qor12\" NC:useSystemDefault=\"true\" "
    "NC:alwaysAsk=\"false\"/>\n"
    "    <RDF:Description RDF:about=\"urn:scheme:qor12\" NC:value=\"qor12\">\n"
    "        <NC:handlerProp RDF:resource=\"urn:scheme:handler:qor12\"/>\n"
    "    </RDF:Description>\n"
    "</RDF:RDF>\n";

// A profile's file as the browser writes it, with a handler of its own.
const std::string kBrowserFile =
    "<?xml version=\"1.0\"?>\n"
    "<RDF:RDF xmlns:NC=\"http://home.netscape.com/NC-rdf#\"\n"
    "         xmlns:RDF=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
    "  <RDF:Seq RDF:about=\"urn:schemes:root\">\n"
    "    <RDF:li RDF:resource=\"urn:scheme:mailto\"/>\n"
    "  </RDF:Seq>\n"
    "  <RDF:Description RDF:about=\"urn:scheme:mailto\" NC:value=\"mailto\"/>\n"
    "</RDF:RDF>\n";

const std::string kMergedBrowserFile =
    "<?xml version=\"1.0\"?>\n"
    "<RDF:RDF xmlns:NC=\"http://home.netscape.com/NC-rdf#\" "
    "xmlns:RDF=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
    "    <RDF:Seq RDF:about=\"urn:schemes:root\">\n"
    "        <RDF:li RDF:resource=\"urn:scheme:mailto\"/>\n"
    "        <RDF:li RDF:resource=\"urn:scheme:qor12\"/>\n"
    "    </RDF:Seq>\n"
    "    <RDF:Description RDF:about=\"urn:scheme:mailto\" NC:value=\"mailto\"/>\n"
    "    <RDF:Description RDF:about=\"urn:scheme:handler:qor12\" NC:useSystemDefault=\"true\" "
    "NC:alwaysAsk=\"false\"/>\n"
    "    <RDF:Description RDF:about=\"urn:scheme:qor12\" NC:value=\"qor12\">\n"
    "        <NC:handlerProp RDF:resource=\"urn:scheme:handler:qor12\"/>\n"
    "    </RDF:Description>\n"
    "</RDF:RDF>\n";

TEST(XmlMergeTest, TemplateIsLaidOutAndNamespacedAsTheBrowserWritesIt) {
  EXPECT_EQ(kFirefoxHandlerTemplate.size(), 519u);
  tinyxml2::XMLDocument document;
  ASSERT_EQ(document.Parse(kFirefoxHandlerTemplate.data(), kFirefoxHandlerTemplate.size()),
            tinyxml2::XML_SUCCESS);
  tinyxml2::XMLDocument browser;
  ASSERT_EQ(browser.Parse(kBrowserFile.c_str()), tinyxml2::XML_SUCCESS);
  EXPECT_TRUE(document.RootElement()->ShallowEqual(browser.RootElement()));
  EXPECT_EQ(document.FirstChild()->ToDeclaration()->Value(), std::string("xml version=\"1.0\""));
}

// The printed root with `element` as its first child, in the library's layout.
std::string WithChild(const std::string& element) {
  return "<?xml version=\"1.0\"?>\n" + kPrintedRoot.substr(0, kPrintedRoot.find('\n')) + "\n    " +
         element + kPrintedRoot.substr(kPrintedRoot.find('\n'));
}

// Each row: the target's bytes (none: no file), the result, the bytes after the merge and what
// the log says of the target.
TEST(XmlMergeTest, MergesIntoTargets) {
  struct Case {
    const char* name;
    std::optional<std::string> before;
    int result;
    std::string after;
    const wchar_t* logged = L"the entries it lacked were merged in.";
  };
  const Case cases[] = {
      {"missing", std::nullopt, 0, kPrintedRoot},
      {"empty", "", 0, kPrintedRoot},
      {"blank", " \n", 0, kPrintedRoot},
      {"declaration only", "<?xml version=\"1.0\"?>\n", 0,
       "<?xml version=\"1.0\"?>\n" + kPrintedRoot},
      {"other handlers", kBrowserFile, 0, kMergedBrowserFile},
      // Saved again, in the library's layout, with nothing added.
      {"complete", kMergedBrowserFile, 0, kMergedBrowserFile},
      {"template itself", std::string(kFirefoxHandlerTemplate), 0,
       "<?xml version=\"1.0\"?>\n" + kPrintedRoot},
      // The library compares attribute values in order, not their names.
      {"same values, other names",
       "<RDF:RDF a=\"http://home.netscape.com/NC-rdf#\" "
       "b=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"/>",
       0,
       "<RDF:RDF a=\"http://home.netscape.com/NC-rdf#\" "
       "b=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">" +
           kPrintedRoot.substr(kPrintedRoot.find('\n'))},
      {"not XML", "<RDF:RDF><unclosed></RDF:RDF>", 0, "<RDF:RDF><unclosed></RDF:RDF>",
       L"not XML; not merged."},
      // References are written back as they stand: decoded, a carriage return would be read
      // back as a line feed, a line feed or tab in an attribute as a blank, a NUL would cut the
      // text, and an undefined entity would become text.
      {"carriage return by reference", WithChild("<NC:n>a&#13;b</NC:n>"), 0,
       WithChild("<NC:n>a&#13;b</NC:n>")},
      {"line feed and tab by reference in an attribute", WithChild("<NC:n a=\"x&#10;y&#9;z\"/>"), 0,
       WithChild("<NC:n a=\"x&#10;y&#9;z\"/>")},
      {"undefined entity", WithChild("<NC:n a=\"&custom;\">&custom;&amp;&#x41;</NC:n>"), 0,
       WithChild("<NC:n a=\"&custom;\">&custom;&amp;&#x41;</NC:n>")},
      {"NUL by reference", WithChild("<NC:n>x&#x0;y</NC:n>"), 0, WithChild("<NC:n>x&#x0;y</NC:n>")},
      {"control character by reference", WithChild("<NC:n>&#31;</NC:n>"), 0,
       WithChild("<NC:n>&#31;</NC:n>")},
      // Values are written in double quotes.
      {"double quotes inside single quotes", WithChild("<NC:n a='say \"hi\"' b='&apos;'/>"), 0,
       WithChild("<NC:n a=\"say &quot;hi&quot;\" b=\"&apos;\"/>")},
      // The library reads the internal subset's end as text beside the root.
      {"DOCTYPE with an internal subset", "<!DOCTYPE RDF [ <!ENTITY e \"v\"> ]>\n" + kPrintedRoot,
       0, "<!DOCTYPE RDF [ <!ENTITY e \"v\"> ]>\n" + kPrintedRoot,
       L"text beside the root element; not merged."},
      // The parser would see nothing before the NUL, or only what precedes it.
      {"NUL first", std::string("\x00\x01<a", 4), 0, std::string("\x00\x01<a", 4),
       L"holds a NUL byte; not merged."},
      {"NUL after the root", kBrowserFile + std::string("\0tail", 5), 0,
       kBrowserFile + std::string("\0tail", 5), L"holds a NUL byte; not merged."},
  };
  for (const Case& c : cases) {
    BrowserHome home;
    const std::string source = home.Write("tmp/s.xml", std::string(kFirefoxHandlerTemplate));
    const std::string target = home.sandbox.root + "/profile/mimeTypes.rdf";
    std::filesystem::create_directories(home.sandbox.root + "/profile");
    if (c.before) home.Write("profile/mimeTypes.rdf", *c.before, 0640);
    EXPECT_EQ(MergeXmlFile(BrowserHome::Wide(source), BrowserHome::Wide(target)), c.result)
        << c.name;
    EXPECT_EQ(qortest::ReadFileBytes(target), c.after) << c.name;
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0) << c.name;
    EXPECT_EQ(info.st_mode & 07777, c.before ? 0640u : 0600u) << c.name;
    EXPECT_EQ(home.log.Take(), platform::DecodeUtf8(target) + L": " + c.logged + L"\n") << c.name;
  }
}

// A second top-level element is no XML document: such a target is left alone and logged.
TEST(XmlMergeTest, TargetWithAnotherRootIsLeftAlone) {
  BrowserHome home;
  const std::string source = home.Write("tmp/s.xml", std::string(kFirefoxHandlerTemplate));
  const std::string before = "<RDF:RDF xmlns:NC=\"http://example.invalid/NC#\"/>\n";
  const std::string target = home.Write("profile/mimeTypes.rdf", before);
  EXPECT_EQ(MergeXmlFile(BrowserHome::Wide(source), BrowserHome::Wide(target)), 0);
  EXPECT_EQ(qortest::ReadFileBytes(target), before);
  EXPECT_EQ(home.log.Take(),
            platform::DecodeUtf8(target) + L": root element differs; not merged.\n");
}

TEST(XmlMergeTest, FailuresChangeNothing) {
  BrowserHome home;
  const CWString source =
      BrowserHome::Wide(home.Write("tmp/s.xml", std::string(kFirefoxHandlerTemplate)));
  const std::string target = home.Write("profile/mimeTypes.rdf", kBrowserFile);
  const CWString wideTarget = BrowserHome::Wide(target);

  EXPECT_EQ(MergeXmlFile(BrowserHome::Wide(home.sandbox.tmp + "/none.xml"), wideTarget),
            -tinyxml2::XML_ERROR_FILE_NOT_FOUND);
  const CWString notXml = BrowserHome::Wide(home.Write("tmp/bad.xml", "<a>"));
  EXPECT_LT(MergeXmlFile(notXml, wideTarget), 0);
  EXPECT_EQ(qortest::ReadFileBytes(target), kBrowserFile);

  // A write that fails half way or a rename that fails leaves the old file and nothing beside it.
  for (const std::string rule : {"write:112:", "replace:5:"}) {
    home.env.Set("QOR_TEST_FILE_FAULTS", rule + target);
    EXPECT_EQ(MergeXmlFile(source, wideTarget), -tinyxml2::XML_ERROR_FILE_COULD_NOT_BE_OPENED)
        << rule;
    EXPECT_EQ(qortest::ReadFileBytes(target), kBrowserFile) << rule;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.sandbox.root + "/profile"),
                            std::filesystem::directory_iterator()),
              1)
        << rule;
  }
  home.env.Unset("QOR_TEST_FILE_FAULTS");

  EXPECT_EQ(MergeXmlFile(source, BrowserHome::Wide(home.sandbox.root + "/gone/mimeTypes.rdf")),
            -tinyxml2::XML_ERROR_FILE_COULD_NOT_BE_OPENED);
  EXPECT_FALSE(std::filesystem::exists(home.sandbox.root + "/gone"));
  // A folder in the target's place is not a file to merge into.
  std::filesystem::create_directories(home.sandbox.root + "/dir/mimeTypes.rdf");
  EXPECT_EQ(MergeXmlFile(source, BrowserHome::Wide(home.sandbox.root + "/dir/mimeTypes.rdf")), 0);
}

}  // namespace
