#pragma once
// Removing the installations that this setup made earlier in its other languages.

// For every other language with an uninstaller entry and a registration, starts the
// registered uninstaller with /X, waits for it to end and deletes its program file.
// Every failure skips that language silently.
void UninstallOtherLanguages();
