// prnpicture FILE.prn: draws the page a printer data file prints, one colour per ink, as the PNG
// of the same name beside it, and prints that file's path.
#include <cstdio>

#include "PrnPicture.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: prnpicture FILE.prn (writes FILE.png beside it)\n");
    return 2;
  }
  const prnpicture::PrnPictureResult result = prnpicture::WritePrnPicture(argv[1]);
  if (!result.ok) {
    std::fprintf(stderr, "prnpicture: %s\n", result.message.c_str());
    return 1;
  }
  std::printf("%s\n", result.picture.c_str());
  return 0;
}
