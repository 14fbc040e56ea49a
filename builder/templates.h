#pragma once
// Dialog templates for the setup program: a writer for the in-memory form that
// CreateDialogIndirectParamA takes, a bounds-checked reader used to check templates a
// project brings, and the default templates of every page.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "builder/bytes.h"
#include "core/archive/dialogs.h"
#include "core/archive/records.h"

namespace sw {

// The dialog table's slots (core/archive/dialogs.h).
constexpr int kTemplateSlots = TemplateSlotCount;
constexpr size_t kTemplateMaxSize = DialogTemplateMax;  // the setup program copies at most this

// Names used in project files ("frame", "folder", ...) and their slots.
struct TemplateName {
  const char* name;
  int index;
};
const std::vector<TemplateName>& TemplateNames();
std::vector<int> UsedTemplateIndices();

struct DialogItem {
  uint32_t style = 0, ex_style = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  uint16_t id = 0;
  uint16_t class_atom = 0;  // 0x80 button ... 0x85 combo box, or 0 with class_name
  std::u16string class_name;
  std::u16string text;
};

struct Dialog {
  uint32_t style = 0, ex_style = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  std::u16string title;
  uint16_t point_size = 8;  // used with DS_SETFONT
  std::u16string font;
  std::vector<DialogItem> items;
};

// The DLGTEMPLATE form, items aligned to 4 bytes from the template's first byte.
Bytes SerializeDialog(const Dialog& d);

// A control's place in dialog units.
struct ItemBox {
  int16_t x = 0, y = 0, cx = 0, cy = 0;
};

// What the reader learns from a template (DLGTEMPLATE or DLGTEMPLATEEX form).
struct TemplateInfo {
  bool extended = false;
  uint32_t style = 0;
  uint16_t point_size = 0;  // with DS_SETFONT: the font's size and name
  std::u16string font;
  std::vector<uint16_t> ids;
  std::vector<ItemBox> boxes;  // the place of each control in `ids`
  size_t size = 0;             // bytes the template occupies
};

// The size in pixels of control `id` of a template in the default templates' font ("MS
// Sans Serif" 8, whose dialog units are 1.5 pixels wide and 1.625 high on a screen of 96
// dots per inch), as the dialog manager rounds it. None when the template lacks the
// control or asks for another font, whose size the builder cannot know.
struct PixelSize {
  int width = 0, height = 0;
};
std::optional<PixelSize> ControlPixels(std::span<const uint8_t> t, uint16_t id);
std::optional<TemplateInfo> ParseDialogTemplate(std::span<const uint8_t> t, std::string* error);

// The first dialog resource of a compiled resource file (.res), as its bare template.
std::optional<Bytes> DialogFromResFile(std::span<const uint8_t> res, std::string* error);

// Control ids a template of this index must hold; the pages and the frame look them up.
std::vector<uint16_t> RequiredControlIds(int index);
// Checks a template for its index: the form, the size limit, the required ids.
std::string CheckTemplate(int index, std::span<const uint8_t> t);

struct TemplateContext {
  std::string product_name;                 // UTF-8
  std::string caption;                      // UTF-8, for the closing page's caption control
  std::vector<std::string> language_names;  // UTF-8, up to six
  std::string web_address;                  // ASCII; empty: no link on the closing page
};
Bytes DefaultTemplate(int index, const TemplateContext& ctx);

// The DialogTable payload: kTemplateSlots u32 offsets, then the templates, each at an
// offset that is a multiple of 4. templates[i] empty: slot i points at template 0.
Bytes BuildDialogTable(const std::vector<Bytes>& templates);

std::u16string Utf8ToUtf16(const std::string& s);

}  // namespace sw
