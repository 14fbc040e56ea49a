/* Added to the linker's own script for the setup program and the uninstaller: the import
   lookup tables (.idata$4, the second copy of each import list) go to a section of their
   own in front of the import section, which scripts/drop-import-lookup.py then turns
   into an empty one. The loader reads the names from the address tables instead. */
SECTIONS
{
  .ilt BLOCK(__section_alignment__) :
  {
    KEEP (SORT(*)(.idata$4))
  }
}
INSERT BEFORE .idata;
