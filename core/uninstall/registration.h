#pragma once
// The values of an uninstall registration (under HKEY_LOCAL_MACHINE, the key
// UlogUninstallKeyPrefix + the uninstall name): written by the setup program, read back
// by the removal of earlier installations, removed again by the uninstaller.
enum RegistrationValue : int {
  RegDisplayName,
  RegUninstallString,       // the uninstaller, quoted
  RegQuietUninstallString,  // the same with /QUIET
  RegDisplayVersion,
  RegPublisher,
  RegDisplayIcon,
  RegInstallLocation,
  RegUrlInfoAbout,
  RegEstimatedSize,  // REG_DWORD, kilobytes
  RegNoModify,       // REG_DWORD 1
  RegNoRepair,       // REG_DWORD 1
  RegistrationValueCount
};

inline constexpr const char* RegistrationValueNames[RegistrationValueCount] = {
    "DisplayName", "UninstallString", "QuietUninstallString", "DisplayVersion", "Publisher",
    "DisplayIcon", "InstallLocation", "URLInfoAbout",         "EstimatedSize",  "NoModify",
    "NoRepair",
};
