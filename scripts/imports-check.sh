#!/bin/sh
# After linking a Windows program that runs from download folders, temporary folders
# and removable disks: it may import only DLLs that the system always loads from its
# own folder (its known DLLs). Any other DLL is looked for beside the program first, so
# it must be loaded by its full path when needed (win32/dll_search.h).
set -eu
objdump=$1
exe=$2
known="ADVAPI32.DLL COMDLG32.DLL GDI32.DLL KERNEL32.DLL MSVCRT.DLL OLE32.DLL SHELL32.DLL USER32.DLL"
bad=""
for dll in $("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'a-z' 'A-Z'); do
  case " $known " in
    *" $dll "*) ;;
    *) bad="$bad $dll" ;;
  esac
done
if [ -n "$bad" ]; then
  echo "imports-check: $exe imports$bad, which the system looks for beside the program first;" >&2
  echo "imports-check: load it by its full path in the system folder instead (win32/dll_search.h)" >&2
  exit 1
fi
