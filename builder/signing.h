#pragma once
// Code-signing a setup program with osslsigncode (Authenticode). The key's password comes
// from the environment variable the project names; it reaches osslsigncode through a
// pipe, never on its command line, in a file or in any message.
#include <filesystem>
#include <string>

#include "builder/project.h"

namespace sw {

struct SigningRequest {
  SigningDef def;
  std::string program_name;  // shown by the system when it asks about the program
  std::string web_address;   // the publisher's address shown with it; may be empty
};

// Signs `file` in place: osslsigncode writes the signed copy beside it, which replaces
// the file once it reads back as signed. Throws ProjectError (an unset password
// variable, at password_env) or std::runtime_error (osslsigncode missing or failing,
// with what it said); `file` is unchanged then. The program is found on PATH, or at
// the path in SETWRIGHT_OSSLSIGNCODE.
void SignFile(const fs::path& file, const SigningRequest& request);

}  // namespace sw
