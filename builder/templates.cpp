/*
 * Builds, checks and measures binary dialog templates. DefaultTemplate picks a page function by
 * index; the function fills a Builder, whose Take passes its Dialog to SerializeDialog for the
 * byte form. In the other direction ParseDialogTemplate walks given bytes with Reader, and
 * CheckTemplate and ControlPixels work from the TemplateInfo it returns. BuildDialogTable joins
 * finished templates behind a table of offsets. Apart from the name list of TemplateNames, nothing
 * is kept between calls.
 */
#include "builder/templates.h"

#include <algorithm>
#include <set>

namespace sw {
namespace {

// Window, dialog and control styles (the platform's values).
enum : uint32_t {
  WsPopup = 0x80000000,
  WsChild = 0x40000000,
  WsVisible = 0x10000000,
  WsDisabled = 0x08000000,
  WsCaption = 0x00C00000,
  WsBorder = 0x00800000,
  WsVScroll = 0x00200000,
  WsSysMenu = 0x00080000,
  WsGroup = 0x00020000,
  WsMinimizeBox = 0x00020000,
  WsTabStop = 0x00010000,
  // The low 16 bits are read by the window's class, so one value has several names: 0x80 is
  // DsModalFrame on a dialog, SsNoPrefix on a static and EsAutoHScroll on an edit. A style has to
  // fit the class it is passed with, as the compiler accepts any mix.
  DsModalFrame = 0x80,
  DsSetFont = 0x40,
  Ds3dLook = 0x4,
  DsControl = 0x400,
  BsDefPushButton = 1,
  BsAutoCheckBox = 3,
  BsAutoRadioButton = 9,
  SsNoPrefix = 0x80,
  SsEtchedHorz = 0x10,
  EsAutoHScroll = 0x80,
  EsMultiline = 0x4,
  EsReadOnly = 0x800,
  EsAutoVScroll = 0x40,
  LbsNotify = 1,
  LbsSort = 2,
  LbsHasStrings = 0x40,
  LbsNoIntegralHeight = 0x100,
  LbsDisableNoScroll = 0x1000,
  CbsDropDownList = 3,
  CbsOwnerDrawFixed = 0x10,
  CbsSort = 0x100,
  CbsHasStrings = 0x200,
  WsExClientEdge = 0x200,
};
enum : uint16_t { Button = 0x80, Edit = 0x81, Static = 0x82, ListBox = 0x83, ComboBox = 0x85 };

// Page size in dialog units; the frame's placeholder has exactly this size.
constexpr int16_t kPageW = 238, kPageH = 172;

void PutString(ByteWriter& w, const std::u16string& s) {
  for (char16_t c : s) w.U16(uint16_t(c));
  w.U16(0);
}

// Collects the controls of one dialog in call order, which is also the order in which Tab visits
// them. Add and its two shorthands return the builder itself, so calls chain; a control whose
// style lacks WsVisible starts hidden.
class Builder {
 public:
  Builder(uint32_t style, int16_t cx, int16_t cy, std::u16string title = u"") {
    // DsSetFont is forced on because SerializeDialog writes the size and font name only with that
    // bit, and ControlPixels measures only templates that ask for this font.
    d_.style = style | DsSetFont | Ds3dLook;
    d_.cx = cx;
    d_.cy = cy;
    d_.title = std::move(title);
    d_.font = u"MS Sans Serif";
    d_.point_size = 8;
  }
  Builder& Add(uint16_t atom, uint16_t id, uint32_t style, int16_t x, int16_t y, int16_t cx,
               int16_t cy, std::u16string text = u"", uint32_t ex = 0) {
    DialogItem it;
    it.class_atom = atom;
    it.id = id;
    it.style = style | WsChild;
    it.ex_style = ex;
    it.x = x, it.y = y, it.cx = cx, it.cy = cy;
    it.text = std::move(text);
    d_.items.push_back(std::move(it));
    return *this;
  }
  // A text line the page fills in (visible, no mnemonic processing).
  Builder& Text(uint16_t id, int16_t x, int16_t y, int16_t cx, int16_t cy) {
    return Add(Static, id, WsVisible | SsNoPrefix, x, y, cx, cy);
  }
  // A control that only marks a rectangle; hidden so that it never paints over what the
  // program draws there.
  Builder& Marker(uint16_t id, int16_t x, int16_t y, int16_t cx, int16_t cy) {
    return Add(Static, id, 0, x, y, cx, cy);
  }
  Bytes Take() { return SerializeDialog(d_); }

