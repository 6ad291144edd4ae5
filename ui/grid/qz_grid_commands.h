#pragma once

#include <QObject>
#include <functional>

class TQZRXDBGrid;

// The grid's commands whose dialogs or engines live in other units: the find, tab-order, customize and
// selected-output dialogs, the full-screen copy, the formatted workbook export and import, and the
// graphic reports. Each unit puts its handler in at start-up with one line, e.g.
//     TQzGridCommands::Set(TQzGridCommand::Customize, &RunCustomizeDialog);
// Until a command has a handler the grid's operation does nothing and the options menu has no item
// for it.
enum class TQzGridCommand {
    Find,
    TabOrder,
    Customize,
    SelectedOutput,
    FullScreen,
    FormattedExport,
    FormattedExportDetailed,
    SpreadsheetImport,
    GraphicPreview,
    GraphicAdd,
    GraphicDesign,
    GraphicDelete,
};

// Sender: the menu action that ran the command, or null. The answer tells a confirming dialog's
// caller whether the user confirmed (the customize dialog: the layout is then saved).
using TQzGridCommandHandler = std::function<bool(TQZRXDBGrid& Grid, QObject* Sender)>;

class TQzGridCommands {
public:
    static void Set(TQzGridCommand Command, TQzGridCommandHandler Handler);
    static bool Has(TQzGridCommand Command);
    // False when there is no handler.
    static bool Run(TQzGridCommand Command, TQZRXDBGrid& Grid, QObject* Sender = nullptr);
    // Grows with every change, so that a menu knows when to build itself again.
    static int Version();
};
