#include "builder/toml_text.h"

#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

#include "builder/project.h"

namespace sw {

SourceLoc Position(std::string_view text, size_t offset, const std::string& file) {
  uint32_t line = 1, column = 1;
  for (size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n')
      line++, column = 1;
    else if ((uint8_t(text[i]) & 0xC0) != 0x80)
      ++column;
  }
  return SourceLoc{file, line, column};
}

size_t FirstNonUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    uint8_t c = uint8_t(s[i]);
    size_t n = c < 0x80                 ? 1
               : c >= 0xC2 && c <= 0xDF ? 2
               : c >= 0xE0 && c <= 0xEF ? 3
               : c >= 0xF0 && c <= 0xF4 ? 4
                                        : 0;
    if (!n || s.size() - i < n) return i;
    for (size_t k = 1; k < n; ++k)
      if ((uint8_t(s[i + k]) & 0xC0) != 0x80) return i;
    uint8_t d = n > 1 ? uint8_t(s[i + 1]) : 0;
    // Overlong forms, UTF-16 surrogates and code points beyond U+10FFFF.
    if ((c == 0xE0 && d < 0xA0) || (c == 0xED && d > 0x9F) || (c == 0xF0 && d < 0x90) ||
        (c == 0xF4 && d > 0x8F))
      return i;
    i += n;
  }
  return std::string_view::npos;
}

namespace {

std::string Hex(uint8_t b) {
  char s[8];
  std::snprintf(s, sizeof s, "0x%02X", unsigned(b));
  return s;
}

// TOML allows no raw control character but tab, line feed and a carriage return before a
// line feed, not even in comments; strings spell them as escapes.
size_t FirstControlCharacter(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    uint8_t c = uint8_t(s[i]);
    if (c == '\t' || c == '\n') continue;
    if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
    if (c < 0x20 || c == 0x7F) return i;
  }
  return std::string_view::npos;
}

struct Fault {
  size_t offset;
  std::string what;
};
const char kNoHeaderKey[] = "not valid TOML: a table header starts with its key";
const char kNoValue[] = "not valid TOML: a value is missing before this '}'";
const char kNotAscii[] =
    "not valid TOML: a character outside a string or comment that is not ASCII";
const char kEscapedNonAscii[] =
    "not valid TOML: a backslash in a string is followed by a character that is not ASCII";
const char kBrokenDateTime[] =
    "not valid TOML: a date and a time are written 1979-05-27T07:32:00 or "
    "1979-05-27 07:32:00";
const char kContinuedNonAscii[] =
    "the line a line-ending backslash continues starts with a character that is not ASCII; "
    "write it on the line before, or as an escape such as \\u00e9";

// The index just past the string that starts at `i` (one of the four quotes), or the end.
// Sets `fault` where a basic string's escape would put a character that is not ASCII
// before the parser's whitespace test, which is not safe with it: right after a
// backslash, or first on the line a line-ending backslash continues.
size_t SkipString(std::string_view s, size_t i, std::optional<Fault>* fault) {
  const char quote = s[i];
  const bool basic = quote == '"';
  const std::string_view triple = basic ? "\"\"\"" : "'''";
  const bool multi = s.substr(i, 3) == triple;
  // At the backslash `k`: the index of the last character the escape takes.
  auto escape = [&](size_t k) {
    size_t next = k + 1;
    if (next < s.size() && uint8_t(s[next]) >= 0x80) {
      *fault = Fault{next, kEscapedNonAscii};
      return s.size();
    }
    size_t j = next;
    while (multi && j < s.size() && (s[j] == ' ' || s[j] == '\t' || s[j] == '\r' || s[j] == '\n'))
      ++j;
    if (j > next && j < s.size() && uint8_t(s[j]) >= 0x80) {
      *fault = Fault{j, kContinuedNonAscii};
      return s.size();
    }
    return next;
  };
  if (multi) {
    for (size_t k = i + 3; k < s.size(); ++k) {
      if (basic && s[k] == '\\') {
        k = escape(k);
      } else if (s.substr(k, 3) == triple) {
        // Up to two more quotes may close a multi-line string: """a"""" is a" quoted.
        size_t extra = 0;
        while (extra < 2 && k + 3 + extra < s.size() && s[k + 3 + extra] == quote) ++extra;
        return k + 3 + extra;
      }
    }
    return s.size();
  }
  for (size_t k = i + 1; k < s.size(); ++k) {
    if (basic && s[k] == '\\')
      k = escape(k);
    else if (s[k] == quote)
      return k + 1;
    else if (s[k] == '\n')
      return k;
  }
  return s.size();
}

