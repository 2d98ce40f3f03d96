// The files an engine update hands out, as bytes: a catalogue of engines
// with the given names (each with an address, a hit pattern and a page
// variable, so every part of a record is written) and an update description.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/catalogue.h"
#include "store/record_stream.h"
#include "store/update_info.h"

namespace orvine::test {

inline std::string CatalogueBytes(const std::vector<std::string>& names, int32_t version) {
  EngineList engines = CreateEngineList();
  for (const std::string& name : names) {
    auto engine = CreateEngine();
    engine->name = name;
    engine->url = "https://" + name + ".example/";
    engine->file = name;
    engine->action = "https://" + name + ".example/search?q=__";
    engine->format = "<a href=\"__\">__</a>";
    auto variable = CreatePageVariable();
    variable->pattern = "next=__&";
    engine->variables.Append(std::move(variable));
    engines.Append(std::move(engine));
  }
  return WriteToString([&](RecordStream& s) { WriteCatalogue(engines, s, version); });
}

inline std::string DescriptionBytes(int32_t version, const std::vector<std::string>& addresses) {
  UpdateInfo info;
  info.version = version;
  for (const std::string& a : addresses) info.addresses.Append(std::string(a));
  return WriteToString([&](RecordStream& s) { WriteUpdateInfo(info, s); });
}

}  // namespace orvine::test
