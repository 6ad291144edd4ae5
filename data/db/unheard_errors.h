#pragma once

#include <QString>
#include <exception>

// An error no caller is left to hear: the commit of a dataset freed while open, a neighbour's cursor that
// could not be read to its end as a transaction ended. It goes to the error log and to the user through
// the application's error handler (queued for the GUI thread when it comes from another one), so that a
// failure never passes for a success. where names what failed ("Query1: closing"); never raises.
void ReportUnheardError(const QString& where, std::exception_ptr error);