 private:
  Dialog d_;
};

constexpr uint32_t kPageStyle = WsChild | WsVisible | DsControl;
// A page item that is not given a text of its own is given an id of -1 (0xFFFF).
constexpr uint16_t kNoId = 0xFFFF;

// The places depend on each other: the placeholder ends at 110 + 238 = 348 and Cancel at 298 + 50
// = 348, both 7 units short of the width 355. A change of kPageW or kPageH means moving the line
// and the buttons too.
Bytes Frame(bool background, const TemplateContext& ctx) {
  uint32_t style = WsChild | WsVisible | DsControl;
  if (background)
    style = WsChild | WsVisible | WsCaption | WsSysMenu | WsMinimizeBox | DsModalFrame;
  Builder b(style, 355, 212, Utf8ToUtf16(ctx.caption));
  b.Marker(IdPanel, 7, 7, 96, kPageH)
      .Marker(IdPicture, 10, 10, 90, kPageH - 6)
      .Marker(IdPlaceholder, 110, 7, kPageW, kPageH)
      .Add(Static, kNoId, WsVisible | SsEtchedHorz, 7, 185, 341, 1)
      // Back stands a dialog unit clear of Next: abutting, the two could share a pixel
      // where the dialog manager rounds their places up at a higher density.
      .Add(Button, IdBack, WsVisible | WsTabStop | WsGroup, 185, 192, 50, 14)
      .Add(Button, IdNext, WsVisible | WsTabStop | BsDefPushButton, 236, 192, 50, 14)
      .Add(Button, IdCancel, WsVisible | WsTabStop, 298, 192, 50, 14);
  return b.Take();
}

Bytes Welcome() {
  // Shared by the welcome and the ready page.
  Builder b(kPageStyle, kPageW, kPageH);
  b.Text(IdLine1, 0, 0, kPageW, 20)
      .Text(IdLine2, 0, 28, kPageW, 32)
      .Text(IdLine3, 0, 66, kPageW, 40)
      .Text(IdLine4, 0, 148, kPageW, 24);
  return b.Take();
}

Bytes Information() {
  Builder b(kPageStyle, kPageW, kPageH);
  b.Text(IdLine1, 0, 0, kPageW, 16)
      .Add(Edit, IdLine2,
           WsVisible | WsBorder | WsVScroll | WsTabStop | EsMultiline | EsReadOnly | EsAutoVScroll,
           0, 18, kPageW, 112, u"", WsExClientEdge)
      .Text(IdLine3, 0, 134, kPageW, 18)
      .Text(IdLine4, 0, 154, kPageW, 18);
  return b.Take();
}

Bytes Folder() {
  Builder b(kPageStyle, kPageW, kPageH);
  b.Text(IdLine1, 0, 0, kPageW, 18)
      .Add(Edit, IdFolderEdit, WsVisible | WsBorder | WsTabStop | EsAutoHScroll, 0, 22, 182, 13,
           u"", WsExClientEdge)
      .Add(Button, IdBrowse, WsVisible | WsTabStop, 188, 21, 50, 14, u"...")
      .Text(IdLine2, 0, 44, kPageW, 24)
      .Text(IdLine3, 0, 72, kPageW, 24)
      .Text(IdLine4, 0, 100, kPageW, 20)
      .Text(IdNeededLabel, 0, 140, 100, 10)
      .Text(IdNeeded, 104, 140, 80, 10)
      .Text(IdFreeLabel, 0, 154, 100, 10)
      .Text(IdFree, 104, 154, 80, 10);
  return b.Take();
}

Bytes Progress() {
  Builder b(kPageStyle, kPageW, kPageH);
  // The bar is a Marker: it stays hidden and gives only the rectangle to draw in. It ends at 204,
  // 6 units before the percentage.
  b.Text(IdLine1, 0, 0, kPageW, 24)
      .Text(IdLine2, 0, 36, kPageW, 10)
      .Text(IdFileName, 0, 48, kPageW, 10)
      .Marker(IdBar, 0, 62, 204, 12)
      .Text(IdPercent, 210, 64, 28, 10)
      .Text(IdLine3, 0, 84, kPageW, 24)
      .Text(IdLine4, 0, 148, kPageW, 24);
  return b.Take();
}

Bytes Finish() {
  Builder b(kPageStyle, kPageW, kPageH);
  b.Text(IdLine1, 0, 0, kPageW, 28)
      .Text(IdLine2, 0, 32, kPageW, 24)
      .Text(IdLine3, 0, 60, kPageW, 24)
      .Add(Button, IdReadme, WsTabStop, 0, 92, 110, 14)
      .Add(Button, IdRunProgram, WsTabStop | BsAutoCheckBox, 0, 114, kPageW, 12)
      .Text(IdLine4, 0, 140, kPageW, 30);
  return b.Take();
}

Bytes Browser() {
  // The old-style Save As dialog needs its own controls even where a folder chooser does
  // not show them: the file name field, the file list and the type list stay hidden.
  Builder b(WsPopup | WsCaption | WsSysMenu | DsModalFrame, 222, 150);
  // A combo box's height includes its opened list, so 80 is mostly room for the list. The hidden
  // controls need no real place and share one spot at 7, 7.
  b.Add(Edit, IdBrowserFolder, WsVisible | WsBorder | WsTabStop | EsAutoHScroll, 7, 7, 208, 13, u"",
        WsExClientEdge)
      .Add(Static, IdBrowserFoldersLabel, WsVisible, 7, 26, 120, 9)
      .Add(ListBox, IdFileDialogLst2,
           WsVisible | WsBorder | WsVScroll | WsTabStop | LbsNotify | LbsHasStrings |
               LbsNoIntegralHeight | LbsDisableNoScroll,
           7, 37, 120, 106)
      .Add(Static, IdBrowserDrivesLabel, WsVisible, 134, 26, 81, 9)
      .Add(ComboBox, IdFileDialogCmb2,
           WsVisible | WsBorder | WsVScroll | WsTabStop | CbsDropDownList | CbsOwnerDrawFixed |
               CbsSort | CbsHasStrings,
           134, 37, 81, 80)
      .Add(Button, IdBrowserOk, WsVisible | WsTabStop | BsDefPushButton, 134, 111, 81, 14)
      .Add(Button, IdBrowserCancel, WsVisible | WsTabStop, 134, 129, 81, 14)
      .Add(Static, IdFileDialogStc1, SsNoPrefix, 7, 7, 1, 1)
      .Add(Static, IdFileDialogStc2, 0, 7, 7, 1, 1)
      .Add(Static, IdFileDialogStc3, 0, 7, 7, 1, 1)
      .Add(Static, IdFileDialogStc4, 0, 7, 7, 1, 1)
      .Add(Edit, IdFileDialogEdt1, EsAutoHScroll, 7, 7, 1, 1)
      .Add(ListBox, IdFileDialogLst1, LbsSort | LbsNotify | LbsHasStrings, 7, 7, 1, 1)
      .Add(ComboBox, IdFileDialogCmb1, CbsDropDownList, 7, 7, 1, 40);
  return b.Take();
}

Bytes Language(const TemplateContext& ctx) {
  Builder b(kPageStyle, kPageW, kPageH);
  b.Text(IdLine1, 0, 0, kPageW, 20).Text(IdLine2, 0, 24, kPageW, 24);
  // Rows step by 13 units from 54, so the sixth starts at 54 + 13 * 5 = 119 and ends at 130,
  // before IdLine3 at 136; a seventh would run into it. Only the first button has WsGroup and
  // WsTabStop, which makes the buttons one radio group with a single Tab stop at the start.
  for (int i = 0; i < int(MaxLanguages); ++i) {
    std::u16string name;
    if (size_t(i) < ctx.language_names.size()) name = Utf8ToUtf16(ctx.language_names[i]);
    // All six are in the template, hidden and disabled; the page shows as many as the
    // setup has languages.
    b.Add(Button, uint16_t(IdFirstLanguage + i),
          WsDisabled | BsAutoRadioButton | (i == 0 ? WsGroup | WsTabStop : 0), 16,
          int16_t(54 + 13 * i), 200, 11, name);
  }
  b.Text(IdLine3, 0, 136, kPageW, 16).Text(IdLine4, 0, 156, kPageW, 16);
  return b.Take();
}

Bytes Closing(const TemplateContext& ctx) {
  Builder b(kPageStyle, kPageW, kPageH);
  std::u16string caption = Utf8ToUtf16(ctx.caption);
  if (caption.size() > 99) caption.resize(99);
  b.Add(Static, IdClosingCaption, SsNoPrefix, 0, 0, 1, 1, caption)
      .Add(Static, kNoId, WsVisible | SsNoPrefix, 0, 0, kPageW, 20, Utf8ToUtf16(ctx.product_name));
  // Without an address the control is left out, so a lookup of IdWebLink may find nothing.
  if (!ctx.web_address.empty())
    b.Add(Button, IdWebLink, WsVisible | WsTabStop, 0, 60, kPageW, 14,
          Utf8ToUtf16(ctx.web_address));
  return b.Take();
}

// A cursor over the bytes whose failure flag sticks: once ok is false, later reads give 0 without
// touching the bytes. A caller can therefore read a run of fields and test ok once at the end.
struct Reader {
  std::span<const uint8_t> b;
  size_t p = 0;
  bool ok = true;
  bool Need(size_t n) {
    // Testing p against the size first keeps b.size() - p from wrapping around to a huge number.
    if (!ok || p > b.size() || b.size() - p < n) ok = false;
    return ok;
  }
  uint16_t U16() {
    if (!Need(2)) return 0;
    uint16_t v = ReadU16(b, p);
    p += 2;
    return v;
  }
  uint32_t U32() {
    if (!Need(4)) return 0;
    uint32_t v = ReadU32(b, p);
    p += 4;
    return v;
  }
  void Skip(size_t n) {
    if (Need(n)) p += n;
  }
  void String() {
    while (ok && U16() != 0) {
    }
  }
  std::u16string TakeString() {
    std::u16string out;
    for (uint16_t c; ok && (c = U16()) != 0;) out.push_back(char16_t(c));
    return out;
  }
  ItemBox Box() {
    ItemBox box;
    box.x = int16_t(U16()), box.y = int16_t(U16()), box.cx = int16_t(U16()),
    box.cy = int16_t(U16());
    return box;
  }
  void StringOrOrdinal() {
    if (!Need(2)) return;
    // The word is only peeked at. 0xFFFF means that a number follows, so 4 bytes go in all;
    // otherwise it is the first character of a string, or the zero of an empty one, and String
    // reads it again.
    uint16_t first = ReadU16(b, p);
    if (first == 0xFFFF)
      Skip(4);
    else
      String();
  }
  void Align4() {
    // Rounds up to a multiple of 4 counted from the template's first byte: 30 becomes 32, and 32
    // stays. Padding that would pass the end counts as a failure.
    size_t a = (p + 3) & ~size_t(3);
    if (a > b.size())
      ok = false;
    else
      p = a;
  }
};

}  // namespace

// The lead byte alone gives the length of a sequence, so the input has to be well-formed UTF-8. A
// sequence cut off by the end of the string is dropped.
std::u16string Utf8ToUtf16(const std::string& s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    uint8_t c = uint8_t(s[i]);
    uint32_t cp;
    size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
    if (i + n > s.size()) break;
    cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
    for (size_t k = 1; k < n; ++k) cp = cp << 6 | (uint8_t(s[i + k]) & 0x3F);
    // Beyond 16 bits a character becomes a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose
    // upper bits 0x3D give 0xD83D and lower ten bits 0x200 give 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(char16_t(0xD800 + (cp >> 10)));
      out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(char16_t(cp));
    }
    i += n;
  }
  return out;
}

