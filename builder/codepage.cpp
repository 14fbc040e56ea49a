#include "builder/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

namespace sw {

// The lead byte gives the length and the top bits, and each continuation byte adds six more. For
// C5 91, n is 2 and v starts at 5, then 5 << 6 | 0x11 gives U+0151. On failure *cp is left
// untouched.
size_t DecodeUtf8(std::string_view s, size_t i, uint32_t* cp) {
  auto b = [&](size_t k) { return uint8_t(s[k]); };
  uint8_t c = b(i);
  size_t n;
  uint32_t v;
  if (c < 0x80) {
    *cp = c;
    return 1;
  } else if ((c & 0xE0) == 0xC0) {
    n = 2, v = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3, v = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    n = 4, v = c & 0x07;
  } else {
    return 0;
  }
  // Must come before the loop, which reads the continuation bytes without a bounds check.
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    v = v << 6 | (b(i + k) & 0x3F);
  }
  // The smallest value that needs each length, indexed by n. C0 80 decodes to 0, below 0x80, and
  // is refused.
  static const uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (v < kMin[n] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  *cp = v;
  return n;
}

namespace {

// Converts between UTF-8 and one code page, in the direction it was made for.
class Converter {
 public:
  Converter(uint32_t cp, bool toUtf8) {
    std::string name = "CP" + std::to_string(cp);
    cd_ = toUtf8 ? iconv_open("UTF-8", name.c_str()) : iconv_open(name.c_str(), "UTF-8");
  }
  ~Converter() {
    // A failed iconv_open leaves no descriptor to close.
    if (ok()) iconv_close(cd_);
  }
  bool ok() const { return cd_ != iconv_t(-1); }
  // Converts one character (at most 8 bytes); false when the other side has no place
  // for it, or the bytes are not one whole character.
  bool One(std::string_view from, std::string* out) {
    char in[8];
    char buf[16];
    size_t n = from.size();
    // The copy has no bounds check, so callers must keep to the 8 bytes: ToCodePage passes at most
    // 4, FromCodePage 1 or 2.
    for (size_t i = 0; i < n; ++i) in[i] = from[i];
    char* ip = in;
    char* op = buf;
    size_t il = n, ol = sizeof buf;
    // Returns the descriptor to its initial state, so that nothing left by an earlier, failed
    // character affects this one.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd_, &ip, &il, &op, &ol) == size_t(-1) || il != 0) return false;
    // Flush any shift state (the double-byte code pages have none, but be exact).
    if (iconv(cd_, nullptr, nullptr, &op, &ol) == size_t(-1)) return false;
    // Appended only once both calls have succeeded. FromCodePage relies on a failed try leaving
    // `out` unchanged when it tries again with two bytes.
    out->append(buf, size_t(op - buf));
    return true;
  }

 private:
  iconv_t cd_;
};

// Guards the map and the state inside each converter. Get does not lock, so its callers must hold
// this.
std::mutex g_mutex;
std::map<std::pair<uint32_t, bool>, std::unique_ptr<Converter>>& Converters() {
  static std::map<std::pair<uint32_t, bool>, std::unique_ptr<Converter>> m;
  return m;
}

Converter* Get(uint32_t cp, bool toUtf8 = false) {
  auto& m = Converters();
  auto it = m.find({cp, toUtf8});
  if (it == m.end())
    it = m.emplace(std::pair(cp, toUtf8), std::make_unique<Converter>(cp, toUtf8)).first;
  return it->second->ok() ? it->second.get() : nullptr;
}

// U+0000 to U+00FF for a byte, in UTF-8.
void AppendLatin1(uint8_t b, std::string* out) {
  if (b < 0x80) {
    out->push_back(char(b));
  } else {
    // Two bytes hold the value: 0xE9 becomes C3 A9.
    out->push_back(char(0xC0 | (b >> 6)));
    out->push_back(char(0x80 | (b & 0x3F)));
  }
}

std::string Describe(std::string_view utf8, uint32_t cp) {
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", unsigned(cp));
  return "character '" + std::string(utf8) + "' (" + code + ")";
}

bool ListedCodePage(uint32_t cp) {
  switch (cp) {
    case 874:
    case 932:
    case 936:
    case 949:
    case 950:
      break;
    default:
      if (cp < 1250 || cp > 1258) return false;
  }
  return true;
}

}  // namespace

bool CodePageKnown(uint32_t cp) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return ListedCodePage(cp) && Get(cp) != nullptr;
}

