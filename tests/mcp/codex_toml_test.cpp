// The Codex settings editor: only the `mcp_servers.vontari` table changes, every other byte
// stays, and a second edit changes nothing.

#include "mcp/codex_toml.hpp"
#include "mcp/toml_statements.hpp"

#include <gtest/gtest.h>
#include "lib_src/toml.hpp"

#include <string>

namespace vrr::mcp {
namespace {

// Feeds TOML texts to `with_codex_mcp_entry` and checks the exact text that comes back, or the
// error for text that does not parse. Most tests pass the result through the editor again and
// expect no change, since a sync may run on the same file many times. `block` gives the expected
// form of this entry, so the values here and there must agree. One test checks the statement
// scanner alone, and the last one tries many orders of small table pieces instead of fixed
// expected texts.
const McpEntry kTomlEntry{"https://mcp.vontari.com/mcp", "k-1", "s-1"};

// Writes out the expected entry for `kTomlEntry`: three lines, each ended by `nl`, the last one
// too. Passing "\r\n" gives the form expected in files with Windows line breaks.
std::string block(std::string_view nl = "\n") {
  std::string b = "[mcp_servers.vontari]";
  b += nl;
  b += "url = \"https://mcp.vontari.com/mcp\"";
  b += nl;
  b += "http_headers = { x-api-key = \"k-1\", x-secret-key = \"s-1\" }";
  b += nl;
  return b;
}

struct TomlCase {
  const char* name;
  std::string before;
  std::string after;
};

// Shows where the entry lands. If the file has a table for it, the new text takes the place of the
// first such table; if it is defined by keys or not at all, it goes to the end after one blank
// line. So "model = \"o3\"" gains a line break and a blank line, while a text already ending in a
// blank line gains nothing extra.
TEST(CodexToml, ReplacesOrAppendsOnlyTheEntry) {
  const std::string entry = block();
  // Only the entry's own lines go. Blank lines between removed tables stay, which is why the
  // sub-table row ends in "y = 2\n\n\n": one blank line stood before each of the two later tables.
  // A comment inside the entry goes with it, but comments above it or above the next table stay.
  const TomlCase cases[] = {
      {"empty file", "", entry},
      {"blank file", "\n\n", "\n\n" + entry},
      {"other settings", "model = \"o3\"\n", "model = \"o3\"\n\n" + entry},
      {"no final line break", "model = \"o3\"", "model = \"o3\"\n\n" + entry},
      {"ends with a blank line", "model = \"o3\"\n\n", "model = \"o3\"\n\n" + entry},
      {"other servers, no mcp_servers header added",
       "[mcp_servers.other]\ncommand = \"npx\"\nargs = [\"-y\", \"srv\"]\n",
       "[mcp_servers.other]\ncommand = \"npx\"\nargs = [\"-y\", \"srv\"]\n\n" + entry},
      {"older entry in the middle, with comments and odd layout",
       "# Codex settings\n"
       "model   =   \"o3\"   # the model\n"
       "\n"
       "[mcp_servers.other]\n"
       "command = \"x\"\n"
       "\n"
       "# Vontari entry\n"
       "  [ mcp_servers . vontari ]  # old\n"
       "url = \"http://old\"\n"
       "# a note inside the entry\n"
       "\tenabled = true\n"
       "\n"
       "# fast profile\n"
       "[profiles.fast]\n"
       "model = \"o4-mini\"",
       "# Codex settings\n"
       "model   =   \"o3\"   # the model\n"
       "\n"
       "[mcp_servers.other]\n"
       "command = \"x\"\n"
       "\n"
       "# Vontari entry\n" +
           entry +
           "\n"
           "# fast profile\n"
           "[profiles.fast]\n"
           "model = \"o4-mini\""},
      {"sub-tables of the entry go with it",
       "[mcp_servers.vontari.env]\nA = \"1\"\n\n[x]\ny = 2\n\n[mcp_servers.vontari]\nurl = "
       "\"old\"\n\n[mcp_servers.vontari.http_headers]\nx-api-key = \"old\"\n",
       entry + "\n[x]\ny = 2\n\n\n"},
      {"quoted key parts",
       "[mcp_servers.\"vontari\"]\nurl = \"old\"\n[mcp_servers.'other']\nc = 1\n",
       entry + "[mcp_servers.'other']\nc = 1\n"},
      {"dotted keys under [mcp_servers]",
       "[mcp_servers]\nvontari.url = \"old\"\nvontari.http_headers = { a = \"b\" }\nother = { "
       "command = \"x\" }\n",
       "[mcp_servers]\nother = { command = \"x\" }\n\n" + entry},
      {"inline entry at the top level", "mcp_servers.vontari = { url = \"old\" }\n[a]\nb = 1\n",
       "[a]\nb = 1\n\n" + entry},
      {"an inline mcp_servers becomes a standard table holding its other members",
       "mcp_servers = { other = { command = \"x\" }, vontari = { url = \"old\" } }\n"
       "model = \"o3\"\n",
       "model = \"o3\"\n\n[mcp_servers]\nother = { command = 'x' }\n\n" + entry},
      {"an inline mcp_servers with the entry only", "mcp_servers = { vontari = { url = \"x\" } }",
       entry},
      {"mcp_servers that is no table is replaced", "mcp_servers = \"nope\"\nmodel = \"x\"\n",
       "model = \"x\"\n\n" + entry},
      {"an array of mcp_servers tables is replaced",
       "[[mcp_servers]]\nname = \"a\"\n\n[other]\nx = 1\n", entry + "\n[other]\nx = 1\n"},
      {"multi-line values that look like headers",
       "prompt = \"\"\"\n[mcp_servers.vontari]\nurl = \"x\"\n\"\"\"\n"
       "[mcp_servers.vontari]\n"
       "args = [\n  \"a]\", # comment ]\n  '''\n[not.a.header]\n''',\n]\n"
       "note = \"\"\"\n[mcp_servers.fake]\\\"\"\"\"\"\n"
       "[next]\nk = 1\n",
       "prompt = \"\"\"\n[mcp_servers.vontari]\nurl = \"x\"\n\"\"\"\n" + entry + "[next]\nk = 1\n"},
      {"Windows line breaks", "model = \"o3\"\r\n# c\r\n",
       "model = \"o3\"\r\n# c\r\n\r\n" + block("\r\n")},
  };
  for (const TomlCase& c : cases) {
    // A failed edit stops the test here, because the lines below read the value.
    auto once = with_codex_mcp_entry(c.before, kTomlEntry);
    ASSERT_TRUE(once) << c.name << ": " << once.error().full_text();
    EXPECT_EQ(*once, c.after) << c.name;
    // The second edit starts from the first one's result, so it must find the entry just written
    // and put the same bytes in its place.
    auto twice = with_codex_mcp_entry(*once, kTomlEntry);
    ASSERT_TRUE(twice) << c.name;
    EXPECT_EQ(*twice, *once) << c.name;
  }
}

// Found by fuzzing: with mixed line breaks the first edit took the file's first break and the
// second edit (whose text started with a different one) rewrote the entry with that.
TEST(CodexToml, MixedLineBreaksGiveTheSameTextTwice) {
  // The first text holds a multi-line string as `mcp_servers` with mixed breaks after it, the
  // second an entry whose breaks differ from the file's first one, the third no entry at all.
  const std::string texts[] = {
      "mcp_servers =  \"\"\"\"mu\r\n\"\"\"\"\r\n\n\r\n\r\n\n\r\n",
      "a = 1\n[mcp_servers.vontari]\r\nurl = \"x\"\r\n",
      "a = 1\r\nb = 2\n",
  };
  for (const std::string& text : texts) {
    auto once = with_codex_mcp_entry(text, kTomlEntry);
    ASSERT_TRUE(once) << once.error().full_text();
    auto twice = with_codex_mcp_entry(*once, kTomlEntry);
    ASSERT_TRUE(twice) << twice.error().full_text();
    EXPECT_EQ(*twice, *once) << text;
  }
  // The old entry's lines end in "\r\n" and the new block keeps that, although the first break in
  // the file is "\n". Reading the result unchecked is fine here: the same text is in the list
  // above, whose assertions end the test on an error.
  EXPECT_EQ(*with_codex_mcp_entry("a = 1\n[mcp_servers.vontari]\r\nurl = \"x\"\r\n", kTomlEntry),
            "a = 1\n" + block("\r\n"));
}

TEST(CodexToml, ValuesAreEscaped) {
  McpEntry odd{"https://h/mcp?a=\"b\"", "key\\with\\backslashes", "se\"cret\nline\x01"};
  auto out = with_codex_mcp_entry("", odd);
  ASSERT_TRUE(out) << out.error().full_text();
  EXPECT_EQ(*out,
            "[mcp_servers.vontari]\nurl = \"https://h/mcp?a=\\\"b\\\"\"\nhttp_headers = { "
            "x-api-key = \"key\\\\with\\\\backslashes\", x-secret-key = "
            "\"se\\\"cret\\nline\\u0001\" }\n");
}

// Text that is not valid TOML gives an error instead of an edited file. "a = 1\na = 2\n" has two
// well-formed lines but defines a key twice, so a look at single lines would not be enough.
TEST(CodexToml, RefusesWhatItCannotEditSafely) {
  struct Bad {
    const char* text;
    const char* message;
  };
  const Bad bad[] = {
      {"[[broken", "config.toml geçerli bir TOML dosyası değil: "},
      {"a = 1\na = 2\n", "config.toml geçerli bir TOML dosyası değil: "},
      // A non-ASCII character where white space may stand (once undefined behaviour).
      {"\xEF\xBB\xBDser[[v_ser[[vers.", "config.toml geçerli bir TOML dosyası değil: "},
      {"a =\xE3\x80\x81 1", "config.toml geçerli bir TOML dosyası değil: "},
  };
  for (const Bad& b : bad) {
    auto out = with_codex_mcp_entry(b.text, kTomlEntry);
    ASSERT_FALSE(out) << b.text;
    // Looks only for the fixed opening of the message, so what follows the colon may vary.
    EXPECT_NE(out.error().message().find(b.message), std::string::npos) << out.error().message();
  }
}

// The scanner splits the text into statements that carry their decoded key and a byte range. The
// leading byte order mark and the comment line belong to no statement, which leaves three: an
// array over two lines, a `[[...]]` header and a date.
TEST(TomlStatements, FindsHeadersAndKeysWithTheirLines) {
  const std::string text =
      "\xEF\xBB\xBF# top\na.\"b.c\" = [\n 1,\n 2 ] # x\n\n[[t . 'u']]\r\nd = 1979-05-27 "
      "07:32:00Z\n";
  auto s = scan_toml_statements(text);
  ASSERT_TRUE(s) << s.error().full_text();
  ASSERT_EQ(s->size(), 3u);
  EXPECT_EQ((*s)[0].key, (std::vector<std::string>{"a", "b.c"}));
  // The range runs from the key through the trailing comment and its line break, so cutting it out
  // removes whole lines.
  EXPECT_EQ(text.substr((*s)[0].begin, (*s)[0].end - (*s)[0].begin),
            "a.\"b.c\" = [\n 1,\n 2 ] # x\n");
  EXPECT_EQ((*s)[1].kind, TomlStatement::Kind::ArrayTable);
  EXPECT_EQ((*s)[1].key, (std::vector<std::string>{"t", "u"}));
  EXPECT_EQ(text.substr((*s)[2].begin), "d = 1979-05-27 07:32:00Z\n");

  auto escaped = scan_toml_statements("[\"vont\\u0061ri\\u00E7\\U0001F600\"]\n");
  ASSERT_TRUE(escaped) << escaped.error().full_text();
  EXPECT_EQ(escaped->at(0).key, (std::vector<std::string>{"vontari\u00e7\U0001F600"}));
}

// Many layouts from a few pieces: every arrangement that parses is edited, keeps the pieces
// that do not define the entry byte for byte, and comes back unchanged from a second edit.
TEST(CodexToml, ArrangementsOfPieces) {
  // `kept` means the piece must appear in the result byte for byte. The `[mcp_servers]` piece is
  // marked false because it loses its `vontari.enabled` line, although its other member does not
  // define the entry.
  struct Piece {
    std::string text;
    bool kept;
  };
  const Piece pieces[] = {
      {"[mcp_servers.other]\ncommand = \"x\"\n", true},
      {"[mcp_servers.vontari]\nurl = \"old\"\nenv = { A = \"1\" }\n\n", false},
      {"[mcp_servers.vontari.env]\nB = \"2\"\n", false},
      {"[mcp_servers]\nvontari.enabled = true\nthird = { url = \"u\" }\n", false},
      {"[profiles.fast]\nmodel = \"o4\"\nnotes = '''\n[mcp_servers.vontari]\n'''\n", true},
      {"[[skills]]\nname = \"a\"\n\n[[skills]]\nname = \"b\"\n", true},
      {"[tui]\n# keep\nnotifications = [\n  \"a\", # x ]\n  \"b\",\n]", true},
  };
  // The root text comes before the first header, so its keys are top-level ones. The third root
  // defines the entry by a dotted key, which clashes with some of the pieces.
  const std::string roots[] = {"", "model = \"o3\" # m\n\n", "mcp_servers.vontari.url = \"r\"\n"};
  int edited = 0;
  const int n = static_cast<int>(std::size(pieces));
  for (const std::string& root : roots) {
    for (int a = 0; a < n; ++a) {
      for (int b = 0; b < n; ++b) {
        for (int c = 0; c < n; ++c) {
          // Takes three different pieces in every order, since order decides which of the entry's
          // tables comes first.
          if (a == b || b == c || a == c) continue;
          // The last piece may end without a line break; put it last only.
          if (a == n - 1 || b == n - 1) continue;
          const std::string text = root + pieces[a].text + pieces[b].text + pieces[c].text;
          // The TOML library decides which arrangements are valid; the editor is only held to
          // those.
          try {
            (void)toml::parse(text);
          } catch (const toml::parse_error&) {
            continue;  // e.g. the entry's env defined twice
          }
          auto once = with_codex_mcp_entry(text, kTomlEntry);
          ASSERT_TRUE(once) << text << "\n" << once.error().full_text();
          for (int i : {a, b, c}) {
            if (pieces[i].kept) {
              EXPECT_NE(once->find(pieces[i].text), std::string::npos) << text << "\n" << *once;
            }
          }
          auto twice = with_codex_mcp_entry(*once, kTomlEntry);
          ASSERT_TRUE(twice) << *once;
          EXPECT_EQ(*twice, *once);
          ++edited;
        }
      }
    }
  }
  // Guards against a loop that skips nearly everything. Each root has 150 arrangements (6 * 5
  // choices for the first two pieces, 5 for the third), 450 in all before the invalid ones are
  // dropped.
  EXPECT_GT(edited, 100);
}

}  // namespace
}  // namespace vrr::mcp
