// Fuzz target: the checks run on dialog templates and resource files a project brings.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "builder/templates.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  std::string error;
  auto info = sw::ParseDialogTemplate(bytes, &error);
  if (info && info->size > size) __builtin_trap();
  for (int index : sw::UsedTemplateIndices()) sw::CheckTemplate(index, bytes);
  if (auto dialog = sw::DialogFromResFile(bytes, &error)) {
    if (dialog->size() > size) __builtin_trap();
    sw::ParseDialogTemplate(*dialog, &error);
  }
  return 0;
}
