// Test helper started by a setup (the program to run at the end, or the program that
// opens a readme): appends one line to C:\wizard_marker.log with its command line and
// its current directory, so a test can see that, how and where it was started.
#include <windows.h>
#include <stdio.h>

int main() {
  char cwd[MAX_PATH] = "";
  GetCurrentDirectoryA(sizeof cwd, cwd);
  FILE* log = fopen("C:\\wizard_marker.log", "a");
  if (!log) return 1;
  fprintf(log, "started: %s | cwd: %s\n", GetCommandLineA(), cwd);
  fclose(log);
  return 0;
}
