#pragma once
// Job start: checks the job setting, opens the print mode's resource set, builds the job's band
// stages, band processing and output object, and closes the resource set again.
#include <cstdint>

#include "EngineInstance.h"
#include "ModeResourceSet.h"

namespace halftone {

// The builders of the job objects. Each returns its object or null (a failure). A builder that
// is not there (null) builds nothing and leaves its slot of the instance as it is.
struct JobBuilders {
  using Builder = void* (*)(EngineInstance& instance, ModeResourceSet& set, const InkSet& inkSet,
                            const VEX_CPR_JOB_SETTING& setting);
  Builder createBandStages;
  Builder createBandProcessing;
  Builder createHostHalftone;
  Builder buildSlutInstance;
  Builder createKind4Output;
};

// The band path's builders: band stages, band processing and the host halftone output.
void* BuildBandStages(EngineInstance& instance, ModeResourceSet& set, const InkSet& inkSet,
                      const VEX_CPR_JOB_SETTING& setting);
void* BuildBandProcessing(EngineInstance& instance, ModeResourceSet& set, const InkSet& inkSet,
                          const VEX_CPR_JOB_SETTING& setting);
void* BuildHostHalftone(EngineInstance& instance, ModeResourceSet& set, const InkSet& inkSet,
                        const VEX_CPR_JOB_SETTING& setting);
// The output objects of kinds 2 (the SLUT instance) and 4 (the kind-4 package).
void* BuildSlutOutput(EngineInstance& instance, ModeResourceSet& set, const InkSet& inkSet,
                      const VEX_CPR_JOB_SETTING& setting);
void* BuildKind4Output(EngineInstance& instance, ModeResourceSet& set, const InkSet& inkSet,
                       const VEX_CPR_JOB_SETTING& setting);

// The builders that have landed so far.
inline constexpr JobBuilders kLandedJobBuilders{BuildBandStages, BuildBandProcessing, BuildHostHalftone,
                                                BuildSlutOutput, BuildKind4Output};

// 0 accepted, 1 refused; may set `SmlOutdot` to 3.
int32_t CheckJobSetting(const EngineHalftoneRecord* halftone, const EngineJobValues* values,
                        VEX_CPR_JOB_SETTING* setting, int32_t outputKind, int32_t classCount);
int32_t VEX_StartJob(EngineInstance* instance, VEX_CPR_JOB_SETTING* setting,
                     const JobBuilders& builders = kLandedJobBuilders);

} // namespace halftone
