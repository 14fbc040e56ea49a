/*
 * Expands the page table once per column, so both arrays follow the page positions.
 */
#include "core/ui/pages.h"

const uint8_t PageTemplateSlots[PageCount] = {
#define SW_PAGE_SLOT(name, slot, list, key) slot,
    SW_PAGES(SW_PAGE_SLOT)
#undef SW_PAGE_SLOT
};

const uint8_t PageTextLists[PageCount] = {
#define SW_PAGE_LIST(name, slot, list, key) list,
    SW_PAGES(SW_PAGE_LIST)
#undef SW_PAGE_LIST
};