const std::vector<TemplateName>& TemplateNames() {
  static const std::vector<TemplateName> names = {
#define SW_TEMPLATE_NAME(name, slot, key) {key, Template##name},
      SW_TEMPLATE_SLOTS(SW_TEMPLATE_NAME)
#undef SW_TEMPLATE_NAME
  };
  return names;
}

std::vector<int> UsedTemplateIndices() {
  std::vector<int> v;
  for (const auto& n : TemplateNames()) v.push_back(n.index);
  std::sort(v.begin(), v.end());
  return v;
}

Bytes SerializeDialog(const Dialog& d) {
  ByteWriter w;
  w.U32(d.style);
  w.U32(d.ex_style);
  w.U16(uint16_t(d.items.size()));
  w.U16(uint16_t(d.x));
  w.U16(uint16_t(d.y));
  w.U16(uint16_t(d.cx));
  w.U16(uint16_t(d.cy));
  w.U16(0);  // no menu
  w.U16(0);  // the standard dialog class
  PutString(w, d.title);
  if (d.style & DsSetFont) {
    w.U16(d.point_size);
    PutString(w, d.font);
  }
  for (const DialogItem& it : d.items) {
    // Strings make the length of the header and of each item vary, so the padding is worked out
    // anew before each item; a reader skips it in the same way.
    w.Align(4);
    w.U32(it.style);
    w.U32(it.ex_style);
    w.U16(uint16_t(it.x));
    w.U16(uint16_t(it.y));
    w.U16(uint16_t(it.cx));
    w.U16(uint16_t(it.cy));
    w.U16(it.id);
    if (it.class_atom) {
      w.U16(0xFFFF);
      w.U16(it.class_atom);
    } else {
      PutString(w, it.class_name);
    }
    PutString(w, it.text);
    w.U16(0);  // no creation data
  }
  return w.Take();
}

