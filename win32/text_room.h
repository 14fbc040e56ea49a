#pragma once
// The room a control gives its text, and the room its text takes: how a person sees
// whether a caption or a paragraph fits. Shared by the preview's walker and the template
// viewer of the tests, so that both judge a text the same way.
#include <windows.h>

// What a control does with its text, as far as fitting goes.
enum TextLayout {
  TextNotMeasured,  // no text of its own to judge (an edit field, a list, a picture)
  TextOneLine,      // one line: cut at the right when too wide
  TextWrapped,      // broken into lines at the control's width: cut at the bottom
};

struct TextRoom {
  TextLayout layout;
  int width, height;  // pixels the text may use
  UINT drawFlags;     // DrawText flags that lay the text out as the control does
};

// The room control `c` gives its text: a push button keeps a margin at each side for its
// edges and focus rectangle, a check box or radio button the room of its box; a static
// text wraps unless its style says otherwise, and one that ends in an ellipsis is shortened
// on purpose.
inline TextRoom ControlTextRoom(HWND c) {
  RECT r;
  GetClientRect(c, &r);
  TextRoom room = {TextNotMeasured, r.right - r.left, r.bottom - r.top, DT_EXPANDTABS};
  wchar_t cls[16] = L"";
  GetClassNameW(c, cls, 16);
  LONG style = GetWindowLongW(c, GWL_STYLE);
  if (!lstrcmpiW(cls, L"Static")) {
    if (style & SS_NOPREFIX) room.drawFlags |= DT_NOPREFIX;
    if (style & SS_ELLIPSISMASK) return room;
    LONG type = style & SS_TYPEMASK;
    if (type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT) {
      room.layout = TextWrapped;
      room.drawFlags |= DT_WORDBREAK;
    } else if (type == SS_LEFTNOWORDWRAP || type == SS_SIMPLE) {
      room.layout = TextOneLine;
      room.drawFlags |= DT_SINGLELINE;
    }
    return room;
  }
  if (lstrcmpiW(cls, L"Button")) return room;
  LONG type = style & BS_TYPEMASK;
  if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) {
    room.width -= 2 * (GetSystemMetrics(SM_CXEDGE) + 3);
  } else if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE ||
             type == BS_AUTO3STATE || type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) {
    room.width -= GetSystemMetrics(SM_CXMENUCHECK) + 4;
  } else {
    return room;  // group boxes and owner-drawn buttons
  }
  if (style & BS_MULTILINE) {
    room.layout = TextWrapped;
    room.drawFlags |= DT_WORDBREAK;
  } else {
    room.layout = TextOneLine;
    room.drawFlags |= DT_SINGLELINE;
  }
  return room;
}

// The size `text` takes in `font` when laid out as `room` says (at its width, for a
// wrapped text).
inline SIZE TextExtent(HDC dc, HFONT font, const wchar_t* text, const TextRoom& room) {
  HGDIOBJ old = SelectObject(dc, font);
  RECT need = {0, 0, room.layout == TextWrapped ? room.width : 0, 0};
  DrawTextW(dc, text, -1, &need, room.drawFlags | DT_CALCRECT);
  SelectObject(dc, old);
  SIZE size = {need.right - need.left, need.bottom - need.top};
  return size;
}

// True when the text runs past the room: too wide for its line, too tall for the control,
// or (wrapped) a word longer than a line.
inline bool TextCutOff(const TextRoom& room, SIZE need) {
  if (room.layout == TextNotMeasured) return false;
  if (need.cx > room.width) return true;
  return room.layout == TextWrapped && need.cy > room.height;
}
