#pragma once

class QObject;
class TQZRXDBGrid;

// The graphic report items of the grid menu: preview, add, design and delete, each on the grid the menu
// opened on. Each runs its own report panel and report object and frees them when it ends.
bool GrfOnizlemeCommand(TQZRXDBGrid& Grid, QObject* Sender);
bool GrfEkleCommand(TQZRXDBGrid& Grid, QObject* Sender);
bool GrfTasarlaCommand(TQZRXDBGrid& Grid, QObject* Sender);
bool GrfSilCommand(TQZRXDBGrid& Grid, QObject* Sender);

// Puts the four handlers into the grid's commands; the start-up registration of the UI library runs it.
void RegisterGrfRaporCommands();
