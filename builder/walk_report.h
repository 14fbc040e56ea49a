#pragma once
// The report the preview's walker (walker.exe) prints while it walks a wizard: one record
// a line, fields separated by tabs (see tools/walker/walker.cpp for the records).
#include <cstdint>
#include <string>
#include <vector>

namespace sw {

struct WalkShot {
  std::string name;  // the walker's name for it: a page, "screen", or a box's
  std::string kind;  // "page", "box" or "screen"
  std::string file;  // the BMP file in the walker's output folder
  uint32_t width = 0, height = 0;
  std::string text;  // a box's message
};

struct WalkCut {            // a text that does not fit its control
  std::string shot, where;  // where: "page", "frame" or "browser"
  int id = 0;
  int need_width = 0, need_height = 0, room_width = 0, room_height = 0;
  std::string text;
};

struct WalkKeyUse {
  std::string where;
  int id = 0;
  std::string text;
};

struct WalkKeys {  // one access key used by several controls shown together
  std::string shot, letter;
  std::vector<WalkKeyUse> uses;
};

struct WalkReport {
  std::vector<WalkShot> shots;
  std::vector<WalkCut> cuts;
  std::vector<WalkKeys> keys;
  int picture_width = -1, picture_height = -1;  // the frame's picture box; -1: none
  std::vector<std::string> notes;
  std::string error;  // why the walk stopped, when it did
  bool done = false;
};

// Adds one line of the report to `report`. False with `error` saying why for a line that
// is no record of the report (unknown, fields missing, a number that is none, a file name
// that leaves the folder); the report is then unchanged.
bool ReadWalkLine(const std::string& line, WalkReport* report, std::string* error);

}  // namespace sw
