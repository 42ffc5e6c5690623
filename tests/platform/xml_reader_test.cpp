/*
 * Tests XmlReader, which reads XML from an open File: after Start, each Next call returns one
 * Step, and name(), attributes(), line(), text_length() and error() describe the step just
 * returned. The Steps helper turns a whole document into one string of those steps. That string
 * ends in done, a not-well-formed line or a failure reason, and each test compares it with the
 * expected one. Documents are first written to a scratch folder, since the reader takes a File.
 */
#include "platform/xml_reader.h"

#include <gtest/gtest.h>

#include "support/scratch.h"

namespace {

// What the reader makes of `xml`, step by step: "<name a=v ...>" for a
// start, "</name>" for an end, then "done", or "line N: not well-formed",
// or "failed".
std::string Steps(const std::string& xml, XmlReader* reader) {
  ScratchDir scratch;
  const std::string path = scratch / "test.xml";
  WriteBytes(path, xml);
  File file;
  if (file.OpenForReading(path) != File::Opened::kYes) return "cannot open " + path;
  std::string error;
  if (!reader->Start(file, &error)) return "cannot start: " + error;
  std::string steps;
  for (;;) {
    switch (reader->Next()) {
      case XmlReader::Step::kStart:
        steps += "<" + reader->name();
        for (const XmlAttribute& attribute : reader->attributes()) {
          steps += " " + attribute.name + "=" + attribute.value;
        }
        steps += ">";
        break;
      case XmlReader::Step::kEnd:
        steps += "</" + reader->name() + ">";
        break;
      case XmlReader::Step::kDone:
        return steps + "done";
      case XmlReader::Step::kNotWellFormed:
        // A not-well-formed step must carry an error text, but only its line goes into the result,
        // so expected strings don't depend on the reason's wording.
        if (reader->error().empty()) return steps + "not well-formed without a reason";
        return steps + "line " + std::to_string(reader->line()) + ": not well-formed";
      case XmlReader::Step::kFailed:
        return steps + "failed at line " + std::to_string(reader->line()) + ": " + reader->error();
    }
  }
}

std::string Steps(const std::string& xml) {
  XmlReader reader;
  return Steps(xml, &reader);
}

}  // namespace

TEST(XmlReader, GivesElementsAndAttributesInUtf8) {
  const std::string dat =
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" "
      "\"http://www.logiqx.com/Dats/datafile.dtd\">\n"
      "<datafile>\n"
      "  <!-- a comment <game name=\"not a game\"/> -->\n"
      "  <header><name>Text &amp; more</name></header>\n"
      "  <game name=\"Tom &amp; Jerry &quot;&lt;1&gt;&quot; &#233;t&#xE9; \xC3\xA9\">\n"
      "    <description>Tom</description>\n"
      "    <rom name='x.bin' size=\"1\"/>\n"
      "  </game>\n"
      "</datafile>\n";
  // Only elements and attributes become steps: the BOM, prolog, DOCTYPE, comment with its inner
  // element and all element text leave no trace. &#233; and &#xE9; both become the UTF-8 bytes C3
  // A9, like the literal é, and a single-quoted value reads like a double-quoted one.
  EXPECT_EQ(Steps(dat),
            "<datafile><header><name></name></header>"
            "<game name=Tom & Jerry \"<1>\" \xC3\xA9t\xC3\xA9 \xC3\xA9>"
            "<description></description><rom name=x.bin size=1></rom></game></datafile>done");
}

TEST(XmlReader, StreamsAFileOfManySteps) {
  std::string dat = "<datafile>\n";
  // Every step of a long file must come through: only the tail and the count of game starts are
  // compared.
  const int kGames = 20000;
  for (int i = 0; i < kGames; ++i) {
    dat += "<game name=\"Game " + std::to_string(i) + "\"><rom name=\"Game " + std::to_string(i) +
           ".bin\" size=\"" + std::to_string(i) + "\" crc=\"00000000\"/></game>\n";
  }
  dat += "</datafile>\n";
  XmlReader reader;
  const std::string steps = Steps(dat, &reader);
  const std::string last =
      "<game name=Game 19999><rom name=Game 19999.bin size=19999 crc=00000000>"
      "</rom></game></datafile>done";
  ASSERT_GT(steps.size(), last.size());
  EXPECT_EQ(steps.substr(steps.size() - last.size()), last);
  size_t games = 0;
  for (size_t at = 0; (at = steps.find("<game ", at)) != std::string::npos; ++at) ++games;
  EXPECT_EQ(games, static_cast<size_t>(kGames));
}

