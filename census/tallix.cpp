#include "tallix.h"

#include "glw/errors.h"
#include "glw/ini.h"
#include "glw/messages.h"
#include "glw/number.h"
#include "glw/paths.h"
#include "glw/settings.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <ctime>
#include <curl/curl.h>
#include <fstream>
#include <limits.h>
#include <memory>
#include <unistd.h>

#ifndef GLW_VERSION
#define GLW_VERSION "0"
#endif

namespace glw::census {

namespace {

constexpr std::size_t kComputerNameLength = 32;
constexpr char kSection[] = "Census";
constexpr std::size_t kMaxIniBytes = 16 * 1024;

std::string lowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           lowerAscii(std::string(text.substr(0, prefix.size()))) == prefix;
}

// A whole number of seconds between 1 and 600, else the default.
int secondsSetting(const std::optional<std::string>& text, int fallback) {
    if (!text || text->empty() || text->size() > 3) return fallback;
    int value = 0;
    for (char c : *text) {
        if (c < '0' || c > '9') return fallback;
        value = value * 10 + (c - '0');
    }
    return value >= 1 && value <= 600 ? value : fallback;
}

// An http or https address with a host, nothing that could end or split the
// request line (blanks, control characters), no query and no fragment.
std::optional<std::string> baseUrlSetting(std::string url) {
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    std::size_t schemeEnd = 0;
    if (startsWithNoCase(url, "http://"))
        schemeEnd = 7;
    else if (startsWithNoCase(url, "https://"))
        schemeEnd = 8;
    else
        return std::nullopt;
    if (url.size() == schemeEnd || url[schemeEnd] == '/') return std::nullopt;
    for (unsigned char c : url)
        if (c <= ' ' || c == 0x7F || c == '?' || c == '#') return std::nullopt;
    return url;
}

struct CurlCleanup {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

std::size_t receive(char* data, std::size_t size, std::size_t count, void* user) {
    auto* body = static_cast<std::string*>(user);
    const std::size_t n = size * count;
    // Anything beyond the bound is not a census answer: stop the transfer.
    if (body->size() + n > kMaxAnswerBytes) return 0;
    body->append(data, n);
    return n;
}

} // namespace

std::optional<CensusSettings> readCensusSettings(const std::string& iniText) {
    // Keys before any section belong to [Census], so a file of one line
    // "BaseUrl=..." works as well as a sectioned one.
    const IniFile ini = IniFile::parse("[" + std::string(kSection) + "]\n" + iniText);
    CensusSettings settings;
    if (const auto url = ini.value(kSection, "BaseUrl")) {
        const auto checked = baseUrlSetting(*url);
        if (!checked) return std::nullopt;
        settings.baseUrl = *checked;
    }
    settings.connectTimeoutSeconds =
        secondsSetting(ini.value(kSection, "ConnectTimeout"), settings.connectTimeoutSeconds);
    settings.timeoutSeconds =
        secondsSetting(ini.value(kSection, "Timeout"), settings.timeoutSeconds);
    return settings;
}

std::string NomOrdinateur() {
    char buffer[HOST_NAME_MAX + 1] = {};
    if (gethostname(buffer, sizeof buffer) != 0) return std::string(kComputerNameLength, 'X');
    buffer[sizeof buffer - 1] = '\0';
    std::string name(buffer);
    if (name.size() > kComputerNameLength) name.resize(kComputerNameLength);
    return name;
}

int timeTag() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&now, &local)) return static_cast<int>(now % 86400);
    // A leap second (tm_sec 60) still gives a tag below 86400.
    return std::min(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec, 86399);
}

