#pragma once
// Shell links: Start-menu group shortcuts (with their uninstall-log records) and desktop
// shortcuts, written through the shell's link object.
#include <windows.h>

struct FileEntry;

// One .lnk file at `link` pointing to `target`; arguments may be null or empty, icon 0
// leaves the icon to the shell. Returns the result of the attempt.
HRESULT MakeShortcut(const char* target, const char* link, const char* arguments, int icon);

// One Start-menu shortcut in `group` ("#Start Menu#", "#Startup#", "" for Programs, or a
// sub-folder of Programs, created when missing). With a log file (not null and not
// INVALID_HANDLE_VALUE) the shortcut's record is appended to it. Side effect: the
// shortcut's folder becomes the current directory.
void MakeGroupShortcut(const char* target, const char* group, const char* name,
                       const char* arguments, int icon, HANDLE log);

// Every Start-menu shortcut of the current file list; with a log file the shortcuts
// chunk is written at the file's current position (only when some entry names one).
void MakeGroupShortcuts(HANDLE log);

// The path of the entry's desktop shortcut into `link` (PathSize bytes): the desktop
// folder, the entry's desktop shortcut name, ".lnk"; false when the entry names none, the
// desktop folder cannot be found or the path does not fit. The step that makes the
// shortcut and the uninstall log that records it both take the path from here.
bool DesktopShortcutPath(const FileEntry* entry, char* link);

// The desktop shortcut of an entry whose destination is `target` (none when the entry
// names none or the desktop folder cannot be found).
void MakeDesktopShortcut(const FileEntry* entry, const char* target);
