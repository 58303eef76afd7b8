// The halftone controller's initialisation on store values taken from the input: ink sets, the
// option set-up (colour adjustment, printer id, calibration and user colour blocks, duty lists
// and their remaps, scales and caps), white-print values, plane-mask tuples and ink limits. The
// engine is a stand-in that accepts everything, so the controller's own reading of the values is
// what runs. The first 8 bytes choose the image and mode; then records {u8 id, u8 spare, u8 n,
// n elements of the value's own type} set values. Nothing may fault.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "../halftone/tests/HalftoneValueStore.h"
#include "HalftoneController.h"
#include "testkit/HalftoneResources.h"

namespace {

using namespace halftone;

class AcceptingEngine final : public EngineApi {
public:
  int32_t VEX_CPR_GetDefaultValue(OptionSetting* o) override {
    *o = OptionSetting{};
    for (int32_t& d : o->multi_duty) d = 1024;
    return 0;
  }
  int32_t VEX_CPR_CreateInstanceEx(const ControllerImageRecord*, const EngineHalftoneRecord*, const OptionSetting* o,
                                   const EngineCallbackSet*, int32_t) override {
    // Reads what the engine copies: each block by its own length word.
    if (o->printer_id != nullptr) sum_ += o->printer_id[0];
    return 0;
  }
  int32_t VEX_CPR_DeleteInstance() override { return 0; }
  int32_t VEX_CPR_StartJob() override { return 0; }
  int32_t VEX_CPR_EndJob() override { return 0; }
  int32_t VEX_CPR_ResetSwitchingPos(const void*) override { return -1; }
  int32_t VEX_CPR_StartPage() override { return 0; }
  int32_t VEX_CPR_Halftone(uint8_t* const*, int32_t*, const uint8_t* const*, const uint8_t* const*, int32_t, int32_t,
                           int32_t, int32_t) override {
    return 0;
  }
  int32_t VEX_CPR_ConvertColor(void* const*, int32_t*, int32_t*, const uint8_t* const*, const uint8_t* const*, int32_t,
                               int32_t, int32_t, int32_t) override {
    return 0;
  }
  int32_t VEX_CPR_EndPage() override { return 0; }
  int32_t VEX_CPR_GetOutputColorOrder(uint8_t* out) override {
    for (int32_t i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(i);
    return 4;
  }
  int32_t VEX_CPR_GetOutputBufferSize(uint32_t*, int32_t) override { return 0; }
  int32_t VEX_CPR_GetInkBufferSize(uint32_t*) override { return 0; }
  int32_t VEX_CPR_GetDotCount(uint32_t*, int32_t, int32_t) override { return 92003; }
  int32_t VEX_CPR_GetDotCount64(uint64_t*, int32_t) override { return 92003; }
  int32_t VEX_CPR_GetDoubleGamma(int32_t*, int32_t*, int32_t* s0, int32_t* s255, int32_t n) override {
    for (int32_t i = 0; i < n; ++i) s0[i] = s255[i] = 100 + i;
    return 0;
  }
  int32_t VEX_CPR_SetValue(int32_t, const void*) override { return 0; }
  int32_t GetDetailError(int32_t* out) override { return *out = 0; }
  int32_t VEX_CPR_GetSlut(void**, int32_t*) override { return 1160001; }
  int32_t VEX_CPR_GetColorConvertData(uint8_t*, const uint8_t*, const ControllerImageRecord*) override { return 0; }

private:
  int32_t sum_ = 0;
};

std::unique_ptr<EngineApi> MakeEngine() { return std::make_unique<AcceptingEngine>(); }

// The values the records may set, by the record's first byte.
constexpr int32_t kIds[] = {786,  518,  1596, 1595, 516,  517,  855,  1549, 1585, 1587, 1555, 1669, 1631, 1633,
                            1572, 1635, 1643, 1644, 1666, 1667, 1597, 1598, 1599, 1600, 1601, 1602, 1603, 1604,
                            1605, 1046, 2357, 1655, 1566, 1567, 1568, 1536, 1573, 1574, 1575, 1577, 1537, 1543,
                            1646, 837,  531,  519,  1628, 864,  820,  846,  1641};

const std::string& ResourcePath() {
  static const std::string path = [] {
    const std::string p = "/tmp/fuzz_htif_values_" + std::to_string(getpid()) + ".tdf";
    testkit::WriteHalftoneResourceFile(p, testkit::SampleHalftoneResourceSpec());
    return p;
  }();
  return path;
}

int32_t Word(const uint8_t* at) {
  int32_t v;
  std::memcpy(&v, at, 4);
  return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  halftonetest::ValueStore store;
  store.Declare(1626, kParamUint8Array);
  store.Int(258, 1);
  store.Text(264, ResourcePath());
  const std::vector<int32_t> inks{0, 1, 2, 3};
  store.Ints(786, inks);
  store.Ints(518, inks);
  store.Ints(516, {4, 5, 6, 7});
  store.Ints(517, {0, 1, 2, 3});
  store.Int(1573, 4);
  store.Int(1577, 104);
  store.Int(1569, 1);
  store.Int(1559, 0);
  store.Int(1536, 3);
  store.Int(1566, 720);
  store.Int(1567, 720);
  store.Int(1568, 2);
  store.Int(1543, -1);
  for (int32_t id = 1537; id <= 1542; ++id) store.Int(id, 0);
  store.Declare(1662, kParamUint8Array);
  store.Declare(1663, kParamSint32Array);
  store.Declare(1664, kParamUint8Array);

  const int32_t types[] = {1, 2, 3, 4, -1, -2, 7, 8};
  std::vector<int32_t> channels{4, 5, 6, 7, 3, 8, 9, 10};
  const int32_t channelCount = 1 + data[1] % 6;
  IMAGE_INFO images[2] = {};
  images[0] = IMAGE_INFO{360 * (1 + data[2] % 4), 720, 1 + data[3] % 40, 4, types[data[0] % 8], channelCount,
                         channels.data(), 1 + data[4] % 6};
  int32_t code18 = 18;
  images[1] = IMAGE_INFO{720, 720, 16, 4, 4, 1, &code18, 1};
  std::vector<int32_t> outCodes = inks;
  TROV_CONVERT_INFO conversion{0, 4, outCodes.data(), 4, 0, nullptr};
  int32_t newPage = 1;
  HTIF_INIT_PARAM param{};
  param.getValueParam = &store.Table();
  param.getValueFunc = pipeline::GetValueFunc;
  param.setValueParam = &store.Table();
  param.setValueFunc = pipeline::SetValueFunc;
  param.image_info_num = 1 + data[5] % 2;
  param.conv_info_num = 1;
  param.p_image_info = images;
  param.p_conv_info = &conversion;
  param.ht_mode = data[6] % 3 == 0 ? 1 : data[6] % 3 == 1 ? 3 : 0x10000001;
  param.ht_input_img_is_white = data[7] & 1;
  param.ht_attr_plane_force = (data[7] >> 1) & 1;
  param.ch18_image_num = (data[7] >> 2) & 1;
  param.p_new_page_flag = &newPage;

  // Records: u8 id index, u8 spare, u8 count, then the elements (bytes, doubles or i32 by value).
  for (size_t at = 8; at + 3 <= size;) {
    const int32_t id = kIds[data[at] % (sizeof kIds / sizeof kIds[0])];
    // Each value keeps the one type the store declares for it.
    const bool block = id == 1549 || id == 1585 || id == 1587 || id == 1655;
    const int32_t form = block ? 1 : id == 1669 ? 2 : 0;
    const size_t n = data[at + 2] % 40;
    at += 3;
    const size_t width = form == 1 ? 1 : form == 2 ? 8 : 4;
    const size_t bytes = std::min(n * width, size - at);
    const uint8_t* p = data + at;
    at += bytes;
    if (form == 1) {
      store.Bytes(id, std::vector<uint8_t>(p, p + bytes));
    } else if (form == 2) {
      std::vector<double> values(bytes / 8);
      if (!values.empty()) std::memcpy(values.data(), p, values.size() * 8);
      store.Set(id, kParamDoubleArray, values.data(), static_cast<int32_t>(values.size()));
    } else {
      std::vector<int32_t> values(bytes / 4);
      for (size_t i = 0; i < values.size(); ++i) values[i] = Word(p + 4 * i);
      if (values.empty()) store.Clear(id);
      else store.Ints(id, values);
    }
  }

  SingleEngineController controller;
  controller.SetEngineFactory(MakeEngine);
  if (controller.InitializeController(&param) != TROV_OK) return 0;
  uint32_t need = 0;
  controller.CheckReInit(CopyInitParam(&param), &need);
  // Wide images at high resolutions ask for line buffers of gigabytes: real, but past this
  // harness's memory, so such pages stop here.
  uint32_t inputBytes = 0, intentBytes = 0;
  if (controller.GetInputBufferSize(&inputBytes, 2) != TROV_OK ||
      controller.GetIntentBufferSize(&intentBytes, 2) != TROV_OK ||
      (uint64_t{inputBytes} + intentBytes) * 16 > (uint64_t{256} << 20))
    return 0;
  // One gathered band through the ink limits and the plane mask.
  if (controller.StartPage(nullptr) != TROV_OK) return 0;
  const int32_t w = images[0].image_size_x;
  std::vector<uint8_t> band(static_cast<size_t>(w) * 8 * 2, 0x80);
  std::vector<uint8_t> ch18(32, 0x55);
  HTIF_IMAGE_ROWS ch18Rows{ch18.data(), 16, 0};
  HTIF_DO_PARAM doParam{};
  for (int32_t c = 0; c < channelCount; ++c) doParam.inputData[c] = band.data() + c;
  doParam.inputChNum = channelCount;
  doParam.bpl = w * 8;
  doParam.width = w;
  doParam.height = 2;
  doParam.yExpand = 100;
  doParam.clipRect[2] = w;
  doParam.clipRect[3] = 2;
  doParam.ch18ImageNum = param.ch18_image_num;
  doParam.ch18Images = &ch18Rows;
  // The stand-in engine takes any output bits; the real one refuses what no printer has, so a
  // row the pipeline could not hold either is not given a buffer here.
  if (controller.outputRowBytes > (1 << 24)) return 0;
  std::vector<uint8_t> out(static_cast<size_t>(controller.outputRowBytes) * 2 + 64, 0);
  HTIF_DO_OUTPUT output{};
  output.outputData = out.data();
  controller.DoHalftone(&doParam, &output, 0);
  controller.EndPage();
  return 0;
}
