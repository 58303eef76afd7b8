// Jobs, pages, the page set-up values, controller replacement and repeat mode.
#include <cstring>
#include <string>

#include "PageSetupRecords.h"
#include "PipelineInstance.h"
#include "TrovMessages.h"
#include "TrovParamIds.h"

namespace pipeline {

namespace {

constexpr int32_t kValue1072 = 1072;
constexpr int32_t kValue1076 = 1076;
constexpr int32_t kValue1077 = 1077;
constexpr int32_t kValue1078 = 1078;
constexpr int32_t kWhiteInk = 218;

// The types accepted here make ComputeValue2357 look at the image's own channel codes as well as
// at the conversion's output inks.
bool IsInkData(int32_t type) { return type == 3 || type == -3 || (type >= 8 && type <= 23); }
bool IsColorImage(int32_t type) { return type == 1 || type == 2 || type == -1 || type == -2; }

// Stops at the first code that passes the test. A null array counts as holding nothing, and num is
// capped at TROV_INK_NUM_MAX so that a larger count does not lead to more reads.
template <typename Test>
bool CodesContain(int32_t num, const int32_t* codes, Test test) {
  if (codes == nullptr) return false;
  for (int32_t i = 0; i < num && i < TROV_INK_NUM_MAX; ++i)
    if (test(codes[i])) return true;
  return false;
}

} // namespace

// The order check, controller call and second order check form the pattern that the job, page and
// repeat calls share: order_ learns of an event only after the controller accepted it, so a failed
// call can be tried again from the same recorded state.
TrovResult PipelineInstance::StartJob() {
  Mark("TROV_StartJob \t In");
  ClearText();
  if (TrovResult refused = order_.Check(kEventStartJob, 0); refused != TROV_OK) return refused;
  JobControllerInterface* controller = Controller();
  if (controller == nullptr) {
    Message(msg::kJobCtrlNull);
    return TROV_ERR_INTERNAL;
  }
  const TrovResult result = controller->StartJob();
  if (result == TROV_OK) {
    // Each new job begins with repeat mode off, even if the last one ended without EndRepeatMode.
    const int32_t off = 0;
    StoreBytes(paramid::kRepeatMode, &off, 1);
    order_.Check(kEventStartJob, 1);
  }
  Mark("TROV_StartJob \t Out");
  return result;
}

TrovResult PipelineInstance::EndJob() {
  Mark("TROV_EndJob \t In");
  ClearText();
  if (TrovResult refused = order_.Check(kEventEndJob, 0); refused != TROV_OK) return refused;
  JobControllerInterface* controller = Controller();
  if (controller == nullptr) {
    Message(msg::kJobCtrlNull);
    return TROV_ERR_INTERNAL;
  }
  const TrovResult result = controller->EndJob();
  if (result == TROV_OK) order_.Check(kEventEndJob, 1);
  Mark("TROV_EndJob \t Out");
  return result;
}

// Runs the set-up twice, before and after the page records are validated. In between it may swap
// the controller, create the geo edge controller for this page and let one of the two record
// holders take over the caller's data. Failure at any step returns at once, and values already
// stored are not rolled back.
TrovResult PipelineInstance::StartPage(BASE_INFO* base, int32_t imageNum, const IMAGE_INFO* images, int32_t convNum,
                                       const TROV_CONVERT_INFO* convs) {
  Mark("TROV_StartPage \t In");
  ClearText();
  if (TrovResult refused = order_.Check(kEventStartPage, 0); refused != TROV_OK) return refused;
  if (base == nullptr || images == nullptr || convs == nullptr) {
    Message(base == nullptr ? msg::kBaseInfoNull : images == nullptr ? msg::kImageInfoNull : msg::kConvInfoNull);
    return TROV_ERR_PARAM_NOT_SUPPORT;
  }
  // Runs on the caller's own structure, so the paper size that PageSetUp reads back from the store
  // is visible to the caller and to the validation below. It also precedes the read of
  // kStackedSubInstances, so that read sees the updated parameters.
  if (TrovResult result = PageSetUp(*base, imageNum, images, convNum, convs); result != TROV_OK) return result;

  std::vector<int32_t> stacked;
  ReadInts(paramid::kStackedSubInstances, stacked);
  if (!stacked.empty()) {
    const int32_t b = controller_ != nullptr ? controller_->StackCount() : 0;
    const int32_t c = stacked.front();
    // Only the change between none and some matters. A wanted 2 with 1 present keeps the
    // controller, while 0 wanted with 2 present, or 2 wanted with 0 present, replaces it.
    if (!((c == 0 && b == 0) || (c >= 1 && b >= 1))) {
      if (TrovResult result = ReplaceController(); result != TROV_OK) return result;
    }
  }
  if (controller_ == nullptr) {
    Message(msg::kJobCtrlNull);
    return TROV_ERR_INTERNAL;
  }
  // Whatever an earlier page left behind is dropped first, so with no hook, or a hook that returns
  // null, the plain path through pageSet_ is taken.
  geoEdge_.reset();
  geoEdgeActive_ = false;
  if (hooks_.createGeoEdgeController)
    geoEdge_ = hooks_.createGeoEdgeController(
        {spoolType_, imageNum, images, convNum, convs, &store_, controller_.get(), &pageSet_, &trace_.Log()});
  TrovResult validation;
  if (geoEdge_ != nullptr) {
    geoEdge_->SetLogger(&trace_.Log());
    validation = geoEdge_->SetPageInfo(base, imageNum, images, convNum, convs);
    if (validation != TROV_OK) Message(geoEdge_->Message());
  } else {
    validation = pageSet_.SetPageInfo(base, imageNum, images, convNum, convs);
    // Only a failure's text is logged: the set keeps the text of its last failure.
    if (validation != TROV_OK) Message(pageSet_.Message());
  }
  if (validation != TROV_OK) return validation;

  // The geo edge controller may keep its own page records, and these then take precedence over
  // pageSet_ for the rest of the set-up.
  const CPRTInfoSet& page = geoEdge_ != nullptr && geoEdge_->PageRecords() != nullptr ? *geoEdge_->PageRecords() : pageSet_;
  // Must come after validation, since it reads the stored images, and before the second PageSetUp,
  // so that UpdateInternalParameters runs with the new value in place.
  ComputeValue1660(convNum, convs, page.images.data(), page.imageNum);
  // PageSetUp writes the paper size into its argument, so it gets a copy and the stored record
  // stays as validated.
  BASE_INFO stored = page.base;
  if (TrovResult result = PageSetUp(stored, imageNum, images, convNum, convs); result != TROV_OK) return result;
  table_.DumpTable(trace_.TableLogPath());
  // Room for the bitmaps of this page is made up front, so a BandBody call within this count does
  // not have to allocate the tables.
  SizeBandTables(static_cast<int64_t>(page.limits.support_image_info_max) + page.cccImageNum);

  TrovResult result;
  if (geoEdge_ != nullptr) {
    result = geoEdge_->StartPage(&pageSet_);
    if (result == TROV_OK) {
      // Set only once the page has started, because EndPage uses this flag, not the pointer, to
      // decide whether there is a geo edge controller to take down.
      geoEdgeActive_ = true;
      order_.Check(kEventStartPage, 1);
    }
  } else {
    result = controller_->StartPage(&pageSet_);
    if (result == TROV_OK)
      order_.Check(kEventStartPage, 1);
    else if (TrovErrorClass(result) != TROV_ERR_SEQUENCE)
      Message(msg::kJobCtrlStartPage);
  }
  Mark("TROV_StartPage \t Out");
  return result;
}

// The order matters: weave and paper values and the conversion setup value go in first,
// UpdateInternalParameters then runs over them, and only afterwards are paper size and printer
// resolution read back. Base is changed on the way, so pass a copy if the original has to survive.
TrovResult PipelineInstance::PageSetUp(BASE_INFO& base, int32_t imageNum, const IMAGE_INFO* images, int32_t convNum,
                                       const TROV_CONVERT_INFO* convs) {
  if (TrovResult result = store_.SetWeaveLayerParameters(base.out_group_info_num); result != TROV_OK) {
    if (TrovErrorClass(result) == TROV_ERR_PARAM_OUTRANGE)
      MessageF(msg::kOnePassLayer, base.out_group_info_num);
    else
      Message(msg::kMwParameters);
    return result;
  }
  struct PaperValue {
    int32_t id;
    int32_t value;
    const char* message;
  };
  const PaperValue paper[] = {{paramid::kPaperSizeId, base.paper_size_id, msg::kPaperSizeId},
                              {paramid::kPaperWidth, base.paper_size_x, msg::kPaperSizeX},
                              {paramid::kPaperHeight, base.paper_size_y, msg::kPaperSizeY}};
  for (const PaperValue& p : paper) {
    if (TrovResult result = store_.SetValue(p.id, &p.value, 1, false); result != TROV_OK) {
      MessageF(p.message, p.value);
      return result;
    }
  }
  ComputeValue2357(imageNum, images, convNum, convs);
  if (TrovResult result = store_.UpdateInternalParameters(); result != TROV_OK) {
    Message(msg::kInternalParameters);
    return result;
  }
  std::vector<int32_t> width, height;
  ReadInts(paramid::kPaperWidth, width);
  ReadInts(paramid::kPaperHeight, height);
  if (width.empty() || height.empty()) {
    Message(msg::kPaperSizeRead);
    return TROV_ERR_INTERNAL;
  }
  // The store has the last word on the paper size: what it holds after the update replaces what
  // was passed in.
  base.paper_size_x = width.front();
  base.paper_size_y = height.front();
  const int32_t reset = 0;
  if (TrovResult result = store_.SetValue(paramid::kEscISent, &reset, 1, false); result != TROV_OK) {
    Message(msg::kEscIReset);
    return result;
  }
  std::vector<int32_t> resX, resY;
  ReadInts(paramid::KXIDS32_PRT_RES_X, resX);
  ReadInts(paramid::IDS32_PRT_RES_Y, resY);
  // Scales the first image from its own resolution to the printer's. 3000 pixels at 300 with a
  // printer resolution of 1200 gives 3000 * 1200 / 300 = 12000. Multiplying first keeps precision,
  // and the division drops any remainder. A zero image resolution is refused because it is the
  // divisor. Without a printer resolution, or without images, both values are left as they were.
  if (!resX.empty() && !resY.empty() && imageNum > 0 && images != nullptr) {
    const IMAGE_INFO& first = images[0];
    if (first.image_res_x == 0) {
      Message(msg::kImageResXZero);
      return TROV_ERR_PARAM_OUTRANGE;
    }
    if (first.image_res_y == 0) {
      Message(msg::kImageResYZero);
      return TROV_ERR_PARAM_OUTRANGE;
    }
    // 64-bit products: a large image at a high printer resolution overflows 32 bits.
    const int64_t x = static_cast<int64_t>(first.image_size_x) * resX.front() / first.image_res_x;
    const int64_t y = static_cast<int64_t>(first.image_size_y) * resY.front() / first.image_res_y;
    StoreWide(paramid::kPageSetupValue2341, x);
    StoreWide(paramid::kPageSetupValue2342, y);
  }
  // Unpacking may store value 1076 from a record, and packing may store it again from 1077 and
  // 1078. Packing runs last, so its result wins when both apply.
  if (TrovResult result = UnpackValue1297(); result != TROV_OK) return result;
  return PackValue1076();
}

// The type of the table entry decides the width: a 64-bit entry takes the value as it is, while
// any other entry, or an id without one, gets 32 bits.
TrovResult PipelineInstance::StoreWide(int32_t id, int64_t value) {
  const ParamEntry* entry = table_.FindEntry(id);
  if (entry != nullptr && (entry->type == kParamSint64 || entry->type == kParamSint64Array))
    return StoreBytes(id, &value, 1);
  // A value that does not fit is refused instead of cut: 3000000000 exceeds INT32_MAX and returns
  // an error with nothing stored.
  if (value < INT32_MIN || value > INT32_MAX) return TROV_ERR_PARAM_OUTRANGE;
  const int32_t narrow = static_cast<int32_t>(value);
  return StoreBytes(id, &narrow, 1);
}

// Works out which kinds of ink the conversions deliver, in one pass for white and one for colour,
// and stores the outcome as 0, 1 or 2. Each pass ends at its first confirmed conversion.
TrovResult PipelineInstance::ComputeValue2357(int32_t imageNum, const IMAGE_INFO* images, int32_t convNum,
                                              const TROV_CONVERT_INFO* convs) {
  if (images == nullptr || convs == nullptr) return TROV_OK;
  std::vector<int32_t> setup;
  ReadInts(paramid::kConversionSetupList, setup);
  // The value is derived only when the list starts with a negative number; an empty list or a
  // first entry of 0 or more leaves the stored value alone.
  if (setup.empty() || setup.front() >= 0) return TROV_OK;
  std::vector<int32_t> colorInks;
  ReadInts(paramid::kInksetColor, colorInks);
  if (colorInks.empty()) return TROV_ERR_INTERNAL;

  // kInkAll and kInkTintedWhite satisfy both tests, so a single conversion to either can settle
  // both passes. kWhiteInk counts as colour only if the kInksetColor list contains it.
  auto isWhite = [](int32_t code) { return code == kWhiteInk || code == kInkAll || code == kInkTintedWhite; };
  auto isColor = [&colorInks](int32_t code) {
    if (code == kInkAll || code == kInkColor || code == kInkTintedWhite) return true;
    for (int32_t ink : colorInks)
      if (ink == code) return true;
    return false;
  };
  bool found[2] = {false, false};
  for (int pass = 0; pass < 2; ++pass) {
    for (int32_t i = 0; i < convNum && !found[pass]; ++i) {
      const TROV_CONVERT_INFO& conv = convs[i];
      const bool hit = pass == 0 ? CodesContain(conv.out_ink_num, conv.p_out_ink_code, isWhite)
                                 : CodesContain(conv.out_ink_num, conv.p_out_ink_code, isColor);
      if (!hit) continue;
      // The index is checked only for conversions whose output inks match, because only those go
      // on to look up their image.
      if (conv.image_index < 0 || conv.image_index >= imageNum) {
        MessageF(msg::kConvImageIndexOver, i, conv.image_index, imageNum);
        return TROV_ERR_PARAM_OUTRANGE;
      }
      const IMAGE_INFO& image = images[conv.image_index];
      // For ink data the image must itself carry a matching channel, or the search moves on to the
      // next conversion. For other image types the output ink alone is enough.
      if (IsInkData(image.data_type)) {
        found[pass] = pass == 0 ? CodesContain(image.data_ch_num, image.p_data_ch_code, isWhite)
                                : CodesContain(image.data_ch_num, image.p_data_ch_code, isColor);
      } else {
        found[pass] = true;
      }
    }
  }
  // White and colour give 2, white alone 1, colour alone 0. Finding neither also gives 2, the same
  // as finding both.
  const int32_t value = found[0] && found[1] ? 2 : found[0] ? 1 : found[1] ? 0 : 2;
  return StoreBytes(paramid::kConversionSetupValue, &value, 1);
}

// Picks one color_reproduction for the page. Images of type 1, 2, -1 or -2 go before those of type
// 3 or -3, whatever their order, and within a group the last conversion wins. If a type 1 image
// has 2 and a later type 3 image has 5, the result is 2. Conversions with an index outside the
// images are passed over.
void PipelineInstance::ComputeValue1660(int32_t convNum, const TROV_CONVERT_INFO* convs, const IMAGE_INFO* images,
                                        int32_t imageNum) {
  int32_t b = -1, a = -1;
  for (int32_t i = 0; i < convNum; ++i) {
    const int32_t index = convs[i].image_index;
    if (index < 0 || index >= imageNum) continue;
    const int32_t type = images[index].data_type;
    if (IsColorImage(type)) b = convs[i].color_reproduction;
    if (type == 3 || type == -3) a = convs[i].color_reproduction;
  }
  // The fallback when neither group gave a value of 0 or more: the first conversion passed in,
  // then the first one stored in pageSet_, then 0.
  const int32_t first = convNum > 0 ? convs[0].color_reproduction
                                    : (pageSet_.convs.empty() ? 0 : pageSet_.convs.front().color_reproduction);
  const int32_t value = b >= 0 ? b : a >= 0 ? a : first;
  StoreBytes(paramid::kInstanceValue1660, &value, 1);
}

// Splits the list value into the values 1072 and 1076. An absent or empty list is no error and
// changes nothing.
TrovResult PipelineInstance::UnpackValue1297() {
  void* data = nullptr;
  int32_t size = 0, type = 0;
  const int32_t count = table_.QueryValue(paramid::kPageSetupList1297, &data, &size, &type);
  if (count <= 0 || data == nullptr) return TROV_OK;
  const int64_t total = static_cast<int64_t>(count) * size;
  // QueryValue returns a pointer and the SetValue calls below write to the store, so the bytes are
  // copied first and do not depend on that pointer staying valid. The byte total is count times
  // element size.
  const std::vector<uint8_t> bytes(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + total);
  // Kind 1 goes to value 1072 and kind 2 to value 1076. Other kinds are skipped with TROV_OK, so
  // an unknown record does not stop those after it.
  auto store = [this](int32_t kind, const uint8_t* p, int64_t length) {
    const int32_t id = kind == 1 ? kValue1072 : kind == 2 ? kValue1076 : 0;
    if (id == 0) return TROV_OK;
    return store_.SetValue(id, p, static_cast<int32_t>(length), false);
  };
  // Data that starts with FF D8 is not split into records but stored whole as value 1072, and only
  // if that value has no elements yet, so an existing one is kept.
  if (total >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) {
    int32_t existing = 0;
    table_.GetCount(kValue1072, &existing, false);
    if (existing > 0) return TROV_OK;
    return store_.SetValue(kValue1072, bytes.data(), static_cast<int32_t>(total), false);
  }
  // Records are stored in turn and the first failure ends the loop; those stored before it remain.
  // If a kind occurs twice, the later record is the last one written.
  for (const PageSetupRecord& record : ReadPageSetupRecords(bytes))
    if (TrovResult result = store(record.kind, record.bytes.data(), static_cast<int64_t>(record.bytes.size()));
        result != TROV_OK)
      return result;
  return TROV_OK;
}

// Joins 1077 and 1078 into value 1076 as a four-byte length of the first part, the first part,
// then the second. Unless both parts are present, 1076 is left untouched.
TrovResult PipelineInstance::PackValue1076() {
  void* first = nullptr;
  void* second = nullptr;
  int32_t size1 = 0, size2 = 0, type = 0;
  const int32_t len1 = table_.QueryValue(kValue1077, &first, &size1, &type);
  const int32_t len2 = table_.QueryValue(kValue1078, &second, &size2, &type);
  if (len1 <= 0 || len2 <= 0 || first == nullptr || second == nullptr) return TROV_OK;
  const int64_t bytes1 = static_cast<int64_t>(len1) * size1;
  const int64_t bytes2 = static_cast<int64_t>(len2) * size2;
  // SetValue takes its count as a 32-bit integer, so the full size, including the four length
  // bytes, has to fit in one.
  if (bytes1 + bytes2 + 4 > INT32_MAX) return TROV_ERR_PARAM_OUTRANGE;
  std::vector<uint8_t> packed(static_cast<size_t>(4 + bytes1 + bytes2));
  const uint32_t length = static_cast<uint32_t>(bytes1);
  // The length goes in lowest byte first, whatever the byte order of the machine: 300 becomes 2C
  // 01 00 00. A reader needs it to find where the second part begins.
  for (int i = 0; i < 4; ++i) packed[static_cast<size_t>(i)] = static_cast<uint8_t>(length >> (8 * i));
  std::memcpy(packed.data() + 4, first, static_cast<size_t>(bytes1));
  std::memcpy(packed.data() + 4 + bytes1, second, static_cast<size_t>(bytes2));
  return store_.SetValue(kValue1076, packed.data(), static_cast<int32_t>(packed.size()), false);
}

// Swaps the controller inside a running job while the output stage lives on. The old controller
// ends its job and is terminated before the new one is created, wired, initialised and started.
// SetReplacing brackets the work on both controllers.
TrovResult PipelineInstance::ReplaceController() {
  controller_->SetReplacing(true);
  // Taken out before EndJob and Terminate so that the old controller no longer owns the output
  // stage when it is shut down.
  std::unique_ptr<OutputStageInterface> output = controller_->ReleaseOutputStage();
  // Until this succeeds the swap can be undone: the output stage goes back, the flag is cleared
  // and the old controller stays in use.
  if (TrovResult result = controller_->EndJob(); result != TROV_OK) {
    controller_->AdoptOutputStage(std::move(output));
    controller_->SetReplacing(false);
    return result;
  }
  controller_->Terminate();
  controller_.reset();
  std::vector<int32_t> stacked;
  ReadInts(paramid::kStackedSubInstances, stacked);
  controller_ = hooks_.createJobController ? hooks_.createJobController(spoolType_, stacked.empty() ? nullptr : stacked.data())
                                           : nullptr;
  if (controller_ == nullptr) {
    Message(msg::kJobCtrlNew);
    return TROV_ERR_MEMORY;
  }
  // The new controller is flagged before it receives the output stage and stays flagged through
  // StartJob, so it can tell this start from that of a fresh job.
  controller_->SetReplacing(true);
  controller_->AdoptOutputStage(std::move(output));
  // Each step runs only if the one before succeeded, and the flag is cleared either way. After a
  // failure here the new controller stays in controller_, as the old one is already gone.
  TrovResult result = WireController();
  if (result == TROV_OK) result = controller_->Initialize(spoolType_, nullptr, nullptr);
  if (result == TROV_OK) result = controller_->StartJob();
  controller_->SetReplacing(false);
  return result;
}

TrovResult PipelineInstance::EndPage(int32_t terminate) {
  Mark("TROV_EndPage \t In");
  ClearText();
  if (TrovResult refused = order_.Check(kEventEndPage, 0); refused != TROV_OK) return refused;
  JobControllerInterface* controller = Controller();
  if (controller == nullptr) {
    Message(msg::kJobCtrlNull);
    return TROV_ERR_INTERNAL;
  }
  const TrovResult result = controller->EndPage(terminate);
  // Taking down the geo edge controller waits until EndPage has run, and does not depend on its
  // result. Clearing the flag along with the pointer keeps a later EndPage from using a controller
  // that is gone.
  if (geoEdgeActive_) {
    if (geoEdge_->Inner() == nullptr) {
      Message(msg::kJobCtrlInkNull);
      return TROV_ERR_INTERNAL;
    }
    geoEdgeActive_ = false;
    geoEdge_.reset();
  }
  if (result == TROV_OK) order_.Check(kEventEndPage, 1);
  Mark("TROV_EndPage \t Out");
  return result;
}

// Support is read from the parameters before the controller is asked. A missing value and a value
// of 0 both give TROV_ERR_SEQUENCE, but only the 0 leaves a message.
TrovResult PipelineInstance::StartRepeatMode() {
  Mark("TROV_StartRepeatMode \t In");
  ClearText();
  if (TrovResult refused = order_.Check(kEventStartRepeat, 0); refused != TROV_OK) return refused;
  std::vector<int32_t> supported;
  ReadInts(paramid::kRepeatSupported, supported);
  if (supported.empty()) return TROV_ERR_SEQUENCE;
  if (supported.front() == 0) {
    Message(msg::kRepeatNotSupported);
    return TROV_ERR_SEQUENCE;
  }
  JobControllerInterface* controller = Controller();
  if (controller == nullptr) {
    Message(msg::kJobCtrlNull);
    return TROV_ERR_INTERNAL;
  }
  const TrovResult result = controller->StartRepeatMode();
  // The stored mode changes only after the controller has agreed, so kRepeatMode does not read 1
  // after a failed start.
  if (result == TROV_OK) {
    const int32_t on = 1;
    StoreBytes(paramid::kRepeatMode, &on, 1);
    order_.Check(kEventStartRepeat, 1);
  }
  Mark("TROV_StartRepeatMode \t Out");
  return result;
}

TrovResult PipelineInstance::DoRepeat() {
  Mark("TROV_DoRepeat \t In");
  ClearText();
  if (TrovResult refused = order_.Check(kEventDoRepeat, 0); refused != TROV_OK) return refused;
  // Parameters may have changed since the page was set up, so the derived ones are brought up to
  // date before each repeat; if that fails, the controller is not called.
  if (TrovResult result = store_.UpdateInternalParameters(); result != TROV_OK) {
    Message(msg::kInternalParameters);
    return result;
  }
  JobControllerInterface* controller = Controller();
  if (controller == nullptr) {
    Message(msg::kJobCtrlNull);
    return TROV_ERR_INTERNAL;
  }
  const TrovResult result = controller->DoRepeat();
  if (result == TROV_OK) order_.Check(kEventDoRepeat, 1);
  Mark("TROV_DoRepeat \t Out");
  return result;
}

TrovResult PipelineInstance::EndRepeatMode() {
  Mark("TROV_EndRepeatMode \t In");
  ClearText();
  if (TrovResult refused = order_.Check(kEventEndRepeat, 0); refused != TROV_OK) return refused;
  JobControllerInterface* controller = Controller();
  if (controller == nullptr) {
    Message(msg::kJobCtrlNull);
    return TROV_ERR_INTERNAL;
  }
  const TrovResult result = controller->EndRepeatMode();
  // A failed end leaves kRepeatMode as it was and the event unreported; the next successful
  // StartJob also resets the mode to 0.
  if (result == TROV_OK) {
    const int32_t off = 0;
    StoreBytes(paramid::kRepeatMode, &off, 1);
    order_.Check(kEventEndRepeat, 1);
  }
  Mark("TROV_EndRepeatMode \t Out");
  return result;
}

} // namespace pipeline
