/*
 * Holds one handler per grid command for the whole process; Set replaces a handler, or removes it
 * when given an empty one, and bumps the count that Version returns.
 */
#include "ui/grid/qz_grid_commands.h"

#include <map>

namespace {
std::map<TQzGridCommand, TQzGridCommandHandler>& Handlers() {
    static std::map<TQzGridCommand, TQzGridCommandHandler> handlers;
    return handlers;
}
int gVersion = 0;
} // namespace

void TQzGridCommands::Set(TQzGridCommand Command, TQzGridCommandHandler Handler) {
    if (Handler)
        Handlers()[Command] = std::move(Handler);
    else
        Handlers().erase(Command);
    ++gVersion;
}

bool TQzGridCommands::Has(TQzGridCommand Command) {
    return Handlers().count(Command) > 0;
}

bool TQzGridCommands::Run(TQzGridCommand Command, TQZRXDBGrid& Grid, QObject* Sender) {
    const auto it = Handlers().find(Command);
    if (it == Handlers().end())
        return false;
    // Copied out of the map so that a Set called from inside the handler cannot destroy the
    // function while it runs.
    const TQzGridCommandHandler handler = it->second; // the handler may replace itself
    return handler(Grid, Sender);
}

int TQzGridCommands::Version() {
    return gVersion;
}
