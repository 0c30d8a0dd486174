// The docs' key tables against the window's table: the README's Keys section
// and the man page's KEYS AND MOUSE (data/wireview.h2m) have a row for every
// row of keys the help panel lists, with the same keys and beginning with the
// same words, and no row of keys the table lacks.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/window_commands.hpp"

namespace wireview {
namespace {

struct DocRow {
  std::string keys;
  std::string words;
};

std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in) << path;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool StartsWith(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

// Whether `term` names keys only: key names joined by " / ", each with
// "Ctrl+" before it or not ("Ctrl+1 / Ctrl+3", "comma / period"). A mouse
// action ("left-button drag", "wheel") names none.
bool NamesKeys(std::string_view term) {
  static const std::map<std::string, int> kNames = [] {
    std::map<std::string, int> all;
    for (int code = 0; code <= 300; ++code) {
      if (const std::string name = KeyName(code); !name.empty()) all.emplace(name, code);
    }
    return all;
  }();
  while (true) {
    const std::size_t end = term.find(" / ");
    std::string_view part = term.substr(0, end);
    if (StartsWith(part, "Ctrl+")) part.remove_prefix(5);
    if (kNames.count(std::string(part)) == 0) return false;
    if (end == std::string_view::npos) return true;
    term.remove_prefix(end + 3);
  }
}

// The rows of keys of the README's Keys section: every row of its table of
// keys, and any other row of the section whose first cell names keys.
std::vector<DocRow> ReadmeKeyRows(const std::vector<std::string>& lines) {
  std::vector<DocRow> rows;
  bool in_section = false;
  bool key_table = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (StartsWith(line, "## ")) in_section = line == "## Keys";
    if (!in_section || !StartsWith(line, "| ")) continue;
    const std::size_t split = line.find(" | ", 2);
    EXPECT_NE(split, std::string::npos) << line;
    EXPECT_TRUE(line.ends_with(" |")) << line;
    if (split == std::string::npos || !line.ends_with(" |")) continue;
    DocRow row{line.substr(2, split - 2), line.substr(split + 3, line.size() - 2 - (split + 3))};
    // A table's header: the row above its line of dashes.
    if (i + 1 < lines.size() && StartsWith(lines[i + 1], "|---")) {
      key_table = row.keys == "key";
      continue;
    }
    if (key_table || NamesKeys(row.keys)) rows.push_back(row);
  }
  return rows;
}

// A man page's text as it reads: groff's escapes of the source undone.
std::string Unescaped(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      const char next = text[++i];
      out += next == 'e' ? '\\' : next;  // \- \  and \e
      continue;
    }
    out += text[i];
  }
  return out;
}

// The rows of keys of the man page's KEYS AND MOUSE: the terms (".B" after
// ".TP") that name keys, each with its text up to the next request.
std::vector<DocRow> ManKeyRows(const std::vector<std::string>& lines) {
  std::vector<DocRow> rows;
  bool in_section = false;
  // The term being read, if any.
  bool in_term = false;
  DocRow row;
  const auto finish = [&] {
    if (in_term && NamesKeys(row.keys)) rows.push_back(row);
    in_term = false;
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (StartsWith(line, "[")) {
      finish();
      in_section = line == "[KEYS AND MOUSE]";
      continue;
    }
    if (!in_section) continue;
    if (StartsWith(line, ".")) {
      finish();
      if (StartsWith(line, ".B ") && i > 0 && lines[i - 1] == ".TP") {
        in_term = true;
        row = DocRow{Unescaped(line.substr(3)), ""};
      }
      continue;
    }
    if (in_term) row.words += (row.words.empty() ? "" : " ") + Unescaped(line);
  }
  finish();
  return rows;
}

// The rows of keys the help panel lists, as the docs have them: a row the
// panel joins to the next is a row of its own.
std::vector<DocRow> TableRows() {
  std::vector<DocRow> rows;
  for (const HeldKeyRow& row : HeldKeyRows()) rows.push_back({KeysText(row), std::string(row.words)});
  for (const CommandRow& row : WindowCommandRows()) rows.push_back({KeysText(row), std::string(row.words)});
  return rows;
}

// Every table row once in `doc`, its text beginning with the row's words and
// going on, if at all, with no letter of the same word; no row of keys
// besides.
void ExpectRowsOf(const std::vector<DocRow>& doc, const char* name) {
  const std::vector<DocRow> table = TableRows();
  for (const DocRow& want : table) {
    int found = 0;
    for (const DocRow& row : doc) {
      if (row.keys != want.keys) continue;
      ++found;
      EXPECT_TRUE(StartsWith(row.words, want.words))
          << name << ": " << want.keys << " says \"" << row.words << "\", not \"" << want.words << "\"";
      if (StartsWith(row.words, want.words) && row.words.size() > want.words.size()) {
        const char next = row.words[want.words.size()];
        EXPECT_FALSE(std::isalnum(static_cast<unsigned char>(next)) || next == '-')
            << name << ": " << want.keys << " says \"" << row.words << "\"";
      }
    }
    EXPECT_EQ(found, 1) << name << " has " << found << " rows of " << want.keys;
  }
  for (const DocRow& row : doc) {
    bool known = false;
    for (const DocRow& want : table) known = known || row.keys == want.keys;
    EXPECT_TRUE(known) << name << " has a row of keys the window's table lacks: " << row.keys;
  }
}