// The characters that end a bare value (a number, date, time or boolean) for the parser.
bool EndsBareValue(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ']' || c == '}' || c == ',' ||
         c == '#';
}

// Where the bare value at `i` takes the parser to an assumption it does not check. A
// value of ten characters (underscores aside) with '-' as its fifth and eighth, a space
// and a digit may be a date and a time with a space in place of the 'T'
// (1979-05-27 07:32:00): the parser reads on behind the digit and takes for granted that
// the value does not end there. Such a value is no valid TOML in any case.
std::optional<size_t> BrokenDateTime(std::string_view s, size_t i) {
  char kept[10];
  size_t n = 0, k = i;
  for (; k < s.size() && !EndsBareValue(s[k]); ++k) {
    if (s[k] == '_') continue;
    if (n == sizeof kept) return std::nullopt;
    kept[n++] = s[k];
  }
  if (n != 10 || kept[4] != '-' || kept[7] != '-') return std::nullopt;
  if (k + 2 < s.size() && s[k] == ' ' && s[k + 1] >= '0' && s[k + 1] <= '9' &&
      EndsBareValue(s[k + 2]))
    return k + 1;
  return std::nullopt;
}

bool IsKeyStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == '"' || c == '\'';
}

// Where the text first nests tables and arrays deeper than `limit`, or opens a table
// header without a key (which the parser does not expect to meet). Read as TOML's
// structure without parsing it: a [header] of n dotted parts opens n
// levels ([[header]] one more for its array), a key of n parts n levels below its table,
// an array or inline table one level, an array's element one below the array.
std::optional<Fault> StructureFault(std::string_view s, size_t limit) {
  const std::string too_deep =
      "tables and arrays nest more than " + std::to_string(limit) + " levels deep here";
  enum Mode { LineStart, Key, Value, AfterValue } mode = LineStart;
  struct Frame {
    char kind;     // '[' array, '{' inline table
    size_t depth;  // of the array or table itself
  };
  std::vector<Frame> stack;
  size_t base = 0;     // depth of the table the last header opened
  size_t parts = 0;    // parts of the key being read
  size_t pending = 0;  // depth of the value about to be read
  auto table_depth = [&] { return stack.empty() ? base : stack.back().depth; };
  std::optional<Fault> fault;
  for (size_t i = 0; i < s.size();) {
    char c = s[i];
    if (uint8_t(c) >= 0x80) return Fault{i, kNotAscii};
    if (c == '#') {
      while (i < s.size() && s[i] != '\n') ++i;
      continue;
    }
    if (c == '\n') {
      if (stack.empty()) mode = LineStart;
      ++i;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    // A quoted key is a string to step over; a string that starts a value is the value
    // (below). A quote right behind a value is no string to the parser, which reads on
    // into it as the value's own characters: those must be ASCII there too.
    if ((mode == Key || mode == AfterValue) && (c == '"' || c == '\'')) {
      size_t end = SkipString(s, i, &fault);
      if (fault) return fault;
      for (size_t k = i; mode == AfterValue && k < end; ++k)
        if (uint8_t(s[k]) >= 0x80) return Fault{k, kNotAscii};
      i = end;
      continue;
    }
    switch (mode) {
      case LineStart:
        if (c == '[') {
          bool array = i + 1 < s.size() && s[i + 1] == '[';
          size_t dots = 0;
          i += array ? 2 : 1;
          while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
          if (i < s.size() && !IsKeyStart(s[i]) && s[i] != ']') return Fault{i, kNoHeaderKey};
          for (; i < s.size() && s[i] != ']' && s[i] != '\n';) {
            if (s[i] == '"' || s[i] == '\'') {
              i = SkipString(s, i, &fault);
              if (fault) return fault;
              continue;
            }
            if (uint8_t(s[i]) >= 0x80) return Fault{i, kNotAscii};
            if (s[i] == '.' && ++dots + 1 + (array ? 1 : 0) > limit) return Fault{i, too_deep};
            ++i;
          }
          base = dots + 1 + (array ? 1 : 0);
          if (base > limit) return Fault{i, too_deep};
          mode = AfterValue;
          continue;
        }
        mode = Key;
        parts = 1;
        continue;
      case Key:
        if (c == '.' && table_depth() + ++parts > limit) return Fault{i, too_deep};
        if (c == '=') {
          pending = table_depth() + parts;
          if (pending > limit) return Fault{i, too_deep};
          mode = Value;
        }
        if (c == '}' && !stack.empty() && stack.back().kind == '{') {
          stack.pop_back();
          mode = AfterValue;
        }
        ++i;
        continue;
      case Value:
        // The parser takes a '}' in an array's place of a value for granted not to come.
        if (c == '}') return Fault{i, kNoValue};
        if (c == '[' || c == '{') {
          if (pending + 1 > limit) return Fault{i, too_deep};
          stack.push_back({c, pending});
          pending = pending + 1;
          mode = c == '[' ? Value : Key;
          parts = 1;
          ++i;
          continue;
        }
        if (c == ']' && !stack.empty() && stack.back().kind == '[') {
          stack.pop_back();
          mode = AfterValue;
          ++i;
          continue;
        }
        mode = AfterValue;
        if (c == '"' || c == '\'') {
          i = SkipString(s, i, &fault);
          if (fault) return fault;
        } else {
          if (auto at = BrokenDateTime(s, i)) return Fault{*at, kBrokenDateTime};
          ++i;
        }
        continue;
      case AfterValue:
        if (!stack.empty()) {
          Frame top = stack.back();
          if (c == ',') {
            mode = top.kind == '[' ? Value : Key;
            pending = top.depth + 1;
            parts = 1;
          } else if ((c == ']' && top.kind == '[') || (c == '}' && top.kind == '{')) {
            stack.pop_back();
          }
        }
        ++i;
        continue;
    }
  }
  return std::nullopt;
}

// The line of `text` that `at` points into, with a caret under the column.
std::string Excerpt(std::string_view text, const SourceLoc& at) {
  size_t begin = 0;
  for (uint32_t line = 1; line < at.line && begin != std::string_view::npos; ++line) {
    begin = text.find('\n', begin);
    if (begin != std::string_view::npos) ++begin;
  }
  if (begin == std::string_view::npos || begin > text.size()) return "";
  size_t end = text.find('\n', begin);
  std::string line(
      text.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > 200 || at.column < 1) return "";
  return "\n  " + line + "\n  " + std::string(at.column - 1, ' ') + "^";
}

}  // namespace

