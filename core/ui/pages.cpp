#include "core/ui/pages.h"

const uint16_t PageStoredNumbers[PageCount] = {
#define SW_PAGE_STORED(name, stored, slot, list, key, shown) stored,
    SW_PAGES(SW_PAGE_STORED)
#undef SW_PAGE_STORED
};

const uint8_t PageTemplateSlots[PageCount] = {
#define SW_PAGE_SLOT(name, stored, slot, list, key, shown) slot,
    SW_PAGES(SW_PAGE_SLOT)
#undef SW_PAGE_SLOT
};

const uint8_t PageTextLists[PageCount] = {
#define SW_PAGE_LIST(name, stored, slot, list, key, shown) list,
    SW_PAGES(SW_PAGE_LIST)
#undef SW_PAGE_LIST
};

const uint8_t PageShownWhen[PageCount] = {
#define SW_PAGE_SHOWN(name, stored, slot, list, key, shown) shown,
    SW_PAGES(SW_PAGE_SHOWN)
#undef SW_PAGE_SHOWN
};

int PageOfStoredNumber(uint32_t stored) {
  int position = 0;
  while (position < PageCount && PageStoredNumbers[position] != stored) ++position;
  return position;
}
