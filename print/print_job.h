// The print job file: the text to print, optionally preceded by a header
// "[FONT:SIZE]", in Windows-1252.
#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <string_view>

namespace glw::print {

// A print job as read from its file.
struct PrintJob {
    QString document;
    QString fontName;
    float size = 0;
};

// The size of a header: a point or a comma as decimal separator, the
// leading number of the text, rounded to single precision.
float LireTaille(std::string_view text);

// Splits the bytes of a job file (Windows-1252) into document, font and size.
// A header is there when the content holds "[", later ":", later again "]".
// A header that cannot be taken apart is error 5.
PrintJob parsePrintJob(std::string_view content);

// The path named by the arguments: joined with single blanks, blanks at both
// ends and every double quote removed.
QString jobPathOf(const QStringList& arguments);

} // namespace glw::print
