// tallix: reports an installation to the maker's census endpoint, stores the
// installation number that comes back under LogTallix and shows it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glw::census {

// The only command line that makes the program do anything.
inline constexpr char kKeyword[] = "ZZPJPIAA";
inline constexpr char kTitle[] = "Service d'installation";
// The maker's census server; census.ini beside the program may name another.
inline constexpr char kDefaultBaseUrl[] = "http://census.glyphwright.example";
// The answer is read into memory, at most this many bytes.
inline constexpr std::size_t kMaxAnswerBytes = 64 * 1024;

// What census.ini beside the program says ("[Census]" section; keys written
// before any section count as that section's):
//   BaseUrl=http://host[:port]     the census server (http or https)
//   ConnectTimeout=10              seconds to wait for the connection
//   Timeout=30                     seconds for the whole request
struct CensusSettings {
    std::string baseUrl = kDefaultBaseUrl; // without a final "/"
    int connectTimeoutSeconds = 10;
    int timeoutSeconds = 30;
};

// Reads the settings from the text of census.ini; a missing file is "".
// nullopt when BaseUrl names something other than an http or https address:
// the census then goes nowhere rather than to a guess. Time-outs outside 1 to
// 600 seconds keep their defaults.
std::optional<CensusSettings> readCensusSettings(const std::string& iniText);

// The computer's name, at most 32 characters; a run of 32 "X" when the
// system does not give it.
std::string NomOrdinateur();

// Whole seconds since local midnight, 0 to 86399.
int timeTag();

// The name as it goes into the query: letters, digits, "-", ".", "_" and "~"
// stand as they are, every other byte becomes %XX, so that a name holding
// "&" or "=" cannot add a key to the request.
std::string queryEscaped(std::string_view text);

// base + "/glw/logid.php?idpc=" + the name in lower case + "&t=" + the tag.
std::string requestAddress(const std::string& baseUrl, const std::string& computerName, int tag);

// One blocking GET of sURL; true with the whole body in answer when the
// server answered 200 within the time-outs and the size bound. Up to 5
// redirections are followed, to http or https, never from https to http.
bool Telecharger(const std::string& sURL, const CensusSettings& settings, std::string& answer);

// The body of the reply to sURL, or "" on any failure.
std::string LireURL(const std::string& sURL, const CensusSettings& settings);

// The installation number an answer carries: "OK:" then the leading-number
// value of the rest, rounded half to even. nullopt for any other answer, for
// 0 and for a number that does not fit a signed 32-bit integer.
std::optional<std::int32_t> installationNumber(std::string_view answer);

// The information box, kept above other windows, that tells the number.
void showInstallationNumber(std::int32_t number);

// The whole run: args are the command-line arguments without the program's
// name. Ends silently on every failure. Returns the exit status (always 0).
int Main(const std::vector<std::string>& args);

} // namespace glw::census
