/*
 * Turns a written size into a byte count, and byte counts into text for messages. ParseSize splits
 * its input into whole digits, fraction and unit, tries the diskette table, and only then does the
 * arithmetic; a refusal returns at once with `error` set and `bytes` still 0. DisketteOverflow
 * reads the same table the other way, from a byte count to the diskette it slightly exceeds. No
 * state is kept between calls.
 */
#include "builder/sizes.h"

#include <cctype>

namespace sw {
namespace {

enum class Unit { Bytes, Kilo, Mega, Giga };

// What a diskette holds for files: its clusters after the boot sector, the two FATs and
// the root folder. A volume file of that size fills an empty disk.
struct Diskette {
  const char* what;
  const char* suggest;  // the name to write
  uint64_t holds;
  const char* kilo;  // its name in KB, and in MB (or none)
  const char* mega;
};
// The first entry must stay first: ParseSize answers "floppy" with kDiskettes[0].
constexpr Diskette kDiskettes[] = {
    {"a 3\u00bd-inch diskette", "\"floppy\" (or \"1.44MB\")", 1457664, "1440", "1.44"},
    {"a 3\u00bd-inch double-density diskette", "\"720KB\"", 730112, "720", nullptr},
    {"a 3\u00bd-inch extra-density diskette", "\"2.88MB\"", 2931712, "2880", "2.88"},
    {"a 5\u00bc-inch diskette", "\"1.2MB\"", 1213952, "1200", "1.2"},
    {"a 5\u00bc-inch double-density diskette", "\"360KB\"", 362496, "360", nullptr},
};

bool ReadUnit(std::string unit, Unit* out) {
  for (char& c : unit) c = char(std::tolower(uint8_t(c)));
  if (unit.empty() || unit == "b") {
    *out = Unit::Bytes;
  } else if (unit == "k" || unit == "kb" || unit == "kib") {
    *out = Unit::Kilo;
  } else if (unit == "m" || unit == "mb" || unit == "mib") {
    *out = Unit::Mega;
  } else if (unit == "g" || unit == "gb" || unit == "gib") {
    *out = Unit::Giga;
  } else {
    return false;
  }
  return true;
}

}  // namespace

std::string Grouped(uint64_t n) {
  std::string digits = std::to_string(n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where a multiple of three digits is left: 1457664 gets one before index 1
    // (six left) and one before index 4 (three left).
    if (i && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

ParsedSize ParseSize(std::string_view text) {
  ParsedSize r;
  std::string s(text);
  while (!s.empty() && s.front() == ' ') s.erase(0, 1);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  const std::string how =
      "write a number of bytes, a size such as \"650MB\" or \"1.5GB\" (KB, MB and GB count "
      "1024, 1024\u00b2 and 1024\u00b3 bytes), or \"floppy\"";
  std::string lower = s;
  for (char& c : lower) c = char(std::tolower(uint8_t(c)));
  if (lower == "floppy") {
    r.bytes = kDiskettes[0].holds;
    return r;
  }
  size_t digits = s.find_first_not_of("0123456789");
  // Zero means the text starts with something other than a digit, so "-5" and ".5" end here; npos
  // means digits only.
  if (digits == 0 || s.empty()) {
    r.error = "'" + s + "' is no size; " + how;
    return r;
  }
  std::string whole = s.substr(0, digits == std::string::npos ? s.size() : digits), fraction;
  size_t at = whole.size();
  if (at < s.size() && s[at] == '.') {
    size_t end = s.find_first_not_of("0123456789", at + 1);
    if (end == std::string::npos) end = s.size();
    fraction = s.substr(at + 1, end - at - 1);
    if (fraction.empty()) {
      r.error = "'" + s + "' has no digits after its decimal point; " + how;
      return r;
    }
    at = end;
  }
  std::string unit_text = s.substr(at);
  while (!unit_text.empty() && unit_text.front() == ' ') unit_text.erase(0, 1);
  Unit unit;
  if (!ReadUnit(unit_text, &unit)) {
    r.error = "'" + s + "' has the unit '" + unit_text + "', which is none of B, KB, MB and GB; " +
              how + " (no exponents)";
    return r;
  }
  if (unit == Unit::Bytes && !fraction.empty()) {
    r.error = "'" + s + "' is a fraction of a byte; " + how;
    return r;
  }
  // A diskette's name means what the diskette holds, not its nominal size.
  std::string number = fraction.empty() ? whole : whole + "." + fraction;
  // The number is compared as text, so "1.44MB" gives 1457664 while "1.440MB" goes on to the
  // arithmetic and gives 1509949.
  for (const Diskette& d : kDiskettes) {
    if ((unit == Unit::Kilo && number == d.kilo) ||
        (unit == Unit::Mega && d.mega && number == d.mega)) {
      r.bytes = d.holds;
      return r;
    }
  }
  const int shift = unit == Unit::Bytes  ? 0
                    : unit == Unit::Kilo ? 10
                    : unit == Unit::Mega ? 20
                                         : 30;
  // Exact in integers: whole << shift, plus fraction * 2^shift / 10^digits, rounded down.
  // Sizes of 2^50 bytes and more are refused before anything can overflow.
  if (whole.size() > 15) {
    r.error = "'" + s + "' is too large";
    return r;
  }
  // At most 15 digits shifted by at most 30 bits stay below 2^80, well inside 128 bits.
  unsigned __int128 bytes = (unsigned __int128)std::stoull(whole) << shift;
  if (!fraction.empty()) {
    // Eighteen digits still fit stoull, and further ones are dropped. For "1.5GB" the fraction
    // adds (5 << 30) / 10 = 536870912 to 1073741824, giving 1610612736.
    if (fraction.size() > 18) fraction.resize(18);
    unsigned __int128 scale = 1;
    for (size_t i = 0; i < fraction.size(); ++i) scale *= 10;
    bytes += ((unsigned __int128)std::stoull(fraction) << shift) / scale;
  }
  if (bytes >> 50) {
    r.error = "'" + s + "' is too large";
    return r;
  }
  r.bytes = uint64_t(bytes);
  return r;
}

std::string DisketteOverflow(uint64_t bytes) {
  // The margin is a twentieth of what the diskette holds: for 1457664 that is 72883, so 1457665 to
  // 1530547 match. A plain 1440 * 1024 = 1474560 falls inside and gets the hint.
  for (const Diskette& d : kDiskettes)
    if (bytes > d.holds && bytes <= d.holds + d.holds / 20)
      return "volumes of " + Grouped(bytes) + " bytes do not fit on " + d.what + ", which holds " +
             Grouped(d.holds) + " bytes of files; write " + d.suggest;
  return "";
}

}  // namespace sw
