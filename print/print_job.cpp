/*
 * Turns the raw bytes of a job file into a PrintJob. Without "[", then ":", then "]", the whole
 * content is the document, set in Courier New at the default size. Otherwise the text before the
 * first "]" gives the font name and size, and the rest is the document. Each byte is decoded on
 * its own from Windows-1252. jobPathOf rebuilds one path from the command-line arguments.
 */
#include "print_job.h"

#include "glw/cp1252.h"
#include "glw/errors.h"
#include "glw/number.h"
#include "page_view.h"

#include <cmath>

namespace glw::print {

namespace {

QString fromCp1252(std::string_view bytes) {
    // Each byte becomes exactly one UTF-16 unit, so the string is sized to the byte count and
    // every slot is filled below.
    QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar* out = text.data();
    for (char c : bytes)
        *out++ = QChar(static_cast<char16_t>(codePointFromCp1252(static_cast<unsigned char>(c))));
    return text;
}

} // namespace

float LireTaille(std::string_view text) {
    std::string withPoints(text);
    for (char& c : withPoints)
        if (c == ',') c = '.';
    const float size = static_cast<float>(leadingNumberValue(withPoints));
    // A value beyond float range becomes infinity on the cast and is reported as overflow instead.
    if (std::isinf(size)) raiseError(kOverflow);
    return size;
}

PrintJob parsePrintJob(std::string_view content) {
    PrintJob job;
    const size_t open = content.find('[');
    const size_t colon = open == std::string_view::npos ? open : content.find(':', open + 1);
    const size_t close = colon == std::string_view::npos ? colon : content.find(']', colon + 1);
    if (close == std::string_view::npos) {
        job.document = fromCp1252(content);
        job.fontName = QStringLiteral("Courier New");
        job.size = kDefaultFontSize;
        return job;
    }
    // The header ends at the first "]" of the file; its first character is
    // skipped whatever it is, and the font name runs up to the first colon.
    const size_t end = content.find(']');
    // The first "]" can come before the header that was found: content "]x[A:1]" gives end 0 and
    // raises.
    if (end == 0) raiseError(kInvalidCall);
    const std::string_view interior = content.substr(1, end - 1);
    const size_t nameEnd = interior.find(':');
    // The colon found by the header test may lie past the first "]": "x]a[b:1]" has an empty
    // interior and raises.
    if (nameEnd == std::string_view::npos) raiseError(kInvalidCall);
    job.fontName = fromCp1252(interior.substr(0, nameEnd));
    job.size = LireTaille(interior.substr(nameEnd + 1));
    job.document = fromCp1252(content.substr(end + 1));
    return job;
}

QString jobPathOf(const QStringList& arguments) {
    QString path = arguments.join(u' ');
    qsizetype first = 0, last = path.size();
    while (first < last && path[first] == u' ')
        ++first;
    while (last > first && path[last - 1] == u' ')
        --last;
    path = path.mid(first, last - first);
    path.remove(u'"');
    return path;
}

} // namespace glw::print
