// skin.ini: the value grammar, the skin folder, the settings record and the
// message of a background that cannot be loaded.
#include <gtest/gtest.h>

#include <QDir>
#include <vector>

#include "skin_images.h"
#include "ui/main_skin.h"
#include "ui/skin_message.h"
#include "ui/skin_settings.h"
#include "ui/skin_values.h"

namespace {
struct shown_message {
  QString caption, text;
};

// Records the skin's message boxes for its lifetime.
class message_recorder {
 public:
  // The handler keeps a pointer to this recorder, so the recorder must stay at its address while
  // it is installed.
  message_recorder() {
    SetSkinMessageHandler([this](const QString& caption, const QString& text) {
      shown.push_back({caption, text});
    });
  }
  // Removes the handler, which would otherwise write into a destroyed recorder at the next
  // message.
  ~message_recorder() { SetSkinMessageHandler({}); }
  std::vector<shown_message> shown;
};

// A program folder with a skin folder holding skin.ini.
std::unique_ptr<SkinSettings> settings_with(const temp_folder& program, const QByteArray& ini) {
  // Writing a file does not create its folder, so the skin folder has to come first.
  QDir().mkpath(program.path("skin"));
  program.write("skin/skin.ini", ini);
  // The trailing slash is needed because the skin folder's name is appended to this path directly.
  auto settings = MakeSkinSettings(program.path().toStdString() + "/");
  LoadSkinSettings(settings.get());
  return settings;
}
}  // namespace

TEST(SkinValues, RectanglesSizesAndColoursReadLeadingIntegers) {
  struct rect_case {
    const char* value;
    SkinRect expected;
  };
  // Missing and unreadable numbers become 0 and a fifth one is ignored. Each number is read up to
  // the first character that does not fit, so 2x gives 2, and one too large for an int stops at
  // 2147483647.
  for (const rect_case c :
       {rect_case{"28,407,88,424", {28, 407, 88, 424}}, rect_case{" 1 , 2 ,\t3, 4 ", {1, 2, 3, 4}},
        rect_case{"", {0, 0, 0, 0}}, rect_case{"5", {5, 0, 0, 0}}, rect_case{"1,2,3,4,5", {1, 2, 3, 4}},
        rect_case{"a,2x,-3,+4", {0, 2, -3, 4}}, rect_case{"99999999999,0,0,0", {2147483647, 0, 0, 0}}}) {
    EXPECT_EQ(ParseRect(c.value), c.expected) << '"' << c.value << '"';
  }
  struct size_case {
    const char* value;
    QSize expected;
  };
  for (const size_case c : {size_case{"501,472", {501, 472}}, size_case{"", {0, 0}},
                            size_case{"500", {500, 0}}, size_case{" 7 ,x", {7, 0}}}) {
    EXPECT_EQ(ParseSize(c.value), c.expected) << '"' << c.value << '"';
  }
  struct colour_case {
    const char* value;
    COLORREF expected;
  };
  // A COLORREF holds red in its lowest byte, so 248,248,246 becomes 0xF6F8F8. Each number keeps
  // only its low eight bits: 256 gives 00, 257 gives 01 and -1 gives FF, together 0xFF0100.
  for (const colour_case c :
       {colour_case{"23,23,23", 0x171717}, colour_case{"248,248,246", 0xF6F8F8},
        colour_case{"256,257,-1", 0xFF0100}, colour_case{"", 0}, colour_case{"255", 0x0000FF}}) {
    EXPECT_EQ(ParseColor(c.value), c.expected) << '"' << c.value << '"';
  }
}

TEST(SkinSettings, BooleansAreTrueYesOrALeadingNonzeroNumber) {
  struct bool_case {
    const char* value;
    int32_t expected;
  };
  // The words are matched without regard to case, and 2x counts through its leading 2. The word on
  // is neither a listed word nor a number, so it is false.
  for (const bool_case c : {bool_case{"Yes", 1}, bool_case{"1", 1}, bool_case{"TRUE", 1}, bool_case{"2x", 1},
                            bool_case{"on", 0}, bool_case{"no", 0}, bool_case{"0", 0}, bool_case{"", 0}}) {
    // A fresh folder for each value, so no skin.ini is left over from the previous pass.
    temp_folder program;
    const auto s = settings_with(program, QByteArray("[MainSettings]\nIsUseMask=") + c.value +
                                              "\n[MainButtons]\nClose_IsVisible=" + c.value + "\n");
    EXPECT_EQ(s->isUseMask, c.expected) << c.value;
    EXPECT_EQ(s->closeIsVisible, c.expected) << c.value;
  }
}

