#include "news/menu.h"

#include <string>

#include "screen/display.h"
#include "session/door.h"

namespace gazette {

namespace {

// Colours of the menu, all on black.
constexpr int kRailColour = 11;
constexpr int kRuleColour = 12;
constexpr int kNumberColour = 13;
constexpr int kTitleColour = 14;
constexpr int kBracketColour = 15;

// What differs between the two layouts. The box layout's frame characters
// are single code page 437 bytes, sent as they are.
struct Layout {
  char h;
  char v;
  std::string_view boxTitle;
  int titleTailRule;  // H characters after the box title on line 3
  bool plainTitles;
  bool markersAsOnePiece;  // the D and Q markers as one bright white piece
};

constexpr Layout kBoxLayout{'\xCD', '\xBA', "    THE GAZETTE DAILY DOOR    ", 18, false, false};
constexpr Layout kPlainLayout{'-', '|', "  THE GAZETTE DAILY DOOR  ", 22, true, true};

// One piece of a menu line; only its colour and whether it ends the line vary.
void Piece(Door& door, std::string_view text, int foreground, bool endsLine = false) {
  DisplayText(door, text, foreground, 0, 0, 0, 0, 0, endsLine ? 1 : 0, 0, 0, 0);
}

std::string Rule(const Layout& layout, int count) { return std::string(std::size_t(count), layout.h); }

std::string Rail(const Layout& l) { return std::string{' ', ' ', l.v, ' ', l.v, ' ', l.v}; }

std::string ClosingRail(const Layout& l) { return std::string{l.v, ' ', l.v, ' ', l.v}; }

// Lines 1, 5 and 16: the side rails around an empty row.
void OpenLine(Door& door, const Layout& l) {
  Piece(door, Rail(l) + std::string(64, ' ') + ClosingRail(l), kRailColour, true);
}

// Lines 2, 4, 17 and 19: a rule crossed by the rails.
void CrossedRule(Door& door, const Layout& l) {
  const std::string v(1, l.v);
  Piece(door, Rule(l, 2), kRuleColour);
  Piece(door, v, kRailColour);
  Piece(door, Rule(l, 3), kRuleColour);
  Piece(door, v, kRailColour);
  Piece(door, Rule(l, 64), kRuleColour);
  Piece(door, v, kRailColour);
  Piece(door, Rule(l, 3), kRuleColour);
  Piece(door, v, kRailColour);
  Piece(door, Rule(l, 2), kRuleColour, true);
}

// Line 3 carries the box title; line 18 is the same rule without it.
void TitledRule(Door& door, const Layout& l, bool withTitle) {
  const std::string v(1, l.v);
  Piece(door, Rule(l, 4), kRuleColour);
  Piece(door, v, kRailColour);
  if (withTitle) {
    Piece(door, Rule(l, 20), kRuleColour);
    Piece(door, l.boxTitle, kBracketColour);
    Piece(door, Rule(l, l.titleTailRule), kRuleColour);
  } else {
    Piece(door, Rule(l, 68), kRuleColour);
  }
  Piece(door, v, kRailColour);
  Piece(door, Rule(l, 4), kRuleColour, true);
}

// The start of the lines that hold markers: the rail and two blanks.
void MarkerRail(Door& door, const Layout& l) { Piece(door, Rail(l) + "  ", kRailColour); }

void Marker(Door& door, std::string_view key) {
  Piece(door, "[", kBracketColour);
  Piece(door, key, kNumberColour);
  Piece(door, "]", kBracketColour);
}

// " " + title, padded with blanks to `width` columns.
std::string TitleField(std::string_view title, std::size_t width) {
  std::string field = " " + std::string(title);
  if (field.size() < width) field.append(width - field.size(), ' ');
  return field;
}

std::string_view TitleOf(const Layout& l, const Category& c) {
  return l.plainTitles ? c.plainTitle : c.boxTitle;
}

// Lines 6 to 14: categories n and n + 9 side by side.
void CategoryLine(Door& door, const Layout& l, int left) {
  const Category& a = kCategoryTable[std::size_t(left - 1)];
  const Category& b = kCategoryTable[std::size_t(left + 8)];
  MarkerRail(door, l);
  Marker(door, std::to_string(a.number));
  Piece(door, TitleField(TitleOf(l, a), 30), kTitleColour);
  Marker(door, std::to_string(b.number));
  Piece(door, TitleField(TitleOf(l, b), 25), kTitleColour);
  Piece(door, ClosingRail(l), kRailColour, true);
}

// Line 15: category 19 alone, its opening bracket part of the rail piece.
void LastCategoryLine(Door& door, const Layout& l) {
  const Category& c = kCategoryTable[18];
  Piece(door, Rail(l) + std::string(19, ' ') + "[", kRailColour);
  Piece(door, std::to_string(c.number), kNumberColour);
  Piece(door, "]", kBracketColour);
  Piece(door, " " + std::string(TitleOf(l, c)), kTitleColour);
  Piece(door, std::string(20, ' ') + ClosingRail(l), kRailColour, true);
}

void CommandMarker(Door& door, const Layout& l, std::string_view letter) {
  if (l.markersAsOnePiece) {
    Piece(door, "[" + std::string(letter) + "]", kBracketColour);
  } else {
    Marker(door, letter);
  }
}

// Line 20: the three commands.
void CommandLine(Door& door, const Layout& l) {
  MarkerRail(door, l);
  Marker(door, "G");
  Piece(door, "raphics Toggle    ", kTitleColour);
  CommandMarker(door, l, "D");
  Piece(door, "ownload the USAToday  ", kTitleColour);
  CommandMarker(door, l, "Q");
  Piece(door, "uit to BBS   ", kTitleColour);
  Piece(door, ClosingRail(l), kRailColour, true);
}

void ShowMenu(Door& door, const Layout& l) {
  OpenLine(door, l);
  CrossedRule(door, l);
  TitledRule(door, l, true);
  CrossedRule(door, l);
  OpenLine(door, l);
  for (int left = 1; left <= 9; ++left) CategoryLine(door, l, left);
  LastCategoryLine(door, l);
  OpenLine(door, l);
  CrossedRule(door, l);
  TitledRule(door, l, false);
  CrossedRule(door, l);
  CommandLine(door, l);
}

}  // namespace

std::string_view CategoryFileName(int number) {
  if (number < 1 || number > int(kCategoryTable.size())) return {};
  return kCategoryTable[std::size_t(number - 1)].fileName;
}

void ShowMenuAnsi(Door& door) { ShowMenu(door, kBoxLayout); }

void ShowMenuAscii(Door& door) { ShowMenu(door, kPlainLayout); }

}  // namespace gazette
