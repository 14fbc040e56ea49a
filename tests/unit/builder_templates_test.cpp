// Default dialog templates: every index the program asks for is there, reads back, stays
// within the copy limit and carries the control ids its page looks up.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "builder/templates.h"

namespace {

std::set<uint16_t> Ids(const sw::Bytes& t) {
  std::string err;
  auto info = sw::ParseDialogTemplate(t, &err);
  EXPECT_TRUE(info.has_value()) << err;
  return info ? std::set<uint16_t>(info->ids.begin(), info->ids.end()) : std::set<uint16_t>{};
}

TEST(BuilderTemplates, DefaultsCarryThePagesControls) {
  sw::TemplateContext ctx{"Tool", "Tool Setup", {"English", "Deutsch"}, "https://example.org/"};
  // Ids each page reads or fills, beyond the required ones.
  const std::vector<uint16_t> lines = {IdLine1, IdLine2, IdLine3, IdLine4};
  auto with_lines = [&](std::vector<uint16_t> ids) {
    ids.insert(ids.end(), lines.begin(), lines.end());
    return ids;
  };
  const std::vector<uint16_t> frame = {IdNext, IdCancel, IdBack, IdPlaceholder, IdPicture, IdPanel};
  const std::vector<std::pair<int, std::vector<uint16_t>>> pages = {
      {TemplateFrame, frame},
      {TemplateFrameBackground, frame},
      {TemplateFolder,
       with_lines({IdFolderEdit, IdBrowse, IdNeeded, IdNeededLabel, IdFreeLabel, IdFree})},
      {TemplateInformation, lines},
      {TemplateProgress, with_lines({IdFileName, IdBar, IdPercent})},
      {TemplateWelcome, lines},
      {TemplateFinish, with_lines({IdReadme, IdRunProgram})},
      {TemplateBrowser,
       {IdBrowserFolder, IdBrowserFoldersLabel, IdBrowserDrivesLabel, IdBrowserOk, IdBrowserCancel,
        IdFileDialogStc1, IdFileDialogStc2, IdFileDialogStc3, IdFileDialogStc4, IdFileDialogEdt1,
        IdFileDialogLst1, IdFileDialogLst2, IdFileDialogCmb1, IdFileDialogCmb2}},
      {TemplateLanguage, with_lines({1021, 1022, 1023, 1024, 1025, 1026})},
      {TemplateClosing, {IdClosingCaption, IdWebLink}},
  };
  ASSERT_EQ(pages.size(), sw::UsedTemplateIndices().size());
  std::vector<sw::Bytes> all(sw::kTemplateSlots);
  for (const auto& [index, ids] : pages) {
    sw::Bytes t = sw::DefaultTemplate(index, ctx);
    EXPECT_EQ(sw::CheckTemplate(index, t), "") << index;
    std::set<uint16_t> have = Ids(t);
    for (uint16_t id : ids) EXPECT_TRUE(have.count(id)) << "template " << index << " lacks " << id;
    all[size_t(index)] = t;
  }
  // Without a web address the closing page has no link to open.
  ctx.web_address.clear();
  EXPECT_FALSE(Ids(sw::DefaultTemplate(TemplateClosing, ctx)).count(IdWebLink));

  // The table: one offset per slot, each 4-aligned and leading to its template.
  sw::Bytes table = sw::BuildDialogTable(all);
  for (int i = 0; i < sw::kTemplateSlots; ++i) {
    uint32_t off = sw::ReadU32(table, 4 * size_t(i));
    EXPECT_EQ(off % 4, 0u);
    ASSERT_LT(off, table.size());
    const sw::Bytes& want = all[size_t(i)].empty() ? all[0] : all[size_t(i)];
    ASSERT_LE(off + want.size(), table.size());
    EXPECT_TRUE(std::equal(want.begin(), want.end(), table.begin() + off)) << i;
  }
}

TEST(BuilderTemplates, ProjectTemplatesAreChecked) {
  sw::TemplateContext ctx{"Tool", "Tool Setup", {"English"}, ""};
  sw::Bytes folder = sw::DefaultTemplate(TemplateFolder, ctx);
  // Another page's template lacks the folder field.
  sw::Bytes welcome = sw::DefaultTemplate(TemplateWelcome, ctx);
  EXPECT_EQ(sw::CheckTemplate(TemplateFolder, welcome),
            "the dialog template lacks the control ids 1004");
  // Every cut of a template is refused cleanly, never read beyond.
  for (size_t n = 0; n < folder.size() - 1; n += 3) {
    std::string err;
    sw::Bytes cut(folder.begin(), folder.begin() + long(n));
    auto info = sw::ParseDialogTemplate(cut, &err);
    if (info) {
      EXPECT_LT(info->ids.size(), Ids(folder).size()) << n;
    }
  }
  // A compiled resource file: an empty first entry, then the dialog (type 5).
  sw::ByteWriter res;
  res.U32(0);
  res.U32(32);
  res.Zeros(24);
  res.U32(uint32_t(folder.size()));
  res.U32(32);
  res.U16(0xFFFF);
  res.U16(5);
  res.U16(0xFFFF);
  res.U16(100);
  res.Zeros(16);
  res.Raw(folder);
  std::string err;
  auto got = sw::DialogFromResFile(res.Data(), &err);
  ASSERT_TRUE(got.has_value()) << err;
  EXPECT_EQ(*got, folder);
  sw::Bytes no_dialog(res.Data().begin(), res.Data().begin() + 32);
  EXPECT_FALSE(sw::DialogFromResFile(no_dialog, &err).has_value());
}

}  // namespace