// Both forms are walked from start to end, since strings of varying length allow no jump to a
// given item. A count that promises more items than the bytes hold fails the whole template; bytes
// after the last item are no error and are not counted in info.size. error may be null.
std::optional<TemplateInfo> ParseDialogTemplate(std::span<const uint8_t> t, std::string* error) {
  Reader r{t};
  TemplateInfo info;
  size_t count = 0;
  // The extended form starts with the words 1 and 0xFFFF, where the plain form has its style.
  if (t.size() >= 4 && ReadU16(t, 0) == 1 && ReadU16(t, 2) == 0xFFFF) {
    info.extended = true;
    r.Skip(4);
    r.U32();  // help id
    r.U32();  // extended style
    info.style = r.U32();
    count = r.U16();
    r.Skip(8);
    r.StringOrOrdinal();  // menu
    r.StringOrOrdinal();  // class
    r.String();           // title
    if (info.style & DsSetFont) {
      info.point_size = r.U16();
      r.Skip(4);  // weight, italic, character set
      info.font = r.TakeString();
    }
    for (size_t i = 0; i < count && r.ok; ++i) {
      r.Align4();
      r.U32();  // help id
      r.U32();  // extended style
      r.U32();  // style
      ItemBox box = r.Box();
      uint32_t id = r.U32();
      r.StringOrOrdinal();  // class
      r.StringOrOrdinal();  // text
      uint16_t extra = r.U16();
      r.Skip(extra);
      // Extended ids have 32 bits, of which the lower 16 are kept. Id and box are added together,
      // and only for an item read in full, so one index fits both lists.
      if (r.ok) info.ids.push_back(uint16_t(id)), info.boxes.push_back(box);
    }
  } else {
    info.style = r.U32();
    r.U32();
    count = r.U16();
    r.Skip(8);
    r.StringOrOrdinal();
    r.StringOrOrdinal();
    r.String();
    if (info.style & DsSetFont) {
      info.point_size = r.U16();
      info.font = r.TakeString();
    }
    for (size_t i = 0; i < count && r.ok; ++i) {
      r.Align4();
      r.Skip(8);  // style, extended style
      ItemBox box = r.Box();
      uint16_t id = r.U16();
      r.StringOrOrdinal();
      r.StringOrOrdinal();
      uint16_t extra = r.U16();
      // In the plain form the size word counts itself: 6 means 4 more bytes. The max keeps a size
      // of 1 from wrapping around below zero.
      if (extra) r.Skip(std::max<size_t>(extra, 2) - 2);
      if (r.ok) info.ids.push_back(id), info.boxes.push_back(box);
    }
  }
  if (!r.ok) {
    if (error) *error = "the dialog template ends early (damaged or not a dialog template)";
    return std::nullopt;
  }
  info.size = r.p;
  return info;
}

