// Fuzz target: the preview walker's report, line by line, and what the preview makes of
// it: the rows its pictures go in, the findings, the contact sheet; and the BMP reader the
// walker's pictures go through. The input is the report; its first line also serves as a
// BMP file.
#include "builder/walk_report.h"

#include <cstdint>
#include <string>
#include <vector>

#include "builder/png.h"
#include "builder/preview.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  sw::WalkReport report;
  std::string error;
  for (size_t at = 0; at <= text.size();) {
    size_t nl = text.find('\n', at);
    if (nl == std::string::npos) nl = text.size();
    sw::ReadWalkLine(text.substr(at, nl - at), &report, &error);
    at = nl + 1;
  }
  sw::PreviewLanguage language;
  language.name = "Fuzz";
  language.texts.assign(11, std::vector<std::string>(32, "%d: %s"));
  std::vector<sw::PreviewPicture> pictures;
  for (const sw::WalkShot& s : report.shots)
    pictures.push_back({sw::PreviewRow(s, language), s.file, 0, s.width, s.height});
  std::vector<sw::PreviewFinding> findings = sw::PreviewFindings(report, language, 300, 500, 0);
  volatile size_t sink = sw::ContactSheet("fuzz", {language}, pictures, findings, "").size();
  sw::RgbImage image;
  if (sw::ReadBmp(std::vector<uint8_t>(data, data + size), &image, &error))
    sink = sink + sw::EncodePng(image).size();
  (void)sink;
  return 0;
}
