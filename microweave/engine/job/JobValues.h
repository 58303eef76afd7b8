#pragma once
// Job values: the exparam kinds the job API takes with its calls, the value kinds it answers,
// and the tables and checks it derives from the weave resource at job creation and start.
#include <cstdint>

#include "WeaveJob.h"

namespace weave {

enum ExparamPhase : uint32_t {
  kPhaseStartJobBegin = 0x10,
  kPhaseStartJobResourceChecked = 0x20,
};

// Runs the handler of every exparam whose row serves the instance now; merges each answer into
// the exparam's result. Exparam errors never fail the call.
uint32_t ApplyExparams(WeaveInstance* instance, uint16_t count, Exparam* exparams, uint32_t phase);

uint32_t GetJobValue(WeaveInstance& instance, const ValueIn* in);
uint32_t SetJobValue(WeaveInstance& instance, const ValueIn* in);

uint32_t CheckChannelFlags(WeaveInstance& instance);
uint32_t BuildCommandInkTable(WeaveInstance& instance);
uint32_t BuildNozzleUse(WeaveInstance& instance);
uint32_t CheckInkCodes(WeaveInstance& instance);
uint32_t CheckMaskSets(WeaveInstance& instance);
uint32_t DecideMaskLimit(WeaveInstance& instance);
uint32_t BuildHeadPositions(WeaveInstance& instance);

void FreeStartJobTables(WeaveInstance& instance);
void FreeNozzleUse(WeaveInstance& instance);

} // namespace weave