std::optional<PixelSize> ControlPixels(std::span<const uint8_t> t, uint16_t id) {
  auto info = ParseDialogTemplate(t, nullptr);
  if (!info || !(info->style & DsSetFont) || info->point_size != 8) return std::nullopt;
  std::u16string font = info->font;
  for (char16_t& c : font)
    if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
  if (font != u"MS SANS SERIF") return std::nullopt;
  for (size_t i = 0; i < info->ids.size(); ++i) {
    if (info->ids[i] != id) continue;
    const ItemBox& b = info->boxes[i];
    // The font's dialog base units are 6 x 13 pixels; MapDialogRect maps each edge with
    // MulDiv, rounding to the nearest pixel.
    auto map = [](int v, int base, int div) {
      // Integer division cuts toward zero, so negative values are rounded on their absolute value:
      // -1 at 6 / 4 is -1.5 and gives -2, where the first formula would give -1.
      long n = long(v) * base;
      return int(n >= 0 ? (n + div / 2) / div : -((-n + div / 2) / div));
    };
    // The size is the difference of two mapped edges, not the mapped size. The default progress
    // bar, 12 units high at 62, runs from pixel 101 to 120 and is 19 high, while 12 units mapped
    // alone would give 20.
    return PixelSize{map(b.x + b.cx, 6, 4) - map(b.x, 6, 4),
                     map(b.y + b.cy, 13, 8) - map(b.y, 13, 8)};
  }
  return std::nullopt;
}

