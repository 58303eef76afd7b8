#pragma once
// The output stage of spool type 5: the band images themselves (RGB, CMYK or ink-direct pixels,
// not halftoned dots) leave as image packets of the packet sender, framed by the command
// resource's groups. It also fills the page-geometry values the groups take as parameters.
//
// Every call of the packet sender runs through htm2::CatchPacketErrors: its exceptions end here
// as result codes. Runs on the caller's thread; the sender forks its encoder workers per chunk.
#include <cstdint>
#include <memory>
#include <vector>

#include "OutputStageBase.h"
#include "PacketSender.h"
#include "SpoolerSink.h"

namespace pipeline {

struct ParamEntry;

class Ct3OutputStage : public OutputStageBase {
public:
  Ct3OutputStage();
  ~Ct3OutputStage() override;

  TrovResult Initialize(int32_t spoolType, void (*spoolFunction)(), void* userData) override;
  TrovResult StartJob() override;
  TrovResult StartPage(CPRTInfoSet* pageRecords, int32_t inkNum, const int32_t* printInkCodes,
                       const uint8_t* halftoneInkCodes, int32_t unused, int32_t pageMode) override;
  TrovResult EndPage(int32_t terminate, int32_t pageMode) override;
  TrovResult Terminate() override;
  TrovResult StartRepeatMode() override;
  TrovResult DoRepeat() override;
  TrovResult EndRepeatMode() override;
  void ReleaseResources() override;

  TrovResult SetValue(int32_t id, const void* data, int32_t count);
  // The table's entry of the id (null when the table has none), without the kind check.
  TrovResult GetValuePointer(int32_t id, const ParamEntry** out) const;
  TrovResult GetValueCount(int32_t id, int32_t* count) const;
  // One band's images to the packet sender (merged into one 6-byte image when value 836 asks);
  // the bitmaps' first channel pointer is the band's interleaved pixels.
  TrovResult OutputPageImage(int32_t areaNum, const AreaInfo* areas, int32_t bitmapNum, const BandBmpInfo2* bitmaps,
                             int32_t imageNum, const IMAGE_INFO* images);
  void SetFirstPage(int32_t flag) { firstPage_ = flag; }

  htm2::PacketSender* Sender() const { return sender_.get(); }

protected:
  // The command language takes the module's ink amounts in the module's own channel order.
  TrovResult ReadJobInkAmounts(int32_t* destination, int32_t count) override;

private:
  TrovResult FillPageGeometry();
  TrovResult PageStartCommands();
  TrovResult MergeBand(int32_t areaNum, const AreaInfo* areas, int32_t bitmapNum, const BandBmpInfo2* bitmaps,
                       int32_t imageNum, const IMAGE_INFO* images);
  TrovResult SendImage(const AreaInfo& area, const uint8_t* data, int32_t lineBytes, const IMAGE_INFO& image,
                       int32_t imageWidth);
  TrovResult FlushSender();

  std::unique_ptr<SpoolerSink> sink_;
  std::unique_ptr<htm2::PacketSender> sender_;
  std::vector<uint8_t> merged_;
};

} // namespace pipeline
