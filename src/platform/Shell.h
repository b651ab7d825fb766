#pragma once

#include <QString>

// Hand-offs to the desktop: documents, links, mail and the calculator open in the programs
// the user has chosen for them.
namespace corvane::platform {

// Opens "mailto:" + address in the default mail program; false when none could be started.
bool OpenDefaultMailApp(const QString &address);
// A new message with subject and body filled in.
bool OpenMail(const QString &address, const QString &subject, const QString &body);
// Opens a file or a web address with its default program.
bool OpenDocument(const QString &fileOrUrl);
// Prints a document with the desktop's print command (the "print" verb on Windows, lp on Linux).
bool PrintDocument(const QString &file);
// Starts the desktop's calculator; false when none was found.
bool WindowsCalculator();

} // namespace corvane::platform
