// Records how it was started: appends its arguments, one per line after a line with
// their count, to the file named by SW_RECORD_FILE. Stands in for a document viewer.
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  char path[MAX_PATH];
  if (!GetEnvironmentVariableA("SW_RECORD_FILE", path, MAX_PATH)) return 1;
  char temp[MAX_PATH + 4];
  wsprintfA(temp, "%s.tmp", path);
  FILE* out = fopen(temp, "wb");
  if (!out) return 1;
  fprintf(out, "%d\n", argc - 1);
  for (int i = 1; i < argc; ++i) fprintf(out, "%s\n", argv[i]);
  fclose(out);
  MoveFileA(temp, path);  // appears whole
  return 0;
}
