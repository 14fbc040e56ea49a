/*
 * Signs a setup program that already exists and checks it before and after. AddSignCommand binds
 * the options to a SignArgs, which its callback hands to RunSign. There CheckSetup opens the file,
 * Request merges the project, the options and the names inside the setup into one SigningRequest,
 * and SignFile applies it, in place or to a copy. The result is then opened again and its
 * signature read back for the report. A failed step throws, and RunSign turns that into a message
 * and status 1.
 */
#include "builder/cli_sign.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>

#include "builder/archive_reader.h"
#include "builder/pe_version.h"
#include "builder/signature.h"
#include "builder/signing.h"
#include "core/archive/stub_layout.h"

namespace sw {
namespace {

// An empty string means the option was not given; Request then falls back on the project or the
// setup itself.
struct SignArgs {
  std::string setup, output, project;
  std::string pkcs12, certificate, key, password_env, timestamp_server;
  bool json = false;
};

// Refuses what is not a whole setup program: a file the setup would refuse to run is
// not worth a signature.
void CheckSetup(const fs::path& path, SetupFile* f) {
  std::string error;
  if (!f->Open(path, &error)) throw std::runtime_error(error);
  if (f->status() != ArchiveOk)
    throw std::runtime_error(path.string() + ": the archive is damaged (" +
                             ArchiveStatusText(f->status()) + "): build it again");
  // The end named in the message is dataStart + 4 + dataLength, summed in 64 bits so that it
  // cannot wrap: 1000 and 5000 give 6004.
  if (!f->archive().complete)
    throw std::runtime_error(
        path.string() + ": the file is incomplete (" + std::to_string(f->archive().fileSize) +
        " bytes, the data ends at " +
        std::to_string(uint64_t(f->archive().dataStart) + 4 + f->archive().dataLength) +
        "): build it again");
  // A signature covers the program file: files in the data volumes only through their
  // digests there.
  if (uint32_t outside = f->FilesOutsideSignature())
    throw std::runtime_error(path.string() + ": " + std::to_string(outside) +
                             " file(s) lie in its data volumes and the program file records "
                             "no digest of them, so a signature would not cover them: build "
                             "it again with this version (with 'digests = true')");
}

// Builds the request in layers: the project's values first, the options over them, then the
// setup's own names for what is still empty. The checks run on the merged result, so they hold for
// a project's table as well.
SigningRequest Request(const SignArgs& a, const SetupFile& f) {
  SigningRequest r;
  if (!a.project.empty()) {
    Project p = LoadProject(a.project);
    // A project without the table will do when the options bring a certificate; it then supplies
    // the name and web address.
    if (!p.signing && a.pkcs12.empty() && a.certificate.empty())
      throw ProjectError(p.at,
                         "the project has no [signing] table: add one, or give --pkcs12 "
                         "or --certificate and --key");
    if (p.signing) r.def = *p.signing;
    r.program_name = p.name;
    r.web_address = p.web_address;
  }
  if (!a.pkcs12.empty() || !a.certificate.empty()) {
    // Starts from an empty definition so that the project's certificate and key do not mix with
    // the given ones: a project with a certificate, run with --pkcs12, would otherwise fail the
    // "not both" check. The password variable and time stamp server carry over.
    SigningDef d;
    d.pkcs12 = a.pkcs12;
    d.certificate = a.certificate;
    d.key = a.key;
    d.password_env = r.def.password_env;
    d.timestamp_server = r.def.timestamp_server;
    r.def = d;
  }
  if (!a.password_env.empty()) r.def.password_env = a.password_env;
  if (!a.timestamp_server.empty()) r.def.timestamp_server = a.timestamp_server;
  const SigningDef& d = r.def;
  if (d.pkcs12.empty() && d.certificate.empty())
    throw std::runtime_error(
        "nothing to sign with: give --project (with a [signing] table), "
        "--pkcs12, or --certificate and --key");
  if (!d.pkcs12.empty() && !d.certificate.empty())
    throw std::runtime_error("give either --pkcs12 or --certificate and --key, not both");
  if (!d.certificate.empty() && d.key.empty())
    throw std::runtime_error("--certificate needs --key");
  for (const fs::path& file : {d.pkcs12, d.certificate, d.key}) {
    // With an error code, a path that cannot be examined gets the message below instead of a
    // filesystem exception.
    std::error_code ec;
    if (!file.empty() && !fs::is_regular_file(file, ec))
      throw std::runtime_error("the file " + file.string() + " does not exist");
  }
  // Without a project: the names the setup itself carries.
  std::vector<uint8_t> image(f.stubSize());
  if (!f.ReadProgram(0, image.data(), uint32_t(image.size())))
    throw std::runtime_error(f.path().string() + ": the program image cannot be read");
  if (r.program_name.empty()) {
    std::string error;
    // A setup without a readable version resource is no error here: the file's stem serves as the
    // name, "Demo-1.2" for "Demo-1.2.exe".
    if (auto version = ReadFileVersion(image, &error)) {
      auto product = version->strings.find("ProductName");
      if (product != version->strings.end()) r.program_name = product->second;
    }
    if (r.program_name.empty()) r.program_name = f.path().stem().string();
  }
  if (r.web_address.empty()) {
    int64_t marker = FindStubMarker(image);
    // Without a marker the start index is meaningless, but marker >= 0 is tested before image[i]
    // is read. Copying ends at a NUL, at the image's end or before the last byte of the stub's
    // fields: with a marker at 1000 and fields of 300 bytes, 1298 is the last index read.
    for (uint64_t i = uint64_t(marker) + StubWebAddressOffset;
         marker >= 0 && i < image.size() && i + 1 < uint64_t(marker) + StubFieldsSize && image[i];
         ++i)
      r.web_address += char(image[i]);
  }
  return r;
}

int RunSign(const SignArgs& a) {
  try {
    fs::path setup = a.setup;
    SetupFile before;
    CheckSetup(setup, &before);
    // Settled before anything is written, so a wrong option leaves no file behind.
    SigningRequest request = Request(a, before);
    fs::path target = a.output.empty() ? setup : fs::path(a.output);
    if (target != setup) {
      // The signed copy goes to its own name; the input stays as it is.
      fs::path part = target;
      // Appended to the target's own name, so it lies in the same folder and the rename stays
      // within one file system; the process id keeps parallel runs apart, as in
      // "out.exe.part4321".
      part += ".part" + std::to_string(::getpid());
      fs::copy_file(setup, part, fs::copy_options::overwrite_existing);
      try {
        SignFile(part, request);
      } catch (...) {
        // The error code keeps a failed removal from replacing the signing error, which is thrown
        // on.
        std::error_code ec;
        fs::remove(part, ec);
        throw;
      }
      // The target's name is taken only once signing has succeeded.
      fs::rename(part, target);
    } else {
      SignFile(setup, request);
    }
    SetupFile after;
    CheckSetup(target, &after);
    // Read from the written file, so the report names the signer found there and not the one asked
    // for.
    SignatureInfo s = ReadSignature(target);
    uint64_t size = fs::file_size(target);
    if (a.json) {
      nlohmann::json j{{"ok", true},         {"path", target.string()},
                       {"size", size},       {"signer", s.signer},
                       {"digest", s.digest}, {"timestamped", s.timestamped}};
      std::printf("%s\n", j.dump(2).c_str());
    } else {
      std::printf("signed %s (%llu bytes) as %s\n", target.string().c_str(),
                  (unsigned long long)size, s.signer.c_str());
    }
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "setwright: error: %s\n", e.what());
    if (a.json)
      std::printf("%s\n", nlohmann::json{{"ok", false}, {"error", e.what()}}.dump(2).c_str());
    return 1;
  }
}

}  // namespace

