#pragma once
// What the uninstaller may remove on the word of its log. The log is only a file: a
// damaged or planted one must never remove what an installation did not put there. So a
// record is honoured only where an installation of this kind writes, and only as the
// kind of record it is:
//
//   - the install folder: files and folders inside it, with no shared-file or font flag;
//   - the Windows and System folders: files counted in the system's shared-file counts,
//     removed only when their count reaches 0 (a file without a count is kept, whoever
//     put it there);
//   - the Fonts folder: the same, for font files directly in it;
//   - shortcut files (".lnk") inside the Start menu (and so Programs and Startup) and
//     directly in a desktop folder.
//
// An install folder that is, or holds, the Windows, System or Fonts folder is no place
// of its own: what lies there falls under those folders' rules.
//
// Above the install folder only the levels the setup created (the Parents chunk) go, each
// while it is empty, and never a drive's or a share's root or a folder that is, or holds,
// one of the machine's own folders (UlogParentLevels).
//
// Registry values and keys (the Entries chunk) only below "Software\" of a hive: never a
// key of the system's own ("Software\Microsoft", "Software\Policies", "Wow6432Node", the
// system's classes), never "System", "SAM" or "SECURITY", and a whole key only at least two
// levels below "Software\". INI entries only in files of the install folder or of the
// Windows folder (never one of the system's own INI files, a share's or a "\\?\" path),
// and an INI file deleted only inside the install folder, or in the Windows folder once
// this removal emptied it. What a record names must also still hold the data the setup
// wrote: anyone can read that data, so it is a second condition, never the only one.
//
// Every path is refused that the system would read as another: a step that is empty, ends
// with "." or a space ("...", "name."), or holds a control character (a tab) or one of
// / : * ? " < > |. Links below the install folder are the uninstaller's to see: it never
// acts through one, and removes a link only as a link (uninstall/remove.cpp).
//
// Portable: the uninstaller fills in the folders of the machine it runs on; the tests and
// the fuzzer give made-up ones. Folders are given without a trailing "\".
#include <stdint.h>

#include "core/uninstall/log_format.h"

enum : uint32_t { UlogShortcutRootCount = 6, UlogKeptFolderCount = 10 };

struct UlogPlaces {
  const char* installFolder;  // the folder "." of the log stands for
  const char* windowsFolder;
  const char* systemFolder;
  const char* fontsFolder;
  // Start menus (the user's and all users'), Programs and Startup folders: a shortcut
  // record's link must lie somewhere below one of them. Null entries are skipped.
  const char* shortcutRoots[UlogShortcutRootCount];
  const char* desktopFolders[2];  // desktop shortcuts lie directly in one of them
  // More of the system's folders that no level above the install folder may be or hold:
  // Program Files and its Common Files (in both views of a 64-bit system), the user's
  // profile, application data and documents folders. Null entries are skipped.
  const char* keptFolders[UlogKeptFolderCount];
};

enum UlogAction : int {
  UlogRefused = 0,        // not honoured: the record names no place it may act on
  UlogRemovePath = 1,     // a file (or folder) of the install folder, or a shortcut file
  UlogReleaseShared = 2,  // a counted file outside the install folder: count down, delete at 0
};

// The action for an installed-items record, with its full path in `path` (cap bytes).
UlogAction UlogItemAction(const UlogPlaces& places, const UlogItem& item, char* path, uint32_t cap);
// The action for a record of the shortcuts chunk (UlogRemovePath or UlogRefused).
UlogAction UlogShortcutAction(const UlogPlaces& places, const UlogShortcut& shortcut, char* path,
                              uint32_t cap);

// True when `path` lies strictly inside `folder` (case of A-Z ignored; a trailing "\" of
// the folder is allowed).
bool UlogInside(const char* path, const char* folder);

// The folder "." stands for: the program's own folder, or the folder the log's Places
// names, either as ".." steps above the program's folder (as the builder writes it) or
// as an absolute folder that lies above the program (the log's word alone never moves
// "." to a folder the program is not in). Written to `out` (cap bytes) without a
// trailing "\"; false when it does not fit.
bool UlogInstallFolder(const UlogLog& log, const char* self, char* out, uint32_t cap);

// How many of the `created` levels above the install folder (the log's Parents) may be
// removed, each while it is empty, deepest first. The walk up from the install folder
// stops before a drive's root ("C:") or a share's ("\\server\share"), before a folder
// that is, or holds, one of the places' folders (Windows, System, Fonts, the Start menus,
// the desktops and the kept folders), and before a folder it cannot judge: a step that is
// empty, "." or "..", ends with "." or a space (the system drops those, so the name stands
// for another folder), or holds "/", ":" or "~" (a short name may spell one of the system's
// folders otherwise). A count larger than the path's levels comes out as those levels.
uint32_t UlogParentLevels(const UlogPlaces& places, uint32_t created);

// What an Entries record may make the uninstaller do.
enum UlogEntryVerdict : int {
  UlogEntryRefused = 0,
  UlogEntryInRegistry = 1,  // the value, and the keys its rule names, as logged
  // An INI file of the install folder: its entry or section, and the file once it holds
  // nothing but white space, when the setup made it.
  UlogEntryInOwnIni = 2,
  // An INI file directly in the Windows folder: its entry or section, and the file only
  // when this removal took what was left in it, and the setup made it.
  UlogEntryInWindowsIni = 3,
};

// The verdict for an Entries record: a known kind and rule, and a place an installation
// of this kind writes (above). For INI records the file's full path goes to `iniPath`
// (cap bytes): a bare name is a file of the Windows folder, as for the system's profile
// calls. Registry roots are judged as the hive they stand for: HKEY_CLASSES_ROOT as
// "Software\Classes" of a hive, HKEY_USERS with the hive's own name as the first step.
UlogEntryVerdict UlogEntryAction(const UlogPlaces& places, const UlogEntry& entry, char* iniPath,
                                 uint32_t cap);

// ---- Starting an earlier installation's uninstaller.

// The program an "UninstallString" value names, into `out` (cap bytes): the text between
// a leading double quote and the next one (only spaces may follow it), or the whole
// unquoted value (an unquoted value is taken whole, so one that carries arguments names
// no file). False when the value is empty, unterminated, carries arguments after its
// quotes, or does not fit.
bool UlogUninstallerOfCommand(const char* value, char* out, uint32_t cap);

// True when a log says it belongs to the registration `keyPath` under `rootKey` (a user's
// installation registers under HKEY_CURRENT_USER; case of A-Z ignored): only such an
// uninstaller is started, and deleted, for that registration.
bool UlogBelongsTo(const UlogLog& log, const char* keyPath,
                   uint32_t rootKey = UlogRootLocalMachine);
