/*
 * Sends the bands of a page as image packets through a sender that writes to a sink on the
 * spooler. Page start stores the page geometry and patched command templates, then sends the
 * opening command groups. A band goes out as it is or, when merging is on, is first interleaved
 * into six-byte pixels. Page end flushes the sender before the closing groups, so the packets
 * leave ahead of them. Initialize has to succeed before bands are sent, because it builds the
 * sender.
 */
#include "Ct3OutputStage.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "CPRTInfoSet.h"
#include "Htm2Exception.h"
#include "InkConsumptionClient.h"
#include "OutputMessages.h"
#include "ParamStore.h"
#include "ParamTable.h"
#include "StageValues.h"
#include "TrovParamIds.h"

namespace pipeline {

namespace {

namespace ct3id {
inline constexpr int32_t kImageResX = 526;
inline constexpr int32_t kImageResY = 527;
inline constexpr int32_t kPrintableWidth = 817;
inline constexpr int32_t kPrintableHeight = 818;
inline constexpr int32_t kUnidirectional = 2324;
inline constexpr int32_t kImageMerge = 836;
inline constexpr int32_t kTemplateImage = 2349;
inline constexpr int32_t kTemplatePage = 2350;
inline constexpr int32_t kPageImageCommand = 2351;
inline constexpr int32_t kPageCommand = 2352;
inline constexpr int32_t kMarginDefault = 71;
// The patched fields lie in the last 14 bytes of the image template.
inline constexpr int32_t kTemplateMinimum = 14;
} // namespace ct3id

inline constexpr char kCt3PageNew[] = "new fail(CT3Page)\n";
// Four bytes from the main image, then one byte for each of the two ink planes below.
inline constexpr int32_t kMergedPixelBytes = 6;
inline constexpr int32_t kInkPlane4 = 227;
inline constexpr int32_t kInkPlane5 = 228;

bool IsColourImage(int32_t type) { return type == 1 || type == 2 || type == -1 || type == -2; }

int32_t Width(const AreaInfo& a) { return std::max(a.band_rect.right - a.band_rect.left, 0); }
int32_t Height(const AreaInfo& a) { return std::max(a.band_rect.bottom - a.band_rect.top, 0); }

const uint8_t* FirstPlane(const BandBmpInfo2& bitmap) {
  return bitmap.pp_bits != nullptr ? bitmap.pp_bits[0] : nullptr;
}

// Writes the most significant byte first: 0x1234 with size 2 becomes 0x12, 0x34. The caller must
// make sure that at + size fits in the vector.
void PutBigEndian(std::vector<uint8_t>& bytes, size_t at, uint32_t value, int32_t size) {
  for (int32_t k = 0; k < size; ++k)
    bytes[at + static_cast<size_t>(k)] = static_cast<uint8_t>(value >> (8 * (size - 1 - k)));
}

// The store is read as integers, of which only the low byte is kept. A value that cannot be read
// gives an empty vector, which FillPageGeometry treats as an absent template.
std::vector<uint8_t> BytesOf(const ParamStore* store, int32_t id) {
  std::vector<int32_t> values;
  std::vector<uint8_t> bytes;
  if (ReadStageInts(store, id, values) != TROV_OK) return bytes;
  bytes.reserve(values.size());
  for (int32_t v : values) bytes.push_back(static_cast<uint8_t>(v));
  return bytes;
}

} // namespace

Ct3OutputStage::Ct3OutputStage() = default;

// The sender goes before the channel it writes to.
Ct3OutputStage::~Ct3OutputStage() { ReleaseResources(); }

// The base releases its part last, because the sink was built on spooler_.
void Ct3OutputStage::ReleaseResources() {
  sender_.reset();
  sink_.reset();
  OutputStageBase::ReleaseResources();
}

// The base runs first, as spooler_ is needed for the sink.
TrovResult Ct3OutputStage::Initialize(int32_t spoolType, void (*spoolFunction)(), void* userData) {
  if (TrovResult r = OutputStageBase::Initialize(spoolType, spoolFunction, userData); r != TROV_OK) return r;
  if (spooler_ == nullptr) return TROV_ERR_INTERNAL;
  // On a repeated call the old sender must go before the sink it writes to is replaced.
  sender_.reset();
  // If the sink cannot be allocated, sender_ stays null, so the one check below covers both
  // failures.
  sink_.reset(new (std::nothrow) SpoolerSink(*spooler_));
  if (sink_ != nullptr) sender_ = htm2::PacketSender::Create(*sink_);
  if (sender_ == nullptr) {
    Report(kCt3PageNew);
    return TROV_ERR_MEMORY;
  }
  return TROV_OK;
}

// The job start of the base without the ink consumption client's.
TrovResult Ct3OutputStage::StartJob() {
  // Carries a result that does not stop the job start: the page state is still set up, and the
  // caller gets it at the end.
  TrovResult remembered = TROV_OK;
  if (TrovResult r = StartJobCommands(remembered); r != TROV_OK) return r;
  firstPage_ = 1;
  pageOpen_ = 1;
  return remembered;
}

// The geometry is stored before any command is sent, and also when commands are disabled.
TrovResult Ct3OutputStage::StartPage(CPRTInfoSet* pageRecords, int32_t inkNum, const int32_t* printInkCodes,
                                     const uint8_t* halftoneInkCodes, int32_t, int32_t) {
  int32_t pageMode = 0;
  if (TrovResult r = TakePageInks(pageRecords, inkNum, printInkCodes, halftoneInkCodes, pageMode); r != TROV_OK)
    return r;
  if (TrovResult r = FillPageGeometry(); r != TROV_OK) return r;
  if (CommandsEnabled()) {
    if (TrovResult r = EndMark(); r != TROV_OK) return r;
    if (TrovResult r = PageStartCommands(); r != TROV_OK) return r;
    if (TrovResult r = WaitEmpty(); r != TROV_OK) return r;
  }
  // Cleared only after everything above has succeeded, so a failed first page leaves the flag set
  // and the next attempt sends the first-page group again.
  firstPage_ = 0;
  pageOpen_ = 1;
  pageEndedInRepeat_ = 0;
  return TROV_OK;
}

// Stores the image resolution, the printable size and the direction flag, then builds the two page
// commands from their templates. The first image stands for the whole page.
TrovResult Ct3OutputStage::FillPageGeometry() {
  if (store_ == nullptr || records_ == nullptr || records_->images.empty()) return TROV_ERR_INTERNAL;
  const IMAGE_INFO& first = records_->images[0];
  auto set = [&](int32_t id, int32_t value) { return store_->SetValue(id, &value, 1, false); };
  // A failed store counts as an error only if the store has this id at all; a store without it is
  // accepted.
  if (TrovResult r = set(ct3id::kImageResX, first.image_res_x); r != TROV_OK && StageHasValue(store_, ct3id::kImageResX))
    return r;
  if (TrovResult r = set(ct3id::kImageResY, first.image_res_y); r != TROV_OK && StageHasValue(store_, ct3id::kImageResY))
    return r;
  // far starts at the default because the read of its margin below is optional, while the near
  // margin and the paper size are required.
  int32_t paper = 0, near = 0, far = ct3id::kMarginDefault;
  if (ReadStageInt(store_, paramid::kPaperMargin530, &near) != TROV_OK ||
      ReadStageInt(store_, paramid::kPaperWidth, &paper) != TROV_OK ||
      !StageHasValue(store_, ct3id::kPrintableWidth))
    return TROV_ERR_INTERNAL;
  ReadStageInt(store_, paramid::kPaperMargin529, &far);
  // A paper width of 2100 with margins of 71 on both sides leaves 1958.
  if (TrovResult r = set(ct3id::kPrintableWidth, paper - near - far); r != TROV_OK) return r;
  // Both margins are set back before the vertical pass; otherwise a missing top margin would take
  // over the horizontal one.
  near = 0;
  far = ct3id::kMarginDefault;
  if (ReadStageInt(store_, paramid::kPaperMarginBottom, &near) != TROV_OK ||
      ReadStageInt(store_, paramid::kPaperHeight, &paper) != TROV_OK ||
      !StageHasValue(store_, ct3id::kPrintableHeight))
    return TROV_ERR_INTERNAL;
  ReadStageInt(store_, paramid::kPaperMarginTop, &far);
  if (TrovResult r = set(ct3id::kPrintableHeight, paper - near - far); r != TROV_OK) return r;
  int32_t bidirectional = 1;
  // The flag becomes 1 only when the bidirectional value is present and 0; a missing value counts
  // as bidirectional.
  const bool hasBidirectional = ReadStageInt(store_, paramid::kBidirectional, &bidirectional) == TROV_OK;
  set(ct3id::kUnidirectional, hasBidirectional && bidirectional == 0 ? 1 : 0);

  int32_t unitsX = 0, unitsY = 0, divisor = 0;
  std::vector<uint8_t> image = BytesOf(store_, ct3id::kTemplateImage);
  const std::vector<uint8_t> page = BytesOf(store_, ct3id::kTemplatePage);
  // The commands are built only if all three numbers are non-zero and both templates are usable.
  const bool patch = ReadStageInt(store_, outid::kAreaUnitsX, &unitsX) == TROV_OK && unitsX != 0 &&
                     ReadStageInt(store_, outid::kAreaUnitsY, &unitsY) == TROV_OK && unitsY != 0 &&
                     ReadStageInt(store_, outid::kAreaDivisorX, &divisor) == TROV_OK && divisor != 0 &&
                     // A shorter template has no room for the fields: it counts as absent.
                     image.size() >= static_cast<size_t>(ct3id::kTemplateMinimum) && !page.empty();
  // Both commands are set empty rather than skipped, so that those of an earlier page do not stay
  // in force.
  if (!patch) {
    store_->SetValue(ct3id::kPageImageCommand, nullptr, 0, false);
    store_->SetValue(ct3id::kPageCommand, nullptr, 0, false);
    return TROV_OK;
  }
  const size_t n = image.size();
  // The fields are placed from the end of the template. With 40 bytes, the divisor takes bytes 26
  // and 27, the X units 30 to 33 and the Y units 36 to 39; the bytes between keep the template's
  // values. Only the low 16 bits of the divisor are written.
  PutBigEndian(image, n - 14, static_cast<uint32_t>(divisor) & 0xFFFFu, 2);
  PutBigEndian(image, n - 10, static_cast<uint32_t>(unitsX), 4);
  PutBigEndian(image, n - 4, static_cast<uint32_t>(unitsY), 4);
  if (TrovResult r = store_->SetValue(ct3id::kPageImageCommand, image.data(), static_cast<int32_t>(n), false); r != TROV_OK)
    return r;
  return store_->SetValue(ct3id::kPageCommand, page.data(), static_cast<int32_t>(page.size()), false);
}

// Passes the thread count to the packet builder and sends the groups that open a page. Without a
// resource there are no groups to send, which counts as success.
TrovResult Ct3OutputStage::PageStartCommands() {
  int32_t threads = 0;
  if (ReadStageInt(store_, paramid::kHtThreadNum, &threads) != TROV_OK) return TROV_ERR_PARAM_OUTRANGE;
  if (sender_ != nullptr) sender_->Builder().SetThreadCount(threads);
  int32_t pageMode = 0;
  if (ReadPageMode(&pageMode) != TROV_OK || pageMode > 2) return TROV_ERR_PARAM_OUTRANGE;
  if (resource_ == nullptr) return TROV_OK;
  // The first page sends group 3 and then group 4, whatever its mode. Later pages send group 4 in
  // modes 0 and 2 and nothing in mode 1.
  if (firstPage_ != 0) {
    if (TrovResult r = SendGroup(3, kKindFirstPageGroup); r != TROV_OK) return r;
    return SendGroup(4, kKindPageGroups);
  }
  if (pageMode == 0 || pageMode == 2) return SendGroup(4, kKindPageGroups);
  return TROV_OK;
}

// Sends one band, either merged from several images or directly from a single one. With commands
// disabled it succeeds without looking at its arguments.
TrovResult Ct3OutputStage::OutputPageImage(int32_t areaNum, const AreaInfo* areas, int32_t bitmapNum,
                                           const BandBmpInfo2* bitmaps, int32_t imageNum, const IMAGE_INFO* images) {
  if (!CommandsEnabled()) return TROV_OK;
  if (areaNum <= 0 || bitmapNum <= 0 || imageNum <= 0 || areas == nullptr || bitmaps == nullptr || images == nullptr)
    return TROV_ERR_PARAM;
  int32_t merge = 0;
  ReadStageInt(store_, ct3id::kImageMerge, &merge);
  // A lone image that is not a colour image has nothing to be merged with, so it takes the direct
  // path even when merging is on.
  const bool merging = merge != 0 && !(imageNum == 1 && !IsColourImage(images[0].data_type));
  if (merging) return MergeBand(areaNum, areas, bitmapNum, bitmaps, imageNum, images);
  // The direct path sends one bitmap of one image, so several of either need merging.
  if (imageNum > 1 || bitmapNum > 1) return TROV_ERR_PARAM_OUTRANGE;
  const IMAGE_INFO& image = images[0];
  // A single-channel image of type 3 is accepted only with channel code 100 or 101; missing codes
  // are refused too.
  if (image.data_type == 3 && image.data_ch_num == 1 &&
      (image.p_data_ch_code == nullptr || (image.p_data_ch_code[0] != 100 && image.p_data_ch_code[0] != 101)))
    return TROV_ERR_PARAM_OUTRANGE;
  // The bitmap names its area by index, which must be checked before areas is read.
  const int32_t a = bitmaps[0].area_info_index;
  if (a < 0 || a >= areaNum) return TROV_ERR_PARAM;
  return SendImage(areas[a], FirstPlane(bitmaps[0]), bitmaps[0].bytes_for_next_line, image, image.image_size_x);
}

// Interleaves the band's bitmaps into one image of six bytes per pixel: bytes 0 to 3 from the main
// image, byte 4 from plane 227 and byte 5 from plane 228. Area 0 sets the size and position of the
// result.
TrovResult Ct3OutputStage::MergeBand(int32_t areaNum, const AreaInfo* areas, int32_t bitmapNum,
                                     const BandBmpInfo2* bitmaps, int32_t imageNum, const IMAGE_INFO* images) {
  if (sender_ == nullptr) return TROV_ERR_INTERNAL;
  sender_->Builder().SetInkFlag(true);
  const int32_t W = Width(areas[0]);
  const int32_t H = Height(areas[0]);
  const size_t row = static_cast<size_t>(W) * kMergedPixelBytes;
  try {
    // The zero fill matters: channels that no bitmap supplies, and pixels outside a smaller area,
    // stay 0.
    merged_.assign(row * static_cast<size_t>(H), 0);
  } catch (const std::bad_alloc&) {
    return TROV_ERR_MEMORY;
  }
  // Bitmap i belongs to image i, so entries without a partner are ignored.
  for (int32_t i = 0; i < bitmapNum && i < imageNum; ++i) {
    const BandBmpInfo2& bitmap = bitmaps[i];
    const IMAGE_INFO& image = images[i];
    const int32_t a = bitmap.area_info_index;
    const uint8_t* bits = FirstPlane(bitmap);
    // A bitmap with a bad area index or no data is skipped, not treated as an error; its channels
    // stay 0.
    if (a < 0 || a >= areaNum || bits == nullptr) continue;
    int32_t at = -1, size = 0;
    // A six-channel image also gives only its first four bytes, since the last two places belong
    // to the single ink planes.
    if (image.data_type == 2 || (image.data_type == 3 && (image.data_ch_num == 4 || image.data_ch_num == 6))) {
      at = 0;
      size = 4;
    } else if ((image.data_type == 3 || image.data_type == 16) && image.data_ch_num == 1 &&
               image.p_data_ch_code != nullptr &&
               (image.p_data_ch_code[0] == kInkPlane4 || image.p_data_ch_code[0] == kInkPlane5)) {
      at = image.p_data_ch_code[0] == kInkPlane4 ? 4 : 5;
      size = 1;
    }
    // Images of other kinds have no place in the merged pixel and are left out.
    if (at < 0) continue;
    // Another area may be larger than area 0: only what falls inside the merged image is copied.
    const int32_t w = std::min(Width(areas[a]), W);
    const int32_t h = std::min(Height(areas[a]), H);
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* line = bits + static_cast<int64_t>(y) * bitmap.bytes_for_next_line;
      uint8_t* out = merged_.data() + static_cast<size_t>(y) * row;
      // Pixels are copied one at a time because source and target steps differ. For plane 228,
      // pixel 2 lands at byte 2 * 6 + 5 = 17 of the row.
      for (int32_t x = 0; x < w; ++x)
        std::memcpy(out + static_cast<size_t>(x) * kMergedPixelBytes + at,
                    line + static_cast<int64_t>(x) * image.bytes_for_next_pixel, static_cast<size_t>(size));
    }
  }
  // The copy keeps the first image's resolution; type 3 with six channels makes SendImage choose
  // the ink format for six channels.
  IMAGE_INFO merged = images[0];
  merged.data_type = 3;
  merged.data_ch_num = kMergedPixelBytes;
  merged.bytes_for_next_pixel = kMergedPixelBytes;
  return SendImage(areas[0], merged_.data(), static_cast<int32_t>(row), merged, images[0].image_size_x);
}

