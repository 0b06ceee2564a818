/*
 * Records drawing into a picture and exports it. TMetafileCanvas opens the picture on a private
 * port, and its destructor closes it and passes it to TMetafile, which owns it from then on. The
 * canvas keeps a plain pointer to the metafile, so it must be destroyed first, and the metafile
 * has no new picture until then.
 */
#include "widgets/controls/metafiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>

#include "host/host_files.h"
#include "platform/clipboard.h"

namespace {

// Writes all of n bytes; false on any failure.
bool WriteAll(int fd, uint8_t const* data, size_t n) {
  while (n > 0) {
    // A write may take only part of the data: if 400 of 1000 bytes go out, the loop continues with
    // the other 600. An interrupted call is repeated.
    ssize_t w = ::write(fd, data, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    data += w;
    n -= size_t(w);
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// TMetafile

TMetafile::TMetafile() : TGraphic(16) {}

TMetafile::~TMetafile() { KillPicture(mPicture); }

void TMetafile::TakeRecording(PicHandle picture) {
  // Without this check, handing over the handle already held would dispose of it and then keep it.
  if (picture == mPicture) return;
  KillPicture(mPicture);
  mPicture = picture;
}

void TMetafile::CopyToClipboard() {
  if (mPicture == nullptr) return;
  UScrap::SetData(ResType_Picture, mPicture->data.data(), int32_t(mPicture->data.size()), true);
}

void TMetafile::SaveToFile(AnsiString const& name) {
  if (mPicture == nullptr) return;
  std::string path = host_process_filename(name.c_str(), 2);
  if (path.empty()) throw LException(-1, "the picture file cannot be opened");
  // A new file in the same folder, so that the rename replaces the old one in one step;
  // its own short name, so that a long name cannot make it too long.
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  static std::atomic<unsigned> counter{0};
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = folder + ".kvtmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // O_EXCL refuses an existing name, so only EEXIST is worth another try with the next counter
    // value.
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) throw LException(-1, "the picture file cannot be opened");
  static uint8_t const header[kPICTFileHeaderSize] = {};
  bool ok = WriteAll(fd, header, sizeof header) && WriteAll(fd, mPicture->data.data(), mPicture->data.size());
  // Flushed before the rename, so that the old file is not replaced by one whose data has not
  // reached the disk. The close runs even after a failure, to release the descriptor.
  if (::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    throw LException(-1, "the picture file cannot be written");
  }
  SetFileCreatorAndType(name.c_str(), FourCC("????"), FourCC("PICT"));
}

// ---------------------------------------------------------------------------------------
// TMetafileCanvas

TMetafileCanvas::TMetafileCanvas(TMetafile* metafile, int) : mMetafile(metafile) {
  if (metafile == nullptr) return;
  StGWorldSaver saver;
  mPort = CreateNewPort();
  if (mPort == nullptr) return;
  SetPort(mPort);
  OpenCPicParams params;
  params.srcRect = MakeRect(0, 0, metafile->Width, metafile->Height);
  // Fixed point with 16 fraction bits: 0x0048 is 72 dots per inch.
  params.hRes = 0x00480000;
  params.vRes = 0x00480000;
  params.version = -2;
  mPicture = OpenCPicture(&params);
}

TMetafileCanvas::~TMetafileCanvas() {
  if (mPort != nullptr) {
    if (mPicture != nullptr) {
      // ClosePicture acts on the current port, hence SetPort. The saver's block ends before
      // DisposePort, so the earlier port is current again by then.
      StGWorldSaver saver;
      SetPort(mPort);
      ClosePicture();
    }
    DisposePort(mPort);
  }
  // Also runs when no port was had: the null picture then replaces the metafile's previous one.
  if (mMetafile != nullptr) mMetafile->TakeRecording(mPicture);
}

void TMetafileCanvas::GetLocalCanvasRect(Rect& r) {
  r = mMetafile == nullptr ? Rect{} : MakeRect(0, 0, mMetafile->Width, mMetafile->Height);
}

bool TMetafileCanvas::SetCanvasPort() {
  if (mPort == nullptr) return false;
  SetPort(mPort);
  return true;
}
