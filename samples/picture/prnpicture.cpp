// prnpicture FILE.prn: draws the page a printer data file prints, one colour per ink, as the PNG
// of the same name beside it, and prints that file's path.
#include <cstdio>
#include <new>

#include "PrnPicture.h"
#include "platform/PendingFile.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: prnpicture FILE.prn (writes FILE.png beside it)\n");
    return 2;
  }
  platform::RemovePendingFilesOnSignal(); // an interrupted run leaves no hidden picture behind
  prnpicture::PrnPictureResult result;
  try {
    result = prnpicture::WritePrnPicture(argv[1]);
  } catch (const std::bad_alloc&) {
    // The bounds keep a page's planes and picture well within a machine's memory, but not within
    // any limit a caller may set.
    result.message = std::string("not enough memory to draw ") + argv[1];
  } catch (const std::exception& e) {
    result.message = std::string("cannot draw ") + argv[1] + ": " + e.what();
  }
  if (!result.ok) {
    std::fprintf(stderr, "prnpicture: %s\n", result.message.c_str());
    return 1;
  }
  std::printf("%s\n", result.picture.c_str());
  return 0;
}
