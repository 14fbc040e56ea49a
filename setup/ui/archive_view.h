#pragma once
// The wizard's view of the loaded archive and the installation interfaces it calls.
#include "archive/language.h"
#include "archive/loader.h"
#include "base/paths.h"
#include "core/archive/error_codes.h"
#include "install/install.h"
#include "install/install_folder.h"
#include "install/space.h"

inline const Language* LanguageAt(int i) {
  return i >= 0 && i < Archive.languageCount ? &Archive.languages[i].record : nullptr;
}