uint8_t CharSetOfCodePage(uint32_t cp) {
  switch (cp) {
    case 874:
      return 222;  // THAI_CHARSET
    case 932:
      return 128;  // SHIFTJIS_CHARSET
    case 936:
      return 134;  // GB2312_CHARSET
    case 949:
      return 129;  // HANGEUL_CHARSET
    case 950:
      return 136;  // CHINESEBIG5_CHARSET
    case 1250:
      return 238;  // EASTEUROPE_CHARSET
    case 1251:
      return 204;  // RUSSIAN_CHARSET
    case 1253:
      return 161;  // GREEK_CHARSET
    case 1254:
      return 162;  // TURKISH_CHARSET
    case 1255:
      return 177;  // HEBREW_CHARSET
    case 1256:
      return 178;  // ARABIC_CHARSET
    case 1257:
      return 186;  // BALTIC_CHARSET
    case 1258:
      return 163;  // VIETNAMESE_CHARSET
    default:
      return 0;  // ANSI_CHARSET
  }
}

Converted ToCodePage(std::string_view s, uint32_t code_page) {
  Converted r;
  std::lock_guard<std::mutex> lock(g_mutex);
  Converter* conv = ListedCodePage(code_page) ? Get(code_page) : nullptr;
  if (!conv) {
    r.error = "code page " + std::to_string(code_page) + " is not supported";
    return r;
  }
  for (size_t i = 0; i < s.size();) {
    uint32_t cp = 0;
    size_t n = DecodeUtf8(s, i, &cp);
    if (!n) {
      r.error = "the text is not valid UTF-8 (byte " + std::to_string(i) + ")";
      return r;
    }
    // Has to precede the ASCII branch, which would otherwise let the NUL through.
    if (cp == 0) {
      r.error = "the text holds a NUL character, which would end it early";
      return r;
    }
    // ASCII is copied as it is; only the rest needs iconv.
    if (cp < 0x80) {
      r.text.push_back(char(cp));
    } else if (!conv->One(s.substr(i, n), &r.text)) {
      r.error = Describe(s.substr(i, n), cp) + " does not exist in code page " +
                std::to_string(code_page);
      return r;
    }
    i += n;
  }
  return r;
}

// With code page 932, the bytes 83 41 fail as 83 alone, then convert together to U+30A2, and i
// moves on by two.
std::string FromCodePage(std::string_view text, uint32_t code_page) {
  std::string out;
  std::lock_guard<std::mutex> lock(g_mutex);
  Converter* conv = ListedCodePage(code_page) ? Get(code_page, true) : nullptr;
  for (size_t i = 0; i < text.size();) {
    uint8_t b = uint8_t(text[i]);
    // Below 0x80 every code page the builder writes is ASCII; above, a letter takes one
    // byte or, in the double-byte code pages, two.
    if (b < 0x80 || !conv) {
      AppendLatin1(b, &out);
      ++i;
    } else if (conv->One(text.substr(i, 1), &out)) {
      // A lead byte at the very end of the text has no partner and falls through to Latin-1.
      ++i;
    } else if (i + 1 < text.size() && conv->One(text.substr(i, 2), &out)) {
      i += 2;
    } else {
      // Moves on by one byte only, so the following byte is still tried as a character of its own.
      AppendLatin1(b, &out);
      ++i;
    }
  }
  return out;
}

namespace {

// The control character that begins at utf8[i], or -1; `length` receives its bytes.
int ControlAt(std::string_view utf8, size_t i, size_t* length) {
  const auto c = static_cast<unsigned char>(utf8[i]);
  *length = 1;
  if (c < 0x20 || c == 0x7F) return c;
  // C1 characters arrive as U+0080 to U+009F: 0xC2, then 0x80 to 0x9F.
  const auto next = i + 1 < utf8.size() ? static_cast<unsigned char>(utf8[i + 1]) : 0;
  if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
    *length = 2;
    return next;
  }
  return -1;
}

}  // namespace

bool HasControlCharacter(std::string_view utf8) {
  size_t length;
  for (size_t i = 0; i < utf8.size(); ++i)
    if (ControlAt(utf8, i, &length) >= 0) return true;
  return false;
}

std::string EscapeControls(std::string_view utf8) {
  std::string s;
  for (size_t i = 0, length; i < utf8.size(); i += length) {
    int code = ControlAt(utf8, i, &length);
    if (code < 0) {
      s += utf8[i];
    } else if (code == '\n') {
      s += "\\n";
    } else if (code == '\r') {
      s += "\\r";
    } else if (code == '\t') {
      s += "\\t";
    } else {
      char b[8];
      std::snprintf(b, sizeof b, "\\x%02X", unsigned(code));
      s += b;
    }
  }
  return s;
}

}  // namespace sw