std::string queryEscaped(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) && c < 0x80) {
            out += ch;
        } else if (c == '-' || c == '.' || c == '_' || c == '~') {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

std::string requestAddress(const std::string& baseUrl, const std::string& computerName, int tag) {
    return baseUrl + "/glw/logid.php?idpc=" + queryEscaped(lowerAscii(computerName)) +
           "&t=" + std::to_string(tag);
}

namespace {
constexpr int kMaxRedirections = 5;
} // namespace

bool Telecharger(const std::string& sURL, const CensusSettings& settings, std::string& answer) {
    answer.clear();
    std::unique_ptr<CURL, CurlCleanup> curl(curl_easy_init());
    if (!curl) return false;
    CURL* c = curl.get();
    bool ok = curl_easy_setopt(c, CURLOPT_URL, sURL.c_str()) == CURLE_OK;
    // Only the web: a census.ini cannot turn the request into a file read.
    ok = ok && curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
    ok = ok && curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK;
    ok = ok && curl_easy_setopt(c, CURLOPT_HTTPGET, 1L) == CURLE_OK;
    // One thread and no alarm signals: time-outs must not need SIGALRM.
    ok = ok && curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT,
                                static_cast<long>(settings.connectTimeoutSeconds)) == CURLE_OK;
    ok = ok && curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(settings.timeoutSeconds)) ==
                   CURLE_OK;
    ok = ok && curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE,
                                static_cast<curl_off_t>(kMaxAnswerBytes)) == CURLE_OK;
    ok =
        ok && curl_easy_setopt(c, CURLOPT_USERAGENT, "Glyphwright-tallix/" GLW_VERSION) == CURLE_OK;
    ok = ok && curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, receive) == CURLE_OK;
    ok = ok && curl_easy_setopt(c, CURLOPT_WRITEDATA, &answer) == CURLE_OK;
    if (!ok) return false;
    // Redirections are followed one at a time, so that each is checked: at
    // most kMaxRedirections, to the web only, never from https back to http.
    long status = 0;
    std::string at = sURL;
    for (int hop = 0;; ++hop) {
        answer.clear();
        if (curl_easy_perform(c) != CURLE_OK) {
            answer.clear();
            return false;
        }
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        const char* next = nullptr;
        if (status < 300 || status >= 400 || hop == kMaxRedirections ||
            curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &next) != CURLE_OK || !next)
            break;
        const std::string target = next;
        const bool secure = at.rfind("https:", 0) == 0;
        if (secure ? target.rfind("https:", 0) != 0
                   : target.rfind("http:", 0) != 0 && target.rfind("https:", 0) != 0)
            break;
        at = target;
        if (curl_easy_setopt(c, CURLOPT_URL, at.c_str()) != CURLE_OK) break;
    }
    // An error page or a redirection not followed is no answer, whatever its
    // body says.
    if (status != 200) {
        answer.clear();
        return false;
    }
    return true;
}

std::string LireURL(const std::string& sURL, const CensusSettings& settings) {
    std::string answer;
    if (!Telecharger(sURL, settings, answer)) return {};
    return answer;
}

std::optional<std::int32_t> installationNumber(std::string_view answer) {
    if (!answer.starts_with("OK:")) return std::nullopt;
    double value = 0.0;
    try {
        value = leadingNumberValue(answer.substr(3));
    } catch (const BasicError&) {
        return std::nullopt; // a number too large for a Double
    }
    // nearbyint rounds in the default mode, to nearest with halves to even.
    const double rounded = std::nearbyint(value);
    if (!std::isfinite(rounded) || rounded < static_cast<double>(INT32_MIN) ||
        rounded > static_cast<double>(INT32_MAX))
        return std::nullopt;
    const auto number = static_cast<std::int32_t>(rounded);
    if (number == 0) return std::nullopt;
    return number;
}

void showInstallationNumber(std::int32_t number) {
    showMessage(kIconInformation | kMessageTopMost, kButtonsOk, kTitle,
                "Votre ID d'installation est " + std::to_string(number) + ".");
}

int Main(const std::vector<std::string>& args) {
    if (args.size() != 1 || args[0] != kKeyword) return 0;

    const std::string sCheminProg = withFinalSlash(executableFolder());
    // census.ini holds a few short lines; more than the bound is not one.
    std::string iniText(kMaxIniBytes, '\0');
    {
        std::ifstream in(sCheminProg + "census.ini", std::ios::binary);
        in.read(iniText.data(), static_cast<std::streamsize>(iniText.size()));
        iniText.resize(static_cast<std::size_t>(in.gcount()));
    }
    const auto settings = readCensusSettings(iniText);
    if (!settings) return 0;

    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return 0;
    const std::string address = requestAddress(settings->baseUrl, NomOrdinateur(), timeTag());
    const std::string answer = LireURL(address, *settings);
    curl_global_cleanup();

    const auto number = installationNumber(answer);
    if (!number) return 0;
    const std::string text = std::to_string(*number);
    // A number that could not be kept is not announced either.
    if (!writeUserSetting("LogTallix", text)) return 0;
    showInstallationNumber(*number);
    return 0;
}

} // namespace glw::census
