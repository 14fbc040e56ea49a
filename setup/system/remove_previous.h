#pragma once
// Removing installations this one takes the place of: those of the setup's other
// languages, and the earlier ones a project names (upgrades, reinstalls).
//
// Only an uninstaller a setup of this kind wrote for that very registration is started
// (it carries a whole uninstall log that names the registration's key), and only it is
// deleted afterwards; anything else the registration names is left alone.

// Removes the installation registered under `name`: starts its uninstaller with /X,
// waits for its end without spinning, and deletes its program file (and the folder it
// leaves empty) when it reports the installation removed. Every failure is passed over
// silently.
void RemoveRegisteredInstallation(const char* name);

// For every other language with an uninstaller entry and a registration: the above.
void UninstallOtherLanguages();
