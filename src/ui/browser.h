// Finding and starting the user's web browser, and opening documents.
//
// Plain C++ and POSIX: no toolkit here, so the rules can be tested without a
// display. Programs are started with posix_spawnp from an argument vector;
// nothing ever goes through a shell, and an address is always one argument of
// its own. An address or document that begins with '-' is refused, so that no
// option can be smuggled into the program that opens it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orvine {

// Capacities of the texts these operations work with.
inline constexpr std::size_t kBrowserCommandCapacity = 258;     // DetectBrowser's answer
inline constexpr std::size_t kRegisteredCommandCapacity = 255;  // template read for launching
inline constexpr std::size_t kBrowserLineCapacity = 2023;       // RunBrowserCommand's command line
inline constexpr std::size_t kRegisteredLineCapacity = 499;     // RunRegisteredBrowser's line

// The command the desktop registered for http addresses: the Exec line of the
// .desktop file that `xdg-mime query default x-scheme-handler/http` names,
// looked up in $XDG_DATA_HOME and $XDG_DATA_DIRS; when there is none, the
// first entry of $BROWSER. Cut to `capacity` characters. False when nothing
// is registered (out is then "").
bool ReadRegisteredHttpCommand(std::string& out, std::size_t capacity);

// The Exec line of one desktop file ("[Desktop Entry]" group); "" when the
// file cannot be read or has none.
std::string ReadDesktopExec(const std::string& desktop_file_path);

// Finds a desktop file id ("firefox.desktop", "kde4-konqbrowser.desktop") in
// the applications folders of the XDG data directories; "" when not found.
std::string FindDesktopFile(std::string_view desktop_id);

// The program part of a registered command: its words up to the first
// placeholder (a word holding '%') or option (a word beginning with '-'),
// joined again with quotes kept around words that need them. A program path
// that itself contains '-' stays whole.
std::string BrowserProgramFromCommand(std::string_view registered);

// The browser command for the preferences: BrowserProgramFromCommand of the
// registered command, cut to kBrowserCommandCapacity. True when one was found.
bool DetectBrowser(std::string& out);

// Splits a command line into words: blanks separate words, double and single
// quotes group, a backslash inside double quotes (or outside quotes) escapes
// the next character.
std::vector<std::string> SplitCommandLine(std::string_view line);

// The words of `command_template` with `address` put in place of its
// placeholder (%u, %U, %f, %F, %1, %h or %s): the placeholder's word keeps
// what stands before the placeholder, and everything after the placeholder
// is dropped. "%%" stands for '%'; every other "%x" is dropped. Without a
// placeholder the address is appended as a word of its own.
std::vector<std::string> SubstituteUrl(std::string_view command_template, std::string_view address);

// The same, as one display line (words joined with blanks, cut to capacity).
std::string SubstituteUrlLine(std::string_view command_template, std::string_view address,
                              std::size_t capacity = kRegisteredLineCapacity);

// True when `target` may be handed to another program: not empty and not
// beginning with '-'.
bool IsSafeLaunchTarget(std::string_view target);

// True when a command template puts an address placeholder (%u, %f...)
// inside a quoted word (`sh -c "prog %u"`): the address would become part of a text
// another program reads as a command line, which the desktop-entry rules
// forbid. Such a registered command is not used with an address.
bool HasQuotedFieldCode(std::string_view command_template);

// Starts argv[0] (searched in PATH) with the arguments; no shell. The child
// is reaped in the background. True when the program started.
bool SpawnDetached(const std::vector<std::string>& argv);

// Starts the configured browser: the command's words (quotes respected) and
// then the address as one argument. False for an empty command, a refused
// address (not a web address, IsWebAddress of net/url.h, or one beginning
// with '-') or a program that cannot be started.
bool RunBrowserCommand(std::string_view command, std::string_view address);

// Starts the registered http command with the address put in its
// placeholder; a command with a quoted field code (HasQuotedFieldCode) is
// not used: xdg-open gets the address instead. False for a refused address,
// when nothing is registered or it does not start.
bool RunRegisteredBrowser(std::string_view address);

// Told, on a thread of its own, that the target did not open after all:
// xdg-open started but failed, and no registered browser started either.
// May be empty.
using LaunchFailed = std::function<void()>;

// Opens a web address with `xdg-open TARGET` and returns at once: true when
// xdg-open started. A thread of its own waits for it, at most `wait_ms`
// milliseconds (one still running then is taken as having opened the
// target); one that reports failure gives way to RunRegisteredBrowser,
// and when that does not start either, onFailed is told. When xdg-open is
// missing the registered browser is tried at once, and its answer is the
// answer. False at once for an address that is not a web address: the
// caller names it in its message.
bool OpenUrl(std::string_view target, LaunchFailed onFailed = {}, int wait_ms = 3000);

// The same for a document the program wrote itself (an exported page): a
// local path is what it opens.
bool OpenDocument(std::string_view path, LaunchFailed onFailed = {}, int wait_ms = 3000);

}  // namespace orvine
