#include "testkit/EngineSampleSet.h"

#include <string>

#include "testkit/BlockBuilder.h"

namespace testkit {

std::vector<SampleCondition> SampleConditions() {
  std::vector<SampleCondition> out;
  for (int32_t intent : {4, 0})
    for (int32_t ht : {3, 5})
      for (int32_t h : {720, 1440}) out.push_back({intent, ht, h, 720});
  return out;
}

ModeTableSpec SampleModeTable() {
  ModeTableSpec spec;
  spec.listA = "Fast Normal Fine Dither Smooth Diffusion";
  spec.listB = "Plain Glossy Matte Clear"; // Clear: the white-ink medium (kSampleWhiteMedia)
  spec.listC = "Text Graphics Photo Proof ColorReproduction";
  spec.listD = "Mono";
  const char* halftones[] = {"", "", "", "Dither", "", "Diffusion"};
  const char* docTypes[] = {"Text", "", "", "", "ColorReproduction"};
  // The CMYK rows, then the same conditions on the white-ink medium.
  for (bool white : {false, true}) {
    for (const SampleCondition& c : SampleConditions()) {
      ModeRowSpec r;
      r.cmm = std::to_string(white ? SampleIds::kWhiteLutList : SampleIds::kLutList);
      r.cSmb = r.mSmb = std::to_string(white ? SampleIds::kWhiteInkTable : SampleIds::kInkTable);
      r.dither = std::to_string(white ? SampleIds::kWhiteAssignment : SampleIds::kAssignment);
      r.vinfo = std::to_string(white ? SampleIds::kWhiteVinfo : SampleIds::kVinfo);
      r.inkSet = "0";
      r.micro = "MW" + std::to_string(c.hResolution);
      r.halftone = halftones[c.htType];
      r.media = white ? "Clear" : "Plain";
      r.hRes = std::to_string(c.hResolution);
      r.vRes = std::to_string(c.vResolution);
      r.docType = docTypes[c.intentType];
      r.subType = "0";
      r.outBit = "2";
      spec.rows.push_back(r);
    }
  }
  return spec;
}

namespace {

std::vector<std::pair<uint32_t, Bytes>> BuildSampleHalftoneResources() {
  LutContainerSpec lut; // 4-D, grid 17, codes 1 2 3 0, near identity, cdbg and gama 100
  lut.planar = true;
  lut.rstp = 1; // the step record the colour converter needs
  // The dense grid the CMYK separation kernels read: 32 positions per axis.
  std::vector<int32_t> positions;
  for (int i = 0; i < 32; ++i) positions.push_back(i * 255 / 31);
  InkTableSpec inks; // three kinds, volume rising with the level, A = B = 100
  // The white-ink medium's tables: the fifth ink, white, follows the CMYK ones (in the colour
  // table it takes the first axis's value, as every channel past the dimension does).
  LutContainerSpec whiteLut = lut;
  whiteLut.channelCodes.push_back(kSampleWhiteInk);
  InkTableSpec whiteInks;
  whiteInks.codes.push_back(kSampleWhiteInk);
  const size_t whiteCount = whiteInks.codes.size();
  return {
      {SampleIds::kModeTable, TextBytes(ModeTableText(SampleModeTable()))},
      {SampleIds::kLutContainer, PackBlock(LutContainer(lut), 0xBA)},
      {SampleIds::kLutList, LutIdListBytes({static_cast<int16_t>(SampleIds::kLutContainer)}, positions)},
      {SampleIds::kInkTable, InkTableBytes(inks)},
      {SampleIds::kMatrix, PlainMatrixBytes(64, 64, Ranks64())},
      {SampleIds::kAssignment, DitherAssignmentBytes(1, 1, std::vector<uint16_t>(4, SampleIds::kMatrix))},
      {SampleIds::kVinfo, VinfoBytes(1, std::vector<VinfoEntry>(4))},
      {SampleIds::kWhiteLutContainer, PackBlock(LutContainer(whiteLut), 0xBA)},
      {SampleIds::kWhiteLutList,
       LutIdListBytes({static_cast<int16_t>(SampleIds::kWhiteLutContainer)}, positions)},
      {SampleIds::kWhiteInkTable, InkTableBytes(whiteInks)},
      {SampleIds::kWhiteAssignment,
       DitherAssignmentBytes(1, 1, std::vector<uint16_t>(whiteCount, SampleIds::kMatrix))},
      {SampleIds::kWhiteVinfo, VinfoBytes(1, std::vector<VinfoEntry>(whiteCount))},
  };
}

} // namespace

std::vector<std::pair<uint32_t, Bytes>> SampleHalftoneResources() {
  // Built once, immutable: block-coding the LUT containers is the costly part, and tests make
  // several engine hosts each.
  static const std::vector<std::pair<uint32_t, Bytes>> kResources = BuildSampleHalftoneResources();
  return kResources;
}

} // namespace testkit
