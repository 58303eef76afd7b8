/*
 * Writes a page's ink planes to raw files, with a text file describing their geometry. An open
 * call starts the page through StartPage, fills in the geometry, has WriteDescription create the
 * text file from it, then creates the raw file and appends its name to the text. WriteLines then
 * puts blocks of lines at their place in that file, and PadPage adds blank lines from the last one
 * written down to the page height. The calls share the page record, the file names and
 * linesWritten_ without a lock, so they must come one after another.
 */
#include "ImageDump.h"

#include <cstdio>
#include <new>

#include "common/FormatText.h"
#include "common/TraceFile.h"

namespace pipeline {

namespace {

constexpr size_t kNameCapacity = 260;

bool AppendText(const std::string& path, const std::string& text) {
  TraceFile file(path, kTraceAppendUpdate);
  return file.Open() && file.Write(text.data(), text.size()) == text.size();
}

bool CreateFile(const std::string& path, int8_t mode) {
  TraceFile file(path, mode);
  return file.Open();
}

// A text that does not fit comes back empty. The callers test file names for that; a description
// line that fails is merely left out.
std::string Format(const char* format, auto... args) {
  char text[kNameCapacity];
  return FormatText(text, sizeof text, format, args...) < 0 ? std::string() : std::string(text);
}

} // namespace

void ImageDump::Reset(bool on) {
  // The next page is numbered 1 again. The page record and linesWritten_ keep their old values
  // until StartPage.
  pageCounter_ = 0;
  for (std::string& name : fileNames_) name.clear();
  description_.clear();
  on_ = on;
}

TrovResult ImageDump::StartPage(int32_t inkNum, const int32_t* inkCodes) {
  // The description holds 20 inks: more are refused rather than cut.
  if (inkNum < 0 || inkNum > kImageDumpMaxInks) return TROV_ERR_PARAM;
  // Counted before any file is created, so a page whose files fail still uses up its number.
  ++pageCounter_;
  linesWritten_ = 0;
  for (std::string& name : fileNames_) name.clear();
  // A fresh record sets the fields that only one of the two open calls fills, such as
  // bytesToNextPixel, back to 0.
  page_ = ImageDumpPage{};
  page_.inkNum = static_cast<int16_t>(inkNum);
  for (int32_t i = 0; i < inkNum; ++i) page_.inkCodes[static_cast<size_t>(i)] = inkCodes[i];
  return TROV_OK;
}

TrovResult ImageDump::WriteDescription(const char* folder, const char* name) {
  // The name is made from the page record, so the caller must have set the geometry first. It
  // carries no page number, unlike the raw file's name.
  description_ = Format("%s%s%dx%d_%dbit_%dc.ini", folder, name, page_.width, page_.height, page_.bitsPerPixel,
                        page_.inkNum);
  if (description_.empty() || !CreateFile(description_, kTraceWrite)) return TROV_ERR_SPOOL;
  std::string block = Format("[Information_Page_%d]\n\n", pageCounter_);
  block += Format("data_type=%d\n", page_.dataType) + Format("h_resolution=%d\n", page_.hResolution) +
           Format("v_resolution=%d\n", page_.vResolution) + Format("h_size=%d\n", page_.width) +
           Format("v_size=%d\n", page_.height) + Format("head_num=%d\n", page_.headNum) +
           Format("bit_p_pixel=%d\n", page_.bitsPerPixel) + Format("byte_p_next_color=%d\n", page_.bytesToNextColor) +
           Format("bytes_for_next_pixel=%d\n", page_.bytesToNextPixel) +
           Format("byte_p_next_line=%d\n", page_.bytesToNextLine) +
           Format("byte_width_p_color=%d\n", page_.bytesPerColorLine) + Format("ink_num=%d\n", page_.inkNum);
  for (int32_t i = 0; i < page_.inkNum; ++i) block += Format("ink_code[%d]=%d\n", i, page_.inkCodes[static_cast<size_t>(i)]);
  block += "\n\n";
  if (!AppendText(description_, block)) return TROV_ERR_SPOOL;
  return TROV_OK;
}

TrovResult ImageDump::OpenHeadImage(const char* folder, const char* name, int32_t hResolution, int32_t vResolution,
                                    int32_t width, int32_t height, int32_t inkNum, const int32_t* inkCodes,
                                    int32_t bitsPerPixel, int32_t lineBytes) {
  if (folder == nullptr || name == nullptr || inkCodes == nullptr) return TROV_ERR_PARAM;
  // Tested after the null checks, so null arguments are refused even while the dump is off.
  if (!on_) return TROV_OK;
  if (TrovResult result = StartPage(inkNum, inkCodes); result != TROV_OK) return result;
  page_.dataType = 0;
  page_.hResolution = static_cast<int16_t>(hResolution);
  page_.vResolution = static_cast<int16_t>(vResolution);
  page_.width = width;
  page_.height = height;
  page_.bitsPerPixel = static_cast<int16_t>(bitsPerPixel);
  page_.headNum = 1;
  // Rounds the bits of one ink's line up to whole bytes: 1001 pixels of 2 bits are 2002 bits, and
  // (2002 + 7) / 8 gives 251.
  const int64_t colorLine = (static_cast<int64_t>(width) * bitsPerPixel + 7) / 8;
  // Checked in 64 bits before the narrowing casts below; inkNum is already within 0 to 20 thanks
  // to StartPage.
  if (colorLine < 0 || colorLine * inkNum > INT32_MAX) return TROV_ERR_PARAM;
  page_.bytesPerColorLine = page_.bytesToNextColor = static_cast<int32_t>(colorLine);
  // Only whether lineBytes is zero matters, not its size. With 4 inks of 251 bytes the description
  // says 1004 when it is 0, else 251.
  page_.bytesToNextLine = lineBytes != 0 ? page_.bytesPerColorLine : static_cast<int32_t>(inkNum * colorLine);
  try {
    // One ink's line of zero bytes, which PadPage writes once per ink.
    blankLine_.assign(static_cast<size_t>(colorLine), 0);
  } catch (const std::bad_alloc&) {
    return TROV_ERR_MEMORY;
  }
  if (TrovResult result = WriteDescription(folder, name); result != TROV_OK) return result;
  std::string list;
  for (int32_t k = 0; k < page_.headNum; ++k) {
    fileNames_[static_cast<size_t>(k)] = Format("%s%s%dx%d_%dbit_%dc_%dh_%dp.RAW", folder, name, width, height,
                                                bitsPerPixel, inkNum, k, pageCounter_);
    if (fileNames_[static_cast<size_t>(k)].empty() || !CreateFile(fileNames_[static_cast<size_t>(k)], kTraceWriteBinary))
      return TROV_ERR_SPOOL;
    list += Format("head%d_page%d_filename=", k, pageCounter_) + fileNames_[static_cast<size_t>(k)] + "\n";
  }
  return AppendText(description_, list + "\n") ? TROV_OK : TROV_ERR_SPOOL;
}

TrovResult ImageDump::OpenConvImage(const char* folder, const char* name, int32_t width, int32_t height, int32_t inkNum,
                                    const int32_t* inkCodes, int32_t convIndex, int32_t hResolution,
                                    int32_t vResolution, int32_t pixelBytes) {
  if (folder == nullptr || name == nullptr || inkCodes == nullptr) return TROV_ERR_PARAM;
  if (!on_) return TROV_OK;
  if (TrovResult result = StartPage(inkNum, inkCodes); result != TROV_OK) return result;
  // Keeps the 32-bit product inkNum * width below from overflowing.
  if (static_cast<int64_t>(width) * inkNum > INT32_MAX || width < 0) return TROV_ERR_PARAM;
  page_.dataType = 1;
  page_.hResolution = static_cast<int16_t>(hResolution);
  page_.vResolution = static_cast<int16_t>(vResolution);
  page_.width = width;
  page_.height = height;
  page_.bitsPerPixel = 8;
  page_.headNum = 1;
  // At 8 bits per pixel, one ink's line has as many bytes as the page has pixels across.
  page_.bytesPerColorLine = page_.bytesToNextColor = width;
  page_.bytesToNextLine = inkNum * width;
  if (pixelBytes != 0) {
    // These distances only go into the description; WriteLines takes its layout from its own
    // arguments.
    page_.bytesToNextPixel = pixelBytes;
    if (pixelBytes == 1) {
      page_.bytesToNextLine = width;
      page_.bytesToNextColor = 2 * width;
    } else {
      page_.bytesToNextColor = 1;
    }
  }
  if (TrovResult result = WriteDescription(folder, name); result != TROV_OK) return result;
  fileNames_[0] = Format("%s%s%dx%d_%dbit_%dc_%d_%dp.RAW", folder, name, width, height, 8, inkNum, convIndex,
                         pageCounter_);
  if (fileNames_[0].empty() || !CreateFile(fileNames_[0], kTraceWriteBinary)) return TROV_ERR_SPOOL;
  const std::string list = Format("conv%d_page%d_filename=", 0, pageCounter_) + fileNames_[0] + "\n\n";
  return AppendText(description_, list) ? TROV_OK : TROV_ERR_SPOOL;
}

TrovResult ImageDump::WriteLines(const uint8_t* source, int32_t firstLine, int32_t colorLineBytes, int32_t lineCount,
                                 int32_t inkNum, int64_t planeDistance) {
  TrovResult result = TROV_OK;
  if (on_) {
    if (source == nullptr) return TROV_ERR_PARAM;
    if (inkNum < 0 || inkNum > kImageDumpMaxInks || colorLineBytes < 0) return TROV_ERR_PARAM;
    std::vector<uint8_t> line;
    try {
      // A line in the file holds the inks' lines one after another: 4 inks of 100 bytes make 400.
      line.resize(static_cast<size_t>(inkNum) * static_cast<size_t>(colorLineBytes));
    } catch (const std::bad_alloc&) {
      return TROV_ERR_MEMORY;
    }
    TraceFile file(fileNames_[0], kTraceReadBinaryUpdate);
    if (fileNames_[0].empty() || !file.Open()) return TROV_ERR_SPOOL;
    for (int32_t l = 0; l < lineCount && result == TROV_OK; ++l) {
      // The place follows from the line number, not from earlier writes: with firstLine 10, l 2
      // and 400 bytes a line, the offset is 12 * 400 = 4800.
      const int64_t offset = (static_cast<int64_t>(firstLine) + l) * static_cast<int64_t>(line.size());
      for (int32_t c = 0; c < inkNum; ++c)
        for (int32_t x = 0; x < colorLineBytes; ++x)
          line[static_cast<size_t>(c) * static_cast<size_t>(colorLineBytes) + static_cast<size_t>(x)] =
              source[static_cast<int64_t>(l) * colorLineBytes + x + c * planeDistance];
      if (std::fseek(file.Stream(), static_cast<long>(offset), SEEK_SET) != 0 ||
          file.Write(line.data(), line.size()) != line.size())
        result = TROV_ERR_SPOOL;
    }
  }
  // Set while the dump is off and after a failed write too. It is the end of the latest block, not
  // a total, so blocks must come in rising order for PadPage to start at the right line.
  linesWritten_ = firstLine + lineCount;
  return result;
}

TrovResult ImageDump::PadPage() {
  TrovResult result = TROV_OK;
  if (on_ && linesWritten_ < page_.height) {
    // Must equal the line size WriteLines used, or the blank lines would land at wrong offsets.
    const size_t lineBytes = static_cast<size_t>(page_.inkNum) * blankLine_.size();
    for (int32_t k = 0; k < page_.headNum && result == TROV_OK; ++k) {
      TraceFile file(fileNames_[static_cast<size_t>(k)], kTraceReadBinaryUpdate);
      if (fileNames_[static_cast<size_t>(k)].empty() || !file.Open()) {
        result = TROV_ERR_SPOOL;
        break;
      }
      for (int32_t l = linesWritten_; l < page_.height && result == TROV_OK; ++l) {
        if (std::fseek(file.Stream(), static_cast<long>(static_cast<int64_t>(l) * static_cast<int64_t>(lineBytes)),
                       SEEK_SET) != 0)
          result = TROV_ERR_SPOOL;
        // After a failed seek the result stops this loop, so nothing is written at a wrong place.
        for (int32_t c = 0; c < page_.inkNum && result == TROV_OK; ++c)
          if (file.Write(blankLine_.data(), blankLine_.size()) != blankLine_.size()) result = TROV_ERR_SPOOL;
      }
    }
  }
  // Set after a failure as well, so a second call adds nothing.
  linesWritten_ = page_.height;
  return result;
}

} // namespace pipeline
