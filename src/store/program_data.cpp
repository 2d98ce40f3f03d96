/*
 * Works out where the program's data files lie and which engine catalogue it runs with. The choice
 * between the shipped catalogue and the user's rests on the version stored behind each file's
 * signature. Nothing is cached: each request for the catalogue path opens the files again, so a
 * replaced catalogue counts from the next call.
 */
#include "store/program_data.h"

#include "base/program_files.h"
#include "base/version.h"
#include "store/builtin_texts.h"
#include "store/catalogue.h"
#include "store/preferences.h"
#include "store/record_stream.h"

namespace orvine {

Status ReadCatalogueVersion(const std::string& path, int32_t& version) {
  auto stream = OpenRecordStream(path, false);
  if (!stream) return kFailed;
  int32_t read = 0;
  // The order matters: checking the signature moves the stream on to the version, and a mismatch
  // skips the number.
  bool ok =
      ExpectSignature(*stream, kCatalogueSignature) == kDone && ReadI32(*stream, read) == kDone;
  (void)CloseRecordStream(std::move(stream));  // a reader: nothing to lose
  if (!ok) return kFailed;
  version = read;
  return kDone;
}

std::string ChooseCatalogue(const std::string& shippedPath, const std::string& userPath) {
  if (userPath == shippedPath) return shippedPath;
  int32_t userVersion = 0, shippedVersion = 0;
  // An unreadable user file yields the shipped path unchecked, so the answer may name a missing
  // file. With user 7 and shipped 8 the shipped one wins; with 8 and 8, the user's.
  if (ReadCatalogueVersion(userPath, userVersion) != kDone) return shippedPath;
  // A newer shipped catalogue (the program was upgraded) wins over an old
  // update; an update of the same version is the one the user fetched.
  if (ReadCatalogueVersion(shippedPath, shippedVersion) == kDone && userVersion < shippedVersion)
    return shippedPath;
  return userPath;
}

std::string ShippedCataloguePath() {
  return ShippedFilePath(BuiltInText(TextId::kCatalogueFileName));
}

std::string UserCataloguePath() {
  return DataFilePath(BuiltInText(TextId::kCatalogueFileName));
}

std::string CataloguePath() {
  return ChooseCatalogue(ShippedCataloguePath(), UserCataloguePath());
}

std::string VersionReport(std::string_view program) {
  std::string text(program);
  text += " ";
  text += kProgramVersion;
  text += "\n";
  // When neither catalogue reads, this is the shipped path, which the "none" line then shows.
  std::string path = CataloguePath();
  int32_t version = 0;
  if (ReadCatalogueVersion(path, version) == kDone)
    text += "engine catalogue version " + std::to_string(version) + " (" + path + ")\n";
  else
    text += "engine catalogue: none (" + path + ")\n";
  return text;
}

std::string PreferencesPath() {
  return ConfigFilePath(BuiltInText(TextId::kPreferencesFileName));
}

std::string WindowSettingsPath() {
  return ConfigFilePath(kWindowSettingsFileName);
}

Status SavePreferences(const Preferences& preferences) {
  std::string path = PreferencesPath();
  EnsureParentDirectory(path);
  return WritePreferences(preferences, path);
}

}  // namespace orvine