std::optional<Bytes> DialogFromResFile(std::span<const uint8_t> res, std::string* error) {
  // A compiled resource file: entries of header (data size, header size, type, name,
  // ...) and data, each aligned to 4 bytes.
  size_t p = 0;
  while (p + 8 <= res.size()) {
    uint32_t data_size = ReadU32(res, p);
    uint32_t header_size = ReadU32(res, p + 4);
    // The order of the tests keeps the subtractions from wrapping: the header must fit before the
    // data is measured against what is left. The minimum of 16 also makes p advance each time
    // round. A bad entry ends the search, because its sizes are the only way to the next one.
    if (header_size < 16 || header_size > res.size() - p ||
        data_size > res.size() - p - header_size) {
      break;
    }
    size_t q = p + 8;
    bool is_dialog = false;
    if (q + 4 <= p + header_size && ReadU16(res, q) == 0xFFFF) is_dialog = ReadU16(res, q + 2) == 5;
    if (is_dialog && data_size > 0) {
      auto first = res.begin() + long(p + header_size);
      return Bytes(first, first + long(data_size));
    }
    // The data size does not include the padding: a 32-byte header with 50 bytes of data ends at
    // 82, and the next entry starts at 84.
    p += header_size + data_size;
    p = (p + 3) & ~size_t(3);
  }
  if (error) *error = "the resource file holds no dialog resource";
  return std::nullopt;
}

