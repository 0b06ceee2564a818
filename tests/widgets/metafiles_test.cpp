// Metafiles: recording through the canvas, the picture file and its replacement of an
// old file, and the metafile that was never recorded into.
#include <filesystem>

#include "host/host_files.h"
#include "widgets/controls/metafiles.h"

#include "pane_test_support.h"
#include "temp_folder.h"

namespace {

using TMetafileTest = FormPaneTest;

std::vector<std::string> Entries(std::filesystem::path const& folder) {
  std::vector<std::string> names;
  for (auto const& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  return names;
}

}  // namespace

TEST_F(TMetafileTest, RectanglesDrawnOnTheCanvasLieThereInThePicture) {
  TMetafile metafile;
  metafile.Width = 100;
  metafile.Height = 80;
  EXPECT_EQ(metafile.GetPictureHandle(), nullptr);
  {
    TMetafileCanvas canvas(&metafile, 0);
    Rect r;
    canvas.GetLocalCanvasRect(r);
    EXPECT_EQ(r, MakeRect(0, 0, 100, 80));
    canvas.Brush->Color = 0x000000FF;
    canvas.FillRect(TRect{10, 10, 50, 50});
    EXPECT_EQ(metafile.GetPictureHandle(), nullptr);  // still recording
  }
  PicHandle picture = metafile.GetPictureHandle();
  ASSERT_NE(picture, nullptr);
  Rect bounds;
  QDGetPictureBounds(picture, &bounds);
  EXPECT_EQ(bounds, MakeRect(0, 0, 100, 80));
  OSErr error = noErr;
  QImage image = PictureToImage(picture, &error);
  ASSERT_EQ(error, noErr);
  auto at = [&](int x, int y) { return image.pixel(x, y) & 0xFFFFFF; };
  EXPECT_EQ(at(10, 10), 0xFF0000u);
  EXPECT_EQ(at(49, 49), 0xFF0000u);
  EXPECT_EQ(at(50, 50), 0xFFFFFFu);
  EXPECT_EQ(at(9, 30), 0xFFFFFFu);

  // A second recording replaces the first.
  { TMetafileCanvas canvas(&metafile, 0); }
  EXPECT_NE(metafile.GetPictureHandle(), nullptr);
  // A canvas on no metafile draws nothing.
  TMetafileCanvas nothing(nullptr, 0);
  nothing.FillRect(TRect{0, 0, 10, 10});
}

TEST_F(TMetafileTest, SavesAHeaderedTypedPictureFileInOneStep) {
  TempFolder folder;
  std::string path = folder.file("chart.pict");
  TMetafile metafile;
  metafile.SaveToFile(path.c_str());  // never recorded: no file
  EXPECT_FALSE(std::filesystem::exists(path));

  auto* picture = new MacPicture;
  picture->data.assign(1000, 0x5A);
  metafile.TakeRecording(picture);
  write_bytes(path, std::string(5000, 'x'));  // an older, longer file is replaced
  metafile.SaveToFile(path.c_str());
  std::string saved = read_bytes(path);
  ASSERT_EQ(saved.size(), 1512u);
  EXPECT_EQ(saved.substr(0, 512), std::string(512, '\0'));
  EXPECT_EQ(saved.substr(512), std::string(1000, 0x5A));
  uint32_t creator = 0, type = 0;
  ASSERT_TRUE(GetFileCreatorAndType(path.c_str(), creator, type));
  EXPECT_EQ(type, FourCC("PICT"));
  EXPECT_EQ(creator, FourCC("????"));
  EXPECT_EQ(Entries(folder.path()).size(), 1u);
  // A name as long as the file system takes.
  std::string longest = folder.file(std::string(250, 'a') + ".pict");
  metafile.SaveToFile(longest.c_str());
  EXPECT_EQ(read_bytes(longest), saved);
  std::filesystem::remove(longest);

  // A save that cannot replace what is there leaves it, and no temporary file behind.
  std::string folderPath = folder.file("taken");
  std::filesystem::create_directory(folderPath);
  try {
    metafile.SaveToFile(folderPath.c_str());
    ADD_FAILURE() << "no exception";
  } catch (LException const& e) {
    EXPECT_EQ(e.GetErrorCode(), -1);
  }
  EXPECT_TRUE(std::filesystem::is_directory(folderPath));
  EXPECT_EQ(Entries(folder.path()).size(), 2u);
  EXPECT_THROW(metafile.SaveToFile(folder.file("missing/chart.pict").c_str()), LException);
}
