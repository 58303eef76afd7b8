/*
 * Passes a resource file's records through a temporary reader into the dictionary.
 */
#include "ResetDictionary.h"

namespace sorvel {

void StoreRecords(const ResourceReader& reader, ParamDict& dictionary) {
  for (const ResourceRecord& record : reader.Records()) {
    // The visit selects Set's element type from the variant; Set copies the values, so they
    // outlive the reader.
    std::visit([&](const auto& values) { dictionary.Set(record.id, values.data(), static_cast<int64_t>(values.size())); },
               record.elements);
  }
}

void ResetDictionary(const std::string& path, ParamDict& dictionary) {
  ResourceReader reader;
  reader.Read(path);
  StoreRecords(reader, dictionary);
}

} // namespace sorvel