void AddSignCommand(CLI::App& app, int& exit_code) {
  // Shared with the callback, because the options write into it after this function has returned.
  auto a = std::make_shared<SignArgs>();
  CLI::App* s =
      app.add_subcommand("sign", "Code-sign a setup program built earlier (with osslsigncode)");
  s->add_option("setup", a->setup,
                "the setup program (SETUP.exe); signed in place unless -o is given")
      ->required();
  s->add_option("-o,--output", a->output, "write the signed setup here instead");
  s->add_option("--project", a->project,
                "take the certificate, password variable, time stamp "
                "server, name and web address from this project's "
                "[signing] and [setup]");
  s->add_option("--pkcs12", a->pkcs12, "a PKCS#12 file (.p12, .pfx) with the certificate and key");
  s->add_option("--certificate", a->certificate, "the certificate (PEM or DER), with --key");
  s->add_option("--key", a->key, "the private key (PEM or DER)");
  s->add_option("--password-env", a->password_env,
                "the environment variable that holds the key's password");
  s->add_option("--timestamp-server", a->timestamp_server,
                "an RFC 3161 time stamp server's address");
  s->add_flag("--json", a->json, "print a JSON summary (or error) on standard output");
  s->callback([a, &exit_code] { exit_code = RunSign(*a); });
}

}  // namespace sw
