#pragma once
// The 34 tag-type readers, one per row of the tag-type table.
#include "icc/IccTagTypes.h"

namespace icc::detail {

#define ICC_TAG_READER(name) \
  int32_t name(const IccHeaderRecord& header, const uint8_t* raw, uint32_t size, void* out, IccHintList* hints)
ICC_TAG_READER(ReadChrm); ICC_TAG_READER(ReadClro); ICC_TAG_READER(ReadClrt); ICC_TAG_READER(ReadCrdi);
ICC_TAG_READER(ReadCurv); ICC_TAG_READER(ReadData); ICC_TAG_READER(ReadDtim); ICC_TAG_READER(ReadDevs);
ICC_TAG_READER(ReadMft2); ICC_TAG_READER(ReadMft1); ICC_TAG_READER(ReadMab); ICC_TAG_READER(ReadMba);
ICC_TAG_READER(ReadMeas); ICC_TAG_READER(ReadMluc); ICC_TAG_READER(ReadNcol); ICC_TAG_READER(ReadNcl2);
ICC_TAG_READER(ReadPara); ICC_TAG_READER(ReadPseq); ICC_TAG_READER(ReadRcs2); ICC_TAG_READER(ReadSf32);
ICC_TAG_READER(ReadScrn); ICC_TAG_READER(ReadSig); ICC_TAG_READER(ReadText); ICC_TAG_READER(ReadUf32);
ICC_TAG_READER(ReadBfd); ICC_TAG_READER(ReadUi08); ICC_TAG_READER(ReadUi16); ICC_TAG_READER(ReadUi32);
ICC_TAG_READER(ReadUi64); ICC_TAG_READER(ReadView); ICC_TAG_READER(ReadXyz); ICC_TAG_READER(ReadDesc);
ICC_TAG_READER(ReadGrdi); ICC_TAG_READER(ReadWqbk);
#undef ICC_TAG_READER

} // namespace icc::detail
