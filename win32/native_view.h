#pragma once
// 64-bit Windows shows a 32-bit program a 32-bit world under the native names: its System
// folder is the 32-bit one (SysWOW64), and HKEY_LOCAL_MACHINE\Software (and some classes)
// the registry's 32-bit view. A product for 64-bit Windows is installed by the same
// 32-bit programs in the native places instead: every registry key is opened in the
// 64-bit view, and the file operations on the System folder's files run with the
// system's redirection turned off. Header-only, shared by the setup program and the
// uninstaller; without UseNativeView both see what any 32-bit program sees.
#include <windows.h>

#include "core/text/ascii_case.h"

#ifndef KEY_WOW64_64KEY
#define KEY_WOW64_64KEY 0x0100
#endif

// Added to the access of every key the programs open or create: KEY_WOW64_64KEY for a
// product for 64-bit Windows on one, else 0 (the view a 32-bit program sees).
inline REGSAM RegistryView;

// The system's switch of this thread's file-system redirection; null where it is not
// to be used.
struct Wow64Redirection {
  BOOL(WINAPI* disable)(PVOID*);
  BOOL(WINAPI* revert)(PVOID);
};
inline Wow64Redirection Redirection;

// Makes the programs use the native places: true on 64-bit Windows, false on a 32-bit
// system (the 9x family and NT before XP lack the switch; 32-bit XP and later refuse to
// turn it off), which is then left as it was.
__attribute__((noinline)) inline bool UseNativeView() {
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  auto disable = reinterpret_cast<BOOL(WINAPI*)(PVOID*)>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "Wow64DisableWow64FsRedirection")));
  auto revert = reinterpret_cast<BOOL(WINAPI*)(PVOID)>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "Wow64RevertWow64FsRedirection")));
  PVOID old;
  if (!disable || !revert || !disable(&old)) return false;
  revert(old);
  Redirection = Wow64Redirection{disable, revert};
  RegistryView = KEY_WOW64_64KEY;
  return true;
}

// True when `path` lies in the System folder (the case of A-Z aside): a file the native
// view reaches only with the redirection off. Always false without the native view.
__attribute__((noinline)) inline bool InSystemFolder(const char* path) {
  char system[MAX_PATH];
  UINT n = Redirection.disable ? GetSystemDirectoryA(system, MAX_PATH) : 0;
  // (SameLetters stops at the end of a shorter path, so path[n] is read only within it.)
  return n && n < MAX_PATH && SameLetters(path, system, n) && path[n] == '\\';
}

// While one lives (and `on`: for a file of the System folder, InSystemFolder), this
// thread's file operations reach the native System folder. Only around the calls that act
// on such files: with the redirection off, the system would load this program's DLLs from
// the native folder too, so no DLL is loaded, no window made and no COM object created
// meanwhile.
class NativeFiles {
 public:
  __attribute__((noinline)) explicit NativeFiles(bool on)
      : on_(on && Redirection.disable && Redirection.disable(&old_)) {}
  __attribute__((noinline)) ~NativeFiles() {
    if (on_) Redirection.revert(old_);
  }
  NativeFiles(const NativeFiles&) = delete;
  NativeFiles& operator=(const NativeFiles&) = delete;

 private:
  PVOID old_;
  bool on_;
};

// A registry key opened (created) in the programs' view.
inline LONG OpenKey(HKEY root, const char* path, REGSAM access, HKEY* key) {
  return RegOpenKeyExA(root, path, 0, access | RegistryView, key);
}
__attribute__((noinline)) inline LONG CreateKey(HKEY root, const char* path, HKEY* key) {
  return RegCreateKeyExA(root, path, 0, nullptr, 0, MAXIMUM_ALLOWED | RegistryView, nullptr, key,
                         nullptr);
}

// Registers a library of a product for 64-bit Windows, which a 32-bit program cannot
// load: the native regsvr32 does it, with `flags` ("/s", "/s /u" to unregister), and is
// waited for. Both by their full paths, quoted: the program in the native System folder
// is reached with the redirection off (the "Sysnative" alias for that folder is missing
// on the 64-bit XP and Server 2003 without an update).
__attribute__((noinline)) inline void RegisterNatively(const char* library, const char* flags) {
  char system[MAX_PATH], command[1024];  // (what wsprintfA writes at most)
  UINT n = GetSystemDirectoryA(system, MAX_PATH);
  if (!n || n >= MAX_PATH) return;
  wsprintfA(command, "\"%s\\regsvr32.exe\" %s \"%s\"", system, flags, library);
  STARTUPINFOA startup;
  ZeroMemory(&startup, sizeof startup);
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process;
  BOOL started;
  {
    NativeFiles native(true);
    started = CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &startup, &process);
  }
  if (!started) return;
  WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

// Deletes a key that has no sub-keys, in the programs' view. RegDeleteKeyA knows only the
// view this program sees; RegDeleteKeyExA, there wherever the 64-bit view is (64-bit XP
// and later), is looked up: the 9x family lacks it.
inline LONG DeleteKey(HKEY root, const char* path) {
  typedef LONG(WINAPI * DeleteInView)(HKEY, LPCSTR, REGSAM, DWORD);
  if (RegistryView)
    if (auto deleteIn = reinterpret_cast<DeleteInView>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleA("advapi32.dll"), "RegDeleteKeyExA"))))
      return deleteIn(root, path, RegistryView, 0);
  return RegDeleteKeyA(root, path);
}