// Describes one band as a packet and gives it to the sender. Both the direct and the merged path
// end here, so the format and size checks apply to both.
TrovResult Ct3OutputStage::SendImage(const AreaInfo& area, const uint8_t* data, int32_t lineBytes,
                                     const IMAGE_INFO& image, int32_t imageWidth) {
  int32_t format = 0;
  switch (image.data_type) {
    case 1: format = htm2::kFormatRgb; break;
    case 2: format = htm2::kFormatCmyk; break;
    case 3: format = htm2::kFormatInkBase + image.data_ch_num; break;
    default: return TROV_ERR_PARAM;
  }
  if (sender_ == nullptr) return TROV_ERR_INTERNAL;
  const int32_t rows = Height(area);
  // An empty area is a success and is tested before the data pointer, which may then be null.
  if (rows == 0) return TROV_OK;
  if (data == nullptr) return TROV_ERR_PARAM;
  return htm2::CatchPacketErrors([&]() -> TrovResult {
    htm2::PacketBand band;
    band.SetFormat(format);
    band.lines = rows;
    // A reader takes a line's pixel count from 'W': the lines are the area's width, at most
    // the image's.
    band.width = imageWidth > 0 ? std::min(imageWidth, Width(area)) : Width(area);
    band.stride = lineBytes;
    band.data = data;
    // The packed size is computed from the band's own fields, so it comes after they are set.
    const int64_t packed = band.ComputePackedBytes();
    // Both sizes are stored as 32-bit values below. For instance, 40000 rows of 60000 bytes make
    // 2400000000, above the limit of 2147483647, and the band is refused.
    if (packed > INT32_MAX || static_cast<int64_t>(rows) * lineBytes > INT32_MAX) return TROV_ERR_PARAM_OUTRANGE;
    band.packedBytes = static_cast<int32_t>(packed);
    band.packetId = 0;
    band.d = image.image_res_x;
    band.x = area.band_rect.left;
    band.y = area.band_rect.top;
    band.w = band.width;
    band.height = rows;
    band.bytes = rows * lineBytes;
    band.l = 1;
    band.i = 0;
    band.j = area.band_rect.top;
    return sender_->Send(band);
  });
}

