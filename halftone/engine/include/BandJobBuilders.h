#pragma once
// The band path's job builders: band stages, band processing and the host halftone output.
#include "JobStart.h"

namespace halftone {

void* BuildBandStages(EngineInstance& instance, ModeResourceSet& set, const InkSet& inkSet,
                      const VEX_CPR_JOB_SETTING& setting);
void* BuildBandProcessing(EngineInstance& instance, ModeResourceSet& set, const InkSet& inkSet,
                          const VEX_CPR_JOB_SETTING& setting);
void* BuildHostHalftone(EngineInstance& instance, ModeResourceSet& set, const InkSet& inkSet,
                        const VEX_CPR_JOB_SETTING& setting);

inline constexpr JobBuilders kBandPathJobBuilders{BuildBandStages, BuildBandProcessing, BuildHostHalftone, nullptr,
                                                  nullptr};

} // namespace halftone
