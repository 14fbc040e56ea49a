#pragma once
// The wizard's pages: their order, the number archives store for each, the dialog
// template each is made from, the string list that gives it its title and lines, the
// name a project file calls it by, and when it is shown. The setup program's page loop,
// the builder and the tests all read this one table; a new page is one row here, its
// texts, and one dialog procedure in the setup program.
#include <stdint.h>

#include "core/archive/dialogs.h"
#include "core/archive/texts.h"

// When the wizard shows a page (outside single-page mode, where the archive names it).
enum PageShown : uint8_t {
  ShownAlways,
  ShownWithText,       // when its first line of text is not empty in the current language
  ShownWithLanguages,  // when the setup has two languages or more
};

// X(Name, stored number, template slot, text list, project key, shown), in wizard order.
// The stored number is what archives keep for the page (SinglePageSelection's start
// page): it never changes, and a new page takes a number no row has had, wherever its
// row stands. The setup program's procedure for page Name is Name##PageProc.
#define SW_PAGES(X)                                                                     \
  X(Welcome, 0, TemplateWelcome, ListWelcome, "welcome", ShownAlways)                   \
  X(Information, 1, TemplateInformation, ListInformation, "information", ShownWithText) \
  X(Language, 2, TemplateLanguage, ListLanguage, "language", ShownWithLanguages)        \
  X(Folder, 3, TemplateFolder, ListFolder, "folder", ShownAlways)                       \
  X(Ready, 4, TemplateWelcome, ListReady, "ready", ShownAlways)                         \
  X(Progress, 5, TemplateProgress, ListProgress, "progress", ShownAlways)               \
  X(Finish, 6, TemplateFinish, ListFinish, "finish", ShownAlways)                       \
  X(Closing, 7, TemplateClosing, ListWelcome, "closing", ShownAlways)

// Page table positions: the wizard's order, which no archive stores.
enum : int {
#define SW_PAGE_ENUM(name, stored, slot, list, key, shown) Page##name,
  SW_PAGES(SW_PAGE_ENUM)
#undef SW_PAGE_ENUM
      PageCount
};

// Columns of the table, indexed by position.
extern const uint16_t PageStoredNumbers[PageCount];
extern const uint8_t PageTemplateSlots[PageCount];
extern const uint8_t PageTextLists[PageCount];
extern const uint8_t PageShownWhen[PageCount];

// The position of the page that archives store as `stored`; PageCount when no row has
// that number.
int PageOfStoredNumber(uint32_t stored);