TEST(CommandDocsTest, TheReadmesKeyTableHasTheTablesRows) {
  const std::vector<DocRow> rows = ReadmeKeyRows(Lines(WIREVIEW_SOURCE_DIR "/README.md"));
  EXPECT_GE(rows.size(), TableRows().size());
  ExpectRowsOf(rows, "README.md");
}

TEST(CommandDocsTest, TheManPagesKeysHaveTheTablesRows) {
  const std::vector<DocRow> rows = ManKeyRows(Lines(WIREVIEW_SOURCE_DIR "/data/wireview.h2m"));
  EXPECT_GE(rows.size(), TableRows().size());
  ExpectRowsOf(rows, "data/wireview.h2m");
}

// The readers of the docs on small texts: a row the table lacks is found, a
// mouse row is none of the keys', and the man page's escapes are undone.
TEST(CommandDocsTest, TheReadersFindTheRowsOfKeys) {
  EXPECT_TRUE(NamesKeys("Ctrl+1 / Ctrl+3 / Ctrl+7"));
  EXPECT_TRUE(NamesKeys("comma / period"));
  EXPECT_TRUE(NamesKeys("Tab"));
  EXPECT_FALSE(NamesKeys("left-button drag, Ctrl+left-button drag"));
  EXPECT_FALSE(NamesKeys("wheel"));
  EXPECT_FALSE(NamesKeys("1, 3, 7"));
  EXPECT_FALSE(NamesKeys("Left / Right arrow"));

  const std::vector<DocRow> readme = ReadmeKeyRows({
      "## Keys",
      "",
      "| key | while held |",
      "|---|---|",
      "| W / S | forward / back |",
      "| Left / Right arrow | turn |",
      "",
      "| mouse | does |",
      "|---|---|",
      "| wheel | zooms |",
      "| Tab | a key in the mouse's table |",
      "## Next",
      "| Home | not the section's |",
  });
  ASSERT_EQ(readme.size(), 3u);
  EXPECT_EQ(readme[0].keys, "W / S");
  EXPECT_EQ(readme[0].words, "forward / back");
  EXPECT_EQ(readme[1].keys, "Left / Right arrow");
  EXPECT_EQ(readme[2].keys, "Tab");

  const std::vector<DocRow> man = ManKeyRows({
      "[KEYS AND MOUSE]",
      "Text.",
      ".TP",
      ".B Home",
      "fit the scene into view along the look",
      "direction, built\\-in",
      ".TP",
      ".B wheel",
      "zoom",
      ".PP",
      ".B F1",
      "not a term",
      "[OTHER]",
      ".TP",
      ".B End",
      "not the section's",
  });
  ASSERT_EQ(man.size(), 1u);
  EXPECT_EQ(man[0].keys, "Home");
  EXPECT_EQ(man[0].words, "fit the scene into view along the look direction, built-in");
}

// The table's own rows with one changed: another row of keys, or a row
// whose words are not the table's.
std::vector<DocRow> WithRow(const DocRow& extra) {
  std::vector<DocRow> rows = TableRows();
  rows.push_back(extra);
  return rows;
}
std::vector<DocRow> WithWords(const std::string& keys, const std::string& words) {
  std::vector<DocRow> rows = TableRows();
  for (DocRow& row : rows) {
    if (row.keys == keys) row.words = words;
  }
  return rows;
}

TEST(CommandDocsTest, ARowTheTableLacksOrOtherWordsFail) {
  ExpectRowsOf(TableRows(), "the table");
  EXPECT_NONFATAL_FAILURE(ExpectRowsOf(WithRow({"Tab", "next control"}), "doc"),
                          "the window's table lacks: Tab");
  EXPECT_NONFATAL_FAILURE(ExpectRowsOf(WithRow({"Home", "fit the scene into view"}), "doc"),
                          "2 rows of Home");
  EXPECT_NONFATAL_FAILURE(ExpectRowsOf(WithWords("Home", "fit to view"), "doc"),
                          "not \"fit the scene into view\"");
  EXPECT_NONFATAL_FAILURE(ExpectRowsOf(WithWords("Home", "fit the scene into views"), "doc"), "Home says");
  // Words that go on after a colon or a bracket are the row's.
  ExpectRowsOf(WithWords("Home", "fit the scene into view: the camera moves back"), "doc");
}

}  // namespace
}  // namespace wireview
