// The engine's own module set: the entry of every module the job API drives.
#include "EngineRecord.h"
#include "LineBuffer.h"
#include "LogicSequencer.h"
#include "PassOutput.h"
#include "RasterCommandWriter.h"
#include "ModuleDispatch.h"
#include "ModuleRecords.h"
#include "WeaveCodes.h"
#include "WeaveCodec.h"
#include "WeaveMasks.h"
#include "WeaveResource.h"

namespace weave {
namespace {

constexpr ModuleSet kDefaultModules = {
    {
        nullptr,
        nullptr,
        nullptr,
        CommandWriterEntry,
        nullptr,
        LineBufferEntry,
        PassOutputEntry,
        WeaveLogicEntry,
        WeaveResourceEntry,
        WeaveMasksEntry,
        WeaveCodecEntry,
    },
    nullptr,
    nullptr,
};

} // namespace

const ModuleSet& DefaultModuleSet() { return kDefaultModules; }

} // namespace weave
