#pragma once
// The parameter store fuzz_page_records checks pages against: a print-mode file from the builder
// with testkit's page declarations, limits raised to 60 so that chart pages fit.
#include <memory>
#include <vector>

#include "ParamStore.h"
#include "ParamTable.h"
#include "PrintModeResource.h"
#include "resfile/PmiTags.h"
#include "testkit/PagePmi.h"
#include "testkit/PmiBuilder.h"

namespace pagebytes {

struct PageStore {
  std::vector<uint8_t> image;
  pipeline::PrintModeResource resource;
  pipeline::ParamTable table;
  pipeline::ParamStore store{&table, &resource};
  bool ready = false;

  PageStore() {
    testkit::PmiBuilder b("PMID", 7);
    b.PrintMode(1, 1, 0).SetValue(1, 770, {720}).SetValue(1, pmi::kColorReproductionId, {0, 4});
    b.Declare(testkit::PmiDeclaration::Int32(258, "PM_INDEX", 1))
        .Declare(testkit::PmiDeclaration::Int32(259, "PM_COUNT", 0))
        .Declare(testkit::PmiDeclaration::Int32(260, "ID_BOUND", 0))
        .Declare(testkit::PmiDeclaration::String(261, "SETTINGS_FOLDER", ""))
        .Declare(testkit::PmiDeclaration::String(262, "PMI_PATH", ""))
        .Declare(testkit::PmiDeclaration::Int32(289, "HT_THREAD_NUM", 1))
        .ValueIds({770});
    testkit::PagePmiValues values;
    values.imageMax = values.convMax = values.cccMax = values.areaMax = values.bandBmpMax = 60;
    values.halftoneOutInks = {203, 239, 202, 201, 200};
    values.extraInks = {239};
    values.tintedWhiteInks = {218};
    values.supportInkCodes.push_back(218);
    values.supportInkCodes.push_back(239);
    values.dataTypes = {1, 2, 3, 4, -1, -2, -3, -4, 7, 8};
    values.secondDataTypes = {5};
    values.resolutionPairs = {720, 720, 360, 360};
    testkit::DeclarePageParameters(b, values);
    image = b.Image();
    ready = resource.OpenMemory(image.data(), static_cast<uint32_t>(image.size()), nullptr, 0) == TDFF_OK &&
            store.Initialize(nullptr, nullptr) == TROV_OK;
  }
};

} // namespace pagebytes
