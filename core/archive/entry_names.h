#pragma once
// Finding the entry of a file list that has a given target name, for the many lookups of
// the after-install step: a table of the list's entries sorted once by name, then each
// lookup by halving. Names compare as SameText does (the case of A to Z ignored); of
// entries with the same name, the first in list order is the one found.
//
// Portable and lean: the caller provides the table; no allocation.
#include "core/archive/records.h"

// Sorts `table`, which holds the `count` entries of a checked list, by target name, and
// entries of the same name by their place in the list. Time n log n, whatever the names.
void SortByTargetName(FileEntry** table, uint32_t count);
// The first entry, in list order, of a sorted table whose target name is `name`; null
// when there is none.
FileEntry* FindByTargetName(FileEntry* const* table, uint32_t count, const char* name);
