#pragma once
// The dialog table's slots and the control ids its templates carry: the contract between
// the templates (the builder's defaults or a publisher's own) and the setup program's
// frame and pages.
#include <stdint.h>

#include "core/archive/records.h"

// X(Name, slot, project key): every slot the setup program asks for. The key names the
// template under [templates] in a project file.
#define SW_TEMPLATE_SLOTS(X)                \
  X(Frame, 0, "frame")                      \
  X(FrameBackground, 1, "frame_background") \
  X(Folder, 2, "folder")                    \
  X(Information, 3, "information")          \
  X(Progress, 4, "progress")                \
  X(Welcome, 5, "welcome") /* and ready */  \
  X(Finish, 6, "finish")                    \
  X(Browser, 7, "browser")                  \
  X(Language, 8, "language")                \
  X(Closing, 10, "closing")

enum TemplateSlot : uint8_t {
#define SW_TEMPLATE_ENUM(name, slot, key) Template##name = slot,
  SW_TEMPLATE_SLOTS(SW_TEMPLATE_ENUM)
#undef SW_TEMPLATE_ENUM
      TemplateSlotCount = 11,  // offsets 0 to 10 in the table; slot 9 is not used
};

// Control ids. The frame's Next and Cancel are the dialog manager's IDOK and IDCANCEL.
enum : int {
  // Frame.
  IdNext = 1,
  IdCancel = 2,
  IdPlaceholder = 1006,  // where the pages go: a hidden control of the page's size
  IdBack = 1007,
  IdPicture = 1011,  // the picture box inside the panel
  IdPanel = 1012,    // the sunken panel on the left

  // Every page: the controls that take texts 1 to 4 of the page's list.
  IdLine1 = 1000,
  IdLine2 = 1001,
  IdLine3 = 1002,
  IdLine4 = 1003,

  // Folder page.
  IdFolderEdit = 1004,
  IdBrowse = 1005,
  IdNeeded = 1016,
  IdNeededLabel = 1017,
  IdFreeLabel = 1018,
  IdFree = 1019,

  // Progress page.
  IdFileName = 1008,
  IdBar = 1009,  // marks the rectangle the progress bar is drawn in
  IdPercent = 1010,

  // Finish page.
  IdReadme = 1014,
  IdRunProgram = 1015,

  // Language page: one radio button per language.
  IdFirstLanguage = 1021,
  IdLastLanguage = 1026,

  // Closing page.
  IdClosingCaption = 1005,  // hidden; its text becomes the window's caption
  IdWebLink = 1006,

  // Folder browser: the fields the setup program fills in, and the old-style file
  // dialog's own controls, which the dialog needs even where they stay hidden.
  IdBrowserFolder = 101,
  IdBrowserFoldersLabel = 1009,
  IdBrowserDrivesLabel = 1091,
  IdBrowserOk = 1,
  IdBrowserCancel = 2,
  IdFileDialogStc1 = 0x440,
  IdFileDialogStc2 = 0x441,
  IdFileDialogStc3 = 0x442,
  IdFileDialogStc4 = 0x443,
  IdFileDialogLst1 = 0x460,
  IdFileDialogLst2 = 0x461,
  IdFileDialogCmb1 = 0x470,
  IdFileDialogCmb2 = 0x471,
  IdFileDialogEdt1 = 0x480,
};

static_assert(IdLastLanguage - IdFirstLanguage + 1 == MaxLanguages,
              "one radio button per language");
