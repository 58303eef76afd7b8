#pragma once
// Loads a resource file into a dictionary. The caller empties the dictionary first.
#include <string>

#include "ParamDict.h"
#include "ResourceReader.h"

namespace sorvel {

// Stores the records in file order: a later record of an id replaces an earlier one, a record of
// count 0 erases its id, and each entry keeps the record's element type.
void StoreRecords(const ResourceReader& reader, ParamDict& dictionary);

// Reads and checks the whole file first, so that nothing is stored when it is unusable.
void ResetDictionary(const std::string& path, ParamDict& dictionary);

} // namespace sorvel