TEST(SkinSettings, ReadsEveryKeyWithoutRegardToCase) {
  temp_folder program;
  const auto s = settings_with(program,
                               "[mainsettings]\n"
                               "backimage_up=up.bmp\nBackImage_Over=over.bmp\n"
                               "BACKIMAGE_DOWN=down.bmp\nBackImage_Disable=off.bmp\n"
                               "MainWindow_Size=501,472\n"
                               "[MainButtons]\nMinimize_Position=1,2,3,4\nMinimize_IsVisible=yes\n"
                               "Close_Position=5,6,7,8\n");
  EXPECT_EQ(s->folder, program.path("skin").toStdString());
  EXPECT_EQ(s->backImageUp, "up.bmp");
  EXPECT_EQ(s->backImageOver, "over.bmp");
  EXPECT_EQ(s->backImageDown, "down.bmp");
  EXPECT_EQ(s->backImageDisable, "off.bmp");
  // Sizes and positions stay as the text of the file; ParseSize and ParseRect turn them into
  // numbers.
  EXPECT_EQ(s->mainWindowSize, "501,472");
  // IsUseMask and Close_IsVisible are not in the file, and an absent boolean reads as 0.
  EXPECT_EQ(s->isUseMask, 0);
  EXPECT_EQ(s->minimizePosition, "1,2,3,4");
  EXPECT_EQ(s->minimizeIsVisible, 1);
  EXPECT_EQ(s->closePosition, "5,6,7,8");
  EXPECT_EQ(s->closeIsVisible, 0);
}

TEST(SkinSettings, WithoutSkinIniEveryKeyIsAbsent) {
  temp_folder program;
  QDir().mkpath(program.path("skin"));
  auto s = MakeSkinSettings(program.path().toStdString() + "/");
  EXPECT_FALSE(s->reader.Path().has_value());
  // Loading without a file is allowed and leaves empty strings and zeros.
  LoadSkinSettings(s.get());
  EXPECT_EQ(s->backImageUp, "");
  EXPECT_EQ(s->mainWindowSize, "");
  EXPECT_EQ(s->isUseMask, 0);
}

TEST(SkinSettings, SkinFolderIsTheSkinEntryBesideTheProgramOrTheProgramFolder) {
  temp_folder program;
  const std::string folder = program.path().toStdString() + "/";
  // With no skin entry the program folder comes back unchanged, slash included; the skin folder
  // below comes back without one.
  EXPECT_EQ(SkinFolderOf(folder), folder);
  program.write("skin", "a file counts too");
  EXPECT_EQ(SkinFolderOf(folder), folder + "skin");
}

TEST(SkinSettings, TheProcessRecordLivesUntilFreed) {
  SkinSettings* first = GetSkinSettings();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetSkinSettings(), first);
  // This leaves first dangling, so it must not be used from here on.
  FreeSkinSettings();
  // The new record may be given the old address, so the test checks only that there is one, not
  // that it differs from first.
  ASSERT_NE(GetSkinSettings(), nullptr);
  // The new record stays for the rest of the process, so it is filled for whatever runs after this
  // test.
  LoadSkinSettings(GetSkinSettings());
}

// A skin object that creates no controls: only the loading is under test.
class loader : public CLoadBmp {
 public:
  void CreateSkinControls() override {}
};

TEST(LoadSkinBitmaps, StopsAtTheFirstFailureAndNamesItsPathInEveryPlaceholder) {
  temp_folder skin;
  // Only over.bmp is missing. The down and disabled images do exist, so finding them null below
  // proves that loading stopped and not that their files were absent.
  for (const char* name : {"up.bmp", "down.bmp", "off.bmp"})
    ASSERT_TRUE(write_bmp(solid_image(4, 4, qRgb(9, 9, 9)), skin.path(name)));
  message_recorder messages;
  loader images;
  EXPECT_FALSE(images.LoadSkinBitmaps(skin.path("up.bmp"), skin.path("over.bmp"), skin.path("down.bmp"),
                                      skin.path("off.bmp"), 0, "", "System Prompt",
                                      "Load [FilePath] failed: [FilePath]"));
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].caption, "System Prompt");
  EXPECT_EQ(messages.shown[0].text, "Load " + skin.path("over.bmp") + " failed: " + skin.path("over.bmp"));
  // An image loaded before the failure is kept.
  EXPECT_FALSE(images.m_bmpUp.isNull());
  EXPECT_TRUE(images.m_bmpOver.isNull());
  EXPECT_TRUE(images.m_bmpDown.isNull());  // not tried after the failure
  EXPECT_TRUE(images.m_bmpDisable.isNull());
}

TEST(LoadSkinBitmaps, TheMaskIsLoadedOnlyWhenWantedExactly) {
  temp_folder skin;
  for (const char* name : {"a.bmp", "mask.bmp", "1.bmp"})
    ASSERT_TRUE(write_bmp(solid_image(4, 4, qRgb(9, 9, 9)), skin.path(name)));
  const QString a = skin.path("a.bmp");
  message_recorder messages;
  // Only the value 1 asks for the mask; 2 does not count as true here.
  for (int wanted : {0, 1, 2}) {
    loader images;
    EXPECT_TRUE(images.LoadSkinBitmaps(a, a, a, a, wanted, skin.path("mask.bmp"), "c", "m"));
    EXPECT_EQ(images.m_bmpMask.isNull(), wanted != 1) << wanted;
  }
  loader numbered;
  // The file exists and is a valid bitmap, yet loading fails for the name 1.bmp, with its path in
  // the message.
  EXPECT_FALSE(numbered.LoadSkinBitmaps(skin.path("1.bmp"), a, a, a, 0, "", "c", "[FilePath]"));
  // A count of one also shows that the three loads in the loop reported nothing.
  EXPECT_TRUE(messages.shown.size() == 1 && messages.shown[0].text == skin.path("1.bmp"));
}