TrovResult Ct3OutputStage::FlushSender() {
  if (sender_ == nullptr) return TROV_ERR_INTERNAL;
  return htm2::CatchPacketErrors([&] { return sender_->Flush(); });
}

// Flushes the packets first but holds back a failure, so that the page counts, the end mark and
// the wait still take place. A flush error is then returned in preference to the result of the
// wait.
TrovResult Ct3OutputStage::EndPage(int32_t terminate, int32_t pageMode) {
  const TrovResult flushed = FlushSender();
  if (TrovResult r = EndPageCounts(terminate, pageMode); r != TROV_OK) return r;
  if (TrovResult r = EndMark(); r != TROV_OK) return r;
  // A page whose packets did not all leave gets no page-end groups.
  if (flushed == TROV_OK && CommandsEnabled() && resource_ != nullptr)
    if (TrovResult r = SendPageEndGroups(terminate, pageMode); r != TROV_OK) return r;
  const TrovResult waited = WaitEmpty();
  return flushed != TROV_OK ? flushed : waited;
}

// Ends the client's job before asking for the amounts, so it belongs after the last page. The
// caller passes the room in destination as count and is not told how many values were filled in.
TrovResult Ct3OutputStage::ReadJobInkAmounts(int32_t* destination, int32_t count) {
  if (client_ == nullptr) return TROV_ERR_INTERNAL;
  if (destination == nullptr || count < 0) return TROV_ERR_PARAM;
  if (TrovResult r = client_->EndJob(); r != TROV_OK) return r;
  int32_t num = count;
  return client_->GetValue(SVIDS32_SV_INK_AMOUNT, destination, &num);
}

