#include "store/preferences.h"

#include <algorithm>
#include <cstring>

#include "store/builtin_texts.h"
#include "store/container_io.h"

namespace orvine {

namespace {
// One more than the length kept, because ReadStringInto accepts at most capacity - 1 characters:
// 260 admits 259.
constexpr int32_t kLastProjectFileReadCapacity = Preferences::kLastProjectFileLength + 1;  // 260
constexpr int32_t kBrowserCommandReadCapacity = Preferences::kBrowserCommandLength + 1;    // 259
}  // namespace

std::unique_ptr<NameGroup> CreateNameGroup(std::string_view name) {
  auto group = std::make_unique<NameGroup>();
  group->name = std::string(name);
  return group;
}

void WriteNameGroup(RecordStream& stream, const NameGroup& group) {
  // A failed field is kept by the stream and reported when it is closed.
  (void)WriteString(stream, group.name);
  (void)WriteU8(stream, group.active);
  Save(group.firstSet, stream);
  Save(group.secondSet, stream);
}

std::unique_ptr<NameGroup> ReadNameGroup(RecordStream& stream) {
  auto group = CreateNameGroup("");
  group->name = ReadString(stream, kNameGroupNameReadSize);
  // A field that is not there keeps the value it held (an older file).
  (void)ReadU8(stream, group->active);
  Load(group->firstSet, stream);
  Load(group->secondSet, stream);
  return group;
}

void SetPreferenceDefaults(Preferences& p) {
  // Taken out first, because the assignment below replaces every member.
  std::string browser = std::move(p.browserCommand);
  p = Preferences();
  p.browserCommand = std::move(browser);
}

std::string_view PreferencesSignature() {
  return BuiltInText(TextId::kPreferencesSignature);
}

void WritePreferences(const Preferences& p, RecordStream& s) {
  WriteSignature(s, PreferencesSignature());
  // A failed field is kept by the stream and reported when it is closed.
  for (int16_t n :
       {p.maxConnections, p.timeoutSeconds, p.reservedNumberA, p.maxHitsPerEngine, p.maxHitsTotal})
    (void)WriteI16(s, n);
  for (int16_t n : p.reservedNumbers) (void)WriteI16(s, n);
  (void)WriteString(s, p.lastProjectFile);
  (void)Save(p.recentFiles, s);
  (void)Save(p.recentQueries, s);
  (void)WriteU8(s, p.useProxy);
  // A fixed field: the host, then zeros; a host of 200 characters fills it
  // and has no terminator in the file.
  uint8_t host[Preferences::kProxyHostLength] = {};
  std::memcpy(host, p.proxyHost.data(),
              std::min<size_t>(p.proxyHost.size(), Preferences::kProxyHostLength));
  WriteBytes(s, host, sizeof host);
  (void)WriteI16(s, p.proxyPort);
  (void)WriteString(s, p.browserCommand);
  (void)WriteU8(s, p.showAboutAtStart);
  (void)WriteI16(s, p.reservedNumberB);
  (void)WriteI16(s, p.reservedNumberC);
  Save(p.selectedEngines, s);
  for (uint8_t flag : {p.showSearchHistory, p.reservedFlagA, p.reservedFlagB, p.reservedFlagC,
                       p.showDescription, p.showToolbar, p.showStatusBar})
    (void)WriteU8(s, flag);
  Save(p.groups, s, [](RecordStream& st, const NameGroup& g) { WriteNameGroup(st, g); });
  WriteBytes(s, p.reserved.data(), static_cast<int32_t>(p.reserved.size()));
  // Only a user's own choice is written: the file of a user who has none is
  // the one every earlier version wrote.
  if (!p.userAgent.empty()) (void)WriteString(s, p.userAgent);
}

Status WritePreferences(const Preferences& preferences, const std::string& path) {
  auto stream = OpenRecordStream(path, true);
  if (!stream) return kFailed;
  WritePreferences(preferences, *stream);
  return CloseRecordStream(std::move(stream));
}

Status ReadPreferences(Preferences& p, RecordStream& s) {
  if (ExpectSignature(s, PreferencesSignature()) != kDone) return kFailed;
  // A field that is not there keeps the value it held (an older file).
  for (int16_t* n : {&p.maxConnections, &p.timeoutSeconds, &p.reservedNumberA, &p.maxHitsPerEngine,
                     &p.maxHitsTotal})
    (void)ReadI16(s, *n);
  for (int16_t& n : p.reservedNumbers) (void)ReadI16(s, n);
  // Texts behind the end of a cut file keep their values (the detected
  // browser command above all).
  if (!AtEndOfStream(s)) (void)ReadStringInto(s, p.lastProjectFile, kLastProjectFileReadCapacity);
  (void)Load(p.recentFiles, s);
  (void)Load(p.recentQueries, s);
  (void)ReadU8(s, p.useProxy);
  uint8_t host[Preferences::kProxyHostLength];
  if (ReadBytes(s, host, sizeof host) == static_cast<int32_t>(sizeof host)) {
    const void* end = std::memchr(host, 0, sizeof host);
    size_t length = end ? static_cast<const uint8_t*>(end) - host : sizeof host;
    p.proxyHost.assign(reinterpret_cast<const char*>(host), length);
  }
  (void)ReadI16(s, p.proxyPort);
  if (!AtEndOfStream(s)) (void)ReadStringInto(s, p.browserCommand, kBrowserCommandReadCapacity);
  (void)ReadU8(s, p.showAboutAtStart);
  (void)ReadI16(s, p.reservedNumberB);
  (void)ReadI16(s, p.reservedNumberC);
  Load(p.selectedEngines, s);
  for (uint8_t* flag : {&p.showSearchHistory, &p.reservedFlagA, &p.reservedFlagB, &p.reservedFlagC,
                        &p.showDescription, &p.showToolbar, &p.showStatusBar})
    (void)ReadU8(s, *flag);
  Load(p.groups, s, ReadNameGroup, /*stopAtEnd=*/true);
  std::array<uint8_t, Preferences::kReservedBytes> reserved{};
  if (ReadBytes(s, reserved.data(), static_cast<int32_t>(reserved.size())) ==
      static_cast<int32_t>(reserved.size()))
    p.reserved = reserved;
  std::string agent;
  if (!AtEndOfStream(s) && ReadStringInto(s, agent, Preferences::kUserAgentLength + 1) == kDone &&
      agent.find_first_of("\r\n") == std::string::npos)
    p.userAgent = agent;
  return kDone;
}

Status ReadPreferences(Preferences& preferences, const std::string& path) {
  auto stream = OpenRecordStream(path, false);
  if (!stream) return kFailed;
  Status result = ReadPreferences(preferences, *stream);
  (void)CloseRecordStream(std::move(stream));  // a reader: nothing to lose
  return result;
}

void ReleasePreferences(Preferences& p) {
  p.recentQueries.Entries().Clear();
  p.recentFiles.Entries().Clear();
  p.selectedEngines.Clear();
  p.groups.Clear();
}

}  // namespace orvine
