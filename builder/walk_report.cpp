/*
 * Turns a walker's report into a WalkReport, one tab-separated line per call. ReadWalkLine splits
 * the line, picks the record by its first field and the number of fields, and reads the values
 * into locals before it adds the record, so a refused line sets the error and leaves the report as
 * it was. Escapes are undone only after the split, which lets a text carry a tab as "\t". Calls on
 * one report add up, with notes, shots, cuts and keys kept in line order.
 */
#include "builder/walk_report.h"

#include <charconv>

namespace sw {
namespace {

std::vector<std::string> Fields(const std::string& line) {
  // Starts with one empty field, so f[0] exists even for an empty line; two tabs in a row give an
  // empty field between them.
  std::vector<std::string> out(1);
  for (char c : line) {
    if (c == '\t')
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

bool Unescape(const std::string& in, std::string* out) {
  out->clear();
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '\\') {
      *out += in[i];
      continue;
    }
    // Moves on to the escaped character; a backslash that ends the text has none and is refused.
    if (++i == in.size()) return false;
    switch (in[i]) {
      case '\\':
        *out += '\\';
        break;
      case 't':
        *out += '\t';
        break;
      case 'n':
        *out += '\n';
        break;
      case 'r':
        *out += '\r';
        break;
      default:
        return false;
    }
  }
  return true;
}

bool Number(const std::string& text, int* out, int low, int high) {
  int v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The whole field must be the number: "12px" stops at 'p' and is refused, as are an empty field
  // and a value too large for int. *out changes only on success.
  if (ec != std::errc() || end != text.data() + text.size() || v < low || v > high) return false;
  *out = v;
  return true;
}

// A name the walker gives a picture: letters, digits, '-' and '.', not starting with '.'.
bool PlainName(const std::string& name) {
  // With no leading dot and no slash allowed, a name can't be ".." or lead into another folder.
  if (name.empty() || name.size() > 64 || name[0] == '.') return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
          c == '.'))
      return false;
  return true;
}

}  // namespace

bool ReadWalkLine(const std::string& line, WalkReport* report, std::string* error) {
  std::vector<std::string> f = Fields(line);
  const std::string& kind = f[0];
  auto bad = [&](const std::string& why) {
    *error = "walker report: " + why + ": " + line.substr(0, 200);
    return false;
  };
  const int kMax = 1 << 20;
  if (kind == "done" && f.size() == 1) {
    report->done = true;
    return true;
  }
  if ((kind == "note" || kind == "error") && f.size() == 2) {
    std::string text;
    if (!Unescape(f[1], &text)) return bad("a text with a stray backslash");
    if (kind == "note")
      report->notes.push_back(text);
    else
      report->error = text;
    return true;
  }
  if (kind == "picture" && f.size() == 3) {
    int w, h;
    if (!Number(f[1], &w, 0, kMax) || !Number(f[2], &h, 0, kMax)) return bad("no size");
    report->picture_width = w;
    report->picture_height = h;
    return true;
  }
  if (kind == "shot" && f.size() == 7) {
    WalkShot s;
    int w, h;
    if (!PlainName(f[1]) || !PlainName(f[3])) return bad("a picture name that is not plain");
    if (f[2] != "page" && f[2] != "box" && f[2] != "screen") return bad("an unknown kind");
    if (!Number(f[4], &w, 1, 16384) || !Number(f[5], &h, 1, 16384)) return bad("no size");
    if (!Unescape(f[6], &s.text)) return bad("a text with a stray backslash");
    s.name = f[1];
    s.kind = f[2];
    s.file = f[3];
    s.width = uint32_t(w);
    s.height = uint32_t(h);
    report->shots.push_back(s);
    return true;
  }
  if (kind == "cut" && f.size() == 9) {
    WalkCut c;
    if (!PlainName(f[1])) return bad("a picture name that is not plain");
    if (!Number(f[3], &c.id, -kMax, kMax) || !Number(f[4], &c.need_width, -kMax, kMax) ||
        !Number(f[5], &c.need_height, -kMax, kMax) || !Number(f[6], &c.room_width, -kMax, kMax) ||
        !Number(f[7], &c.room_height, -kMax, kMax))
      return bad("no number");
    if (!Unescape(f[8], &c.text)) return bad("a text with a stray backslash");
    c.shot = f[1];
    c.where = f[2];
    report->cuts.push_back(c);
    return true;
  }
  // Three fields, then three for each use, and at least two uses: 9 fields hold two, 12 hold
  // three, while 10 or 11 end up as "not a record".
  if (kind == "keys" && f.size() >= 9 && (f.size() - 3) % 3 == 0) {
    WalkKeys k;
    if (!PlainName(f[1])) return bad("a picture name that is not plain");
    k.shot = f[1];
    if (!Unescape(f[2], &k.letter)) return bad("a text with a stray backslash");
    for (size_t i = 3; i < f.size(); i += 3) {
      WalkKeyUse u;
      u.where = f[i];
      if (!Number(f[i + 1], &u.id, -kMax, kMax)) return bad("no number");
      if (!Unescape(f[i + 2], &u.text)) return bad("a text with a stray backslash");
      k.uses.push_back(u);
    }
    report->keys.push_back(k);
    return true;
  }
  return bad("not a record");
}

}  // namespace sw
