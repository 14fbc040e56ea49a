// identity_probe.exe PROGRAM [MANIFEST-OUT]: what the system reads of a program's
// identity, one "key value" line each:
//   version A.B.C.D           the fixed file version (GetFileVersionInfoA, VerQueryValueA)
//   string NAME VALUE         the language-neutral Unicode string table's texts
//   icon X,Y RRGGBB           pixels of icon group 800 drawn at 32 x 32 over black
//   manifest BYTES            the size of manifest 1 (its text written to MANIFEST-OUT)
//   checksum ok|bad|none      the image checksum against the file (imagehlp)
// Exit code 0, or 1 when the program cannot be opened as an image.
#include <windows.h>

#include <cstdio>
#include <initializer_list>

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  const char* path = argv[1];
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeA(path, &handle);
  if (size) {
    static char info[65536];
    if (size <= sizeof info && GetFileVersionInfoA(path, 0, size, info)) {
      VS_FIXEDFILEINFO* fixed = nullptr;
      UINT length = 0;
      if (VerQueryValueA(info, "\\", reinterpret_cast<void**>(&fixed), &length) && fixed)
        std::printf("version %lu.%lu.%lu.%lu\n", fixed->dwFileVersionMS >> 16,
                    fixed->dwFileVersionMS & 0xFFFF, fixed->dwFileVersionLS >> 16,
                    fixed->dwFileVersionLS & 0xFFFF);
      const char* names[] = {"CompanyName",      "FileDescription", "FileVersion",
                             "OriginalFilename", "ProductName",     "ProductVersion"};
      for (const char* name : names) {
        char query[96];
        std::snprintf(query, sizeof query, "\\StringFileInfo\\000004b0\\%s", name);
        char* text = nullptr;
        if (VerQueryValueA(info, query, reinterpret_cast<void**>(&text), &length) && text)
          std::printf("string %s %s\n", name, text);
      }
    }
  }
  HMODULE image = LoadLibraryExA(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!image) return 1;
  if (HICON icon = HICON(LoadImageA(image, MAKEINTRESOURCEA(800), IMAGE_ICON, 32, 32, 0))) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 32, 32);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all = {0, 0, 32, 32};
    FillRect(dc, &all, HBRUSH(GetStockObject(BLACK_BRUSH)));
    DrawIconEx(dc, 0, 0, icon, 32, 32, 0, nullptr, DI_NORMAL);
    for (int x : {16, 6}) {
      COLORREF c = GetPixel(dc, x, 16);
      std::printf("icon %d,16 %02X%02X%02X\n", x, GetRValue(c), GetGValue(c), GetBValue(c));
    }
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    DestroyIcon(icon);
  }
  if (HRSRC found = FindResourceA(image, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24))) {
    DWORD bytes = SizeofResource(image, found);
    const void* text = LockResource(LoadResource(image, found));
    std::printf("manifest %lu\n", bytes);
    if (argc > 2 && text) {
      if (FILE* out = std::fopen(argv[2], "wb")) {
        std::fwrite(text, 1, bytes, out);
        std::fclose(out);
      }
    }
  }
  FreeLibrary(image);
  typedef DWORD(WINAPI * CheckSum)(PCSTR, PDWORD, PDWORD);
  HMODULE imagehlp = LoadLibraryA("imagehlp.dll");
  CheckSum check = imagehlp ? reinterpret_cast<CheckSum>(reinterpret_cast<void*>(
                                  GetProcAddress(imagehlp, "MapFileAndCheckSumA")))
                            : nullptr;
  DWORD header = 0, computed = 0;
  if (check && check(path, &header, &computed) == 0)
    std::printf("checksum %s\n", !header ? "none" : header == computed ? "ok" : "bad");
  return 0;
}