// Remaining packets have to leave before the base shuts down. If the flush fails, the base is not
// terminated and the caller gets the error.
TrovResult Ct3OutputStage::Terminate() {
  if (sender_ != nullptr)
    if (TrovResult r = FlushSender(); r != TROV_OK) return r;
  return OutputStageBase::Terminate();
}

// The repeat framing of the base, without the ink consumption client.
TrovResult Ct3OutputStage::StartRepeatMode() {
  // With client_ moved away, the base finds a null client and runs only the framing. The client is
  // put back whether or not the base succeeds, because ReadJobInkAmounts needs it later.
  auto client = std::move(client_);
  const TrovResult r = OutputStageBase::StartRepeatMode();
  client_ = std::move(client);
  return r;
}

TrovResult Ct3OutputStage::DoRepeat() {
  // Hides the client from the base during the repeat in the same way as StartRepeatMode.
  auto client = std::move(client_);
  const TrovResult r = OutputStageBase::DoRepeat();
  client_ = std::move(client);
  return r;
}

TrovResult Ct3OutputStage::EndRepeatMode() {
  // The client returns to its member even when the base fails, so the job can still read its ink
  // amounts.
  auto client = std::move(client_);
  const TrovResult r = OutputStageBase::EndRepeatMode();
  client_ = std::move(client);
  return r;
}

TrovResult Ct3OutputStage::SetValue(int32_t id, const void* data, int32_t count) {
  return store_ != nullptr ? store_->SetValue(id, data, count, false) : TROV_ERR_INTERNAL;
}

// TROV_OK only means that the lookup was made; the caller has to examine the pointer it receives.
TrovResult Ct3OutputStage::GetValuePointer(int32_t id, const ParamEntry** out) const {
  if (store_ == nullptr || store_->Table() == nullptr) return TROV_ERR_INTERNAL;
  if (out == nullptr) return TROV_ERR_PARAM;
  *out = static_cast<const ParamTable*>(store_->Table())->FindEntry(id);
  return TROV_OK;
}

TrovResult Ct3OutputStage::GetValueCount(int32_t id, int32_t* count) const {
  return store_ != nullptr ? store_->GetValueCount(id, count, false) : TROV_ERR_INTERNAL;
}

} // namespace pipeline
