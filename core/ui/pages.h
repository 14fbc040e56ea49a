#pragma once
// The wizard's pages: their order, the dialog template each is made from, the string
// list that gives it its title and lines, and the name a project file calls it by.
// The setup program's page loop, the builder and the tests all read this one table; a
// new page is one row here and one dialog procedure in the setup program.
#include <stdint.h>

#include "core/archive/dialogs.h"
#include "core/archive/texts.h"

// X(Name, template slot, text list, project key), in wizard order. The setup program's
// procedure for page Name is Name##PageProc.
#define SW_PAGES(X)                                                   \
  X(Welcome, TemplateWelcome, ListWelcome, "welcome")                 \
  X(Information, TemplateInformation, ListInformation, "information") \
  X(Language, TemplateLanguage, ListLanguage, "language")             \
  X(Folder, TemplateFolder, ListFolder, "folder")                     \
  X(Ready, TemplateWelcome, ListReady, "ready")                       \
  X(Progress, TemplateProgress, ListProgress, "progress")             \
  X(Finish, TemplateFinish, ListFinish, "finish")                     \
  X(Closing, TemplateClosing, ListWelcome, "closing")

// Page table positions.
enum : int {
#define SW_PAGE_ENUM(name, slot, list, key) Page##name,
  SW_PAGES(SW_PAGE_ENUM)
#undef SW_PAGE_ENUM
      PageCount
};

// Columns of the table, indexed by position.
extern const uint8_t PageTemplateSlots[PageCount];
extern const uint8_t PageTextLists[PageCount];
