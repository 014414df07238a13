// The category menu: the table of the 19 news categories and the two layouts
// of the main screen (box characters for ANSI callers, plain ASCII otherwise).
#pragma once

#include <array>
#include <string_view>

namespace gazette {

struct Door;

struct Category {
  int number;               // what the caller types, 1-19
  std::string_view boxTitle;    // title in the box layout
  std::string_view plainTitle;  // title in the plain layout
  std::string_view fileName;    // the category's news file, lower case
};

inline constexpr std::array<Category, 19> kCategoryTable{{
    {1, "Legal Issues of the Day", "Legal Issues of the Day", "legal.usa"},
    {2, "News on Advertising", "News on Advertising", "advertis.usa"},
    {3, "Energy News of the Day", "Energy News of the Day", "energy.usa"},
    {4, "Insurance News of the Day", "Insurance News of the Day", "insure.usa"},
    {5, "Personals of the Day", "Personals of the Day", "personal.usa"},
    {6, "Travel News of the Day", "Travel News of the Day", "travel.usa"},
    {7, "Tele-Communications News", "Tele-Communications News", "telecom.usa"},
    {8, "Weather News of the day", "Weather News of the Day", "weather.usa"},
    {9, "International News", "International News ToDay", "interntl.usa"},
    {10, "Issues of the Day", "Issues of the Day", "issues.usa"},
    {11, "Bonus News Section", "Bonus News Section", "bonus.usa"},
    {12, "News on Health", "News on Health", "health.usa"},
    {13, "Daily News", "Daily News", "news.usa"},
    {14, "Sports News", "Sports News", "sports.usa"},
    {15, "News on Trends", "News on Trends", "trends.usa"},
    {16, "Banking News of the Day", "Banking News of the Day", "banking.usa"},
    {17, "News on Technology", "News on Technology", "technol.usa"},
    {18, "News on Real Estate", "News on Real Estate", "realtors.usa"},
    {19, "HeadLines of the Day", "HeadLines of the Day", "headline.usa"},
}};

// The file name of category `number`; empty outside 1-19.
std::string_view CategoryFileName(int number);

// Each draws its layout's 20 lines from the current cursor position and
// leaves the cursor at the start of the line below the menu.
void ShowMenuAnsi(Door& door);
void ShowMenuAscii(Door& door);

}  // namespace gazette
