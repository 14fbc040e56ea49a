#pragma once
// The after-install step: closes the data, then, when no file failed, writes the
// uninstall log and registration, the Start-menu shortcuts, the install-folder value,
// the INI, registry and file-edit lists, and self-registers libraries. Returns what the
// installation came to: 0, or the installation error code that stopped it (the finish
// page shows either).
int AfterInstall();