// An index that is not listed asks for no ids, so CheckTemplate then tests only size and form.
std::vector<uint16_t> RequiredControlIds(int index) {
  switch (index) {
    case TemplateFrame:
    case TemplateFrameBackground:
      return {IdNext, IdCancel, IdBack, IdPlaceholder};
    case TemplateFolder:
      return {IdFolderEdit};
    case TemplateProgress:
      return {IdBar};
    case TemplateFinish:
      return {IdLine1, IdLine3};
    case TemplateBrowser:
      return {IdBrowserFolder,  IdBrowserOk,      IdBrowserCancel,  IdFileDialogStc1,
              IdFileDialogStc2, IdFileDialogStc3, IdFileDialogStc4, IdFileDialogEdt1,
              IdFileDialogLst1, IdFileDialogLst2, IdFileDialogCmb1, IdFileDialogCmb2};
    case TemplateLanguage: {
      std::vector<uint16_t> ids;
      for (int id = IdFirstLanguage; id <= IdLastLanguage; ++id) ids.push_back(uint16_t(id));
      return ids;
    }
    default:
      return {};
  }
}

// Returns an empty string for a template that passes, otherwise the message. The size is tested
// before any parsing, and absent ids are gathered so that one message names them together.
std::string CheckTemplate(int index, std::span<const uint8_t> t) {
  if (t.size() > kTemplateMaxSize)
    return "the dialog template is " + std::to_string(t.size()) +
           " bytes long; the setup program takes at most " + std::to_string(kTemplateMaxSize);
  std::string err;
  auto info = ParseDialogTemplate(t, &err);
  if (!info) return err;
  std::set<uint16_t> have(info->ids.begin(), info->ids.end());
  std::string missing;
  for (uint16_t id : RequiredControlIds(index)) {
    if (!have.count(id)) missing += (missing.empty() ? "" : ", ") + std::to_string(id);
  }
  if (!missing.empty()) return "the dialog template lacks the control ids " + missing;
  return "";
}

Bytes DefaultTemplate(int index, const TemplateContext& ctx) {
  switch (index) {
    case TemplateFrame:
      return Frame(false, ctx);
    case TemplateFrameBackground:
      return Frame(true, ctx);
    case TemplateFolder:
      return Folder();
    case TemplateInformation:
      return Information();
    case TemplateProgress:
      return Progress();
    case TemplateWelcome:
      return Welcome();
    case TemplateFinish:
      return Finish();
    case TemplateBrowser:
      return Browser();
    case TemplateLanguage:
      return Language(ctx);
    case TemplateClosing:
      return Closing(ctx);
    default:
      return {};
  }
}

Bytes BuildDialogTable(const std::vector<Bytes>& templates) {
  ByteWriter w;
  // The offsets are not known yet, so zeros hold their room until they are patched in below. As
  // the table lies at the start, no template can have offset 0, which leaves 0 free to mark an
  // empty slot.
  w.Zeros(4 * kTemplateSlots);
  std::vector<uint32_t> offsets(kTemplateSlots, 0);
  for (int i = 0; i < kTemplateSlots; ++i) {
    if (size_t(i) >= templates.size() || templates[i].empty()) continue;
    // Item padding counts from a template's first byte, so the template itself must start on a
    // multiple of 4 for its items to be aligned in the payload.
    w.Align(4);
    offsets[i] = uint32_t(w.Size());
    w.Raw(templates[i]);
  }
  // If slot 0 is empty as well, the empty slots keep offset 0.
  for (int i = 0; i < kTemplateSlots; ++i)
    w.PatchU32(4 * size_t(i), offsets[i] ? offsets[i] : offsets[0]);
  return w.Take();
}

}  // namespace sw