TEST(XmlReader, SaysOnWhichLineADocumentIsNotWellFormed) {
  const struct {
    const char* what;
    std::string xml;
    std::string steps;
  } cases[] = {
      {"mismatched end", "<datafile>\n<game>\n</gam>\n</datafile>\n",
       "<datafile><game>line 3: not well-formed"},
      {"unquoted attribute", "<datafile>\n<game name=x>\n</game>\n</datafile>\n",
       "<datafile>line 2: not well-formed"},
      {"ends inside elements", "<datafile>\n<game>\n", "<datafile><game>line 3: not well-formed"},
      {"ends after an empty element", "<datafile>\n<game>\n<rom/>",
       "<datafile><game><rom></rom>line 3: not well-formed"},
      {"ends in a comment", "<datafile>\n<!-- cut", "<datafile>line 2: not well-formed"},
      {"a second root", "<datafile/>\n<datafile/>\n",
       "<datafile></datafile>line 2: not well-formed"},
      {"empty", "", "line 1: not well-formed"},
      {"undefined entity", "<datafile>\n\n<game name=\"&nope;\"/>\n</datafile>\n",
       "<datafile>line 3: not well-formed"},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(Steps(test.xml), test.steps) << test.what;
  }
}

TEST(XmlReader, RefusesAnElementOrTextLargerThanItKeeps) {
  const std::string large(XmlReader::kLargestElement + 1, 'x');
  const struct {
    const char* what;
    std::string xml;
    std::string steps;
  } cases[] = {
      {"an element", "<datafile>\n<game name=\"" + large + "\"/>\n</datafile>\n",
       "<datafile>failed at line 2: "},
      {"a text", "<datafile>\n<game>\n" + large + "</game>\n</datafile>\n",
       "<datafile><game>failed at line 3: a text longer than 1 MiB"},
  };
  for (const auto& test : cases) {
    const std::string steps = Steps(test.xml);
    // Only a prefix is compared: the element case fixes no reason text, while the text case fixes
    // its reason.
    EXPECT_EQ(steps.rfind(test.steps, 0), 0u) << test.what << ": " << steps;
  }
}

TEST(XmlReader, RefusesADoctypeWithDeclarationsOfItsOwn) {
  const std::string dat = "<datafile><game name=\"A\"/></datafile>\n";
  const struct {
    const char* what;
    std::string prolog;
    bool refused;
  } cases[] = {
      {"an internal subset", "<?xml version=\"1.0\"?>\n\n<!DOCTYPE datafile [\n]>\n", true},
      {"an external identifier and a subset",
       "<!-- a comment -->\n<?xml-stylesheet href=\"a\"?>\n<!DOCTYPE datafile SYSTEM \"a.dtd\" "
       "[<!ENTITY e \"x\">]>\n",
       true},
      {"a public identifier alone",
       "<?xml version=\"1.0\"?>\n<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management "
       "Datafile//EN\" \"http://www.logiqx.com/Dats/datafile.dtd\">\n",
       false},
      {"'[' within identifiers and comments",
       "<!-- <!DOCTYPE x [ ]> -->\n<?pi [ ?>\n<!DOCTYPE datafile SYSTEM 'a[1].dtd'>\n", false},
      {"none", "", false},
  };
  // Makes UTF-16LE with a byte order mark: FF FE, then each ASCII byte followed by a zero byte, so
  // "<a" becomes 3C 00 61 00 after the mark.
  auto utf16 = [](const std::string& ascii) {
    std::string text = "\xFF\xFE";
    for (char c : ascii) text += std::string{c, '\0'};
    return text;
  };
  for (const auto& test : cases) {
    // Each prolog is checked in UTF-8 and again in UTF-16, expecting the same steps and the same
    // line.
    for (const std::string& xml : {test.prolog + dat, utf16(test.prolog + dat)}) {
      const std::string steps = Steps(xml);
      const char* form = xml[0] == '\xFF' ? ", UTF-16" : "";
      if (test.refused) {
        EXPECT_EQ(steps,
                  "failed at line 3: a DOCTYPE with declarations of its own, which is not read")
            << test.what << form;
      } else {
        EXPECT_EQ(steps, "<datafile><game name=A></game></datafile>done") << test.what << form;
      }
    }
  }
}

// line() is the line where a tag starts; at an end, text_length() is the byte length of text since
// the previous tag, after entities are decoded.
TEST(XmlReader, SaysTheLineOfEachTagAndTheLengthOfTheTextBeforeAnEnd) {
  ScratchDir scratch;
  const std::string path = scratch / "test.xml";
  WriteBytes(path,
             "<datafile>\n<game>\n<description>a &amp; \xC3\xA9\nb</description><rom/>\n"
             "<!-- c -->d<![CDATA[ef]]></game></datafile>\n");
  File file;
  ASSERT_EQ(file.OpenForReading(path), File::Opened::kYes);
  XmlReader reader;
  std::string error;
  ASSERT_TRUE(reader.Start(file, &error)) << error;
  std::string steps;
  for (XmlReader::Step step = reader.Next();
       step == XmlReader::Step::kStart || step == XmlReader::Step::kEnd; step = reader.Next()) {
    steps += (step == XmlReader::Step::kStart ? "<" : "</") + reader.name() + "@" +
             std::to_string(reader.line());
    if (step == XmlReader::Step::kEnd) steps += " " + std::to_string(reader.text_length());
    steps += " ";
  }
  EXPECT_EQ(steps,
            "<datafile@1 <game@2 <description@3 </description@4 8 <rom@4 </rom@4 0 "
            "</game@5 4 </datafile@5 0 ");
}
