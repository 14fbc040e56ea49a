#pragma once
// The after-install step: uninstall log and registration, shortcuts, registry, INI and
// file edits, self-registration; then on to the finish page.
void AfterInstall();