toml::table ParseTomlText(const std::string& whole, const std::string& file) {
  // Common editors begin a UTF-8 file with a byte-order mark; it is no part of the text,
  // and the columns counted for a fault leave it out as the editor does.
  std::string_view text = whole;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  if (size_t bad = FirstNonUtf8(text); bad != std::string_view::npos)
    throw ProjectError(
        Position(text, bad, file),
        "the file is not UTF-8 text (byte " + Hex(uint8_t(text[bad])) + "); save it as UTF-8");
  if (size_t bad = FirstControlCharacter(text); bad != std::string_view::npos)
    throw ProjectError(Position(text, bad, file), "not valid TOML: a control character (byte " +
                                                      Hex(uint8_t(text[bad])) +
                                                      ") outside a string's escapes");
  if (auto fault = StructureFault(text, kTomlMaxDepth))
    throw ProjectError(Position(text, fault->offset, file), fault->what);
  try {
    return toml::parse(text, file);
  } catch (const toml::parse_error& e) {
    const toml::source_position& where = e.source().begin;
    SourceLoc at{file, uint32_t(where.line), uint32_t(where.column)};
    std::string why(e.description());
    // The parser names its own build setting behind a limit; the limit is what counts.
    if (size_t setting = why.find(" (TOML_"); setting != std::string::npos) why.resize(setting);
    throw ProjectError(at, "not valid TOML: " + why + Excerpt(text, at));
  }
}

}  // namespace sw
