// The form-state file: saves the state of a window's controls into an ini file and restores it. Each
// control is stored by its class tag, under its name alone (two windows with a control of one name and
// kind share an entry):
//   "TEdit", "TValEdit", "TFilenameEdit", "TDirectoryEdit"  section "TEdit", the text
//   "TCheckBox", "TRadioButton", "TMenuItem"                section of the tag, ticked as a Boolean
//   "TComboBox"                                             section "TComboBox", the item index
//   "TSpinEdit"                                             section "TSpinEdit", the value
//   "TMemo", "TRichEdit"                                    section of its name, "0", "1", ... = "line"
//   "TStringGrid", "TCGrid", "TVtGrid"                      section of its name: RowCount, ColCount and
//                                                           "<col>_<row>" per non-empty cell
// Other classes are ignored. Grid cells are written with '"', CR and LF as "%%%034", "%%%013", "%%%010".
#pragma once

#include <QList>
#include <QString>

class QObject;
class TVtIniFile;
class TVtGridModel;

// Whether a memo or grid of that name may not have a section of its own: it would erase settings
// ("options", "setup", "DEBUG", ...) or another kind's entries ("TEdit", ...). Compared without case.
bool IsReservedStateSection(const QString& name);

// Saving writes the file once a call, as atomically as the ini file writes, and raises what the ini
// file raises on a failed write; a reserved name is refused with a log line.
void SaveControlState(TVtIniFile& ini, QObject* control);
void SaveControlsState(TVtIniFile& ini, const QList<QObject*>& controls);
// Loading swallows every error of a control; a missing entry leaves a single-value control as it is,
// a memo without section is emptied, a grid without "RowCount" is left unchanged.
void LoadControlState(TVtIniFile& ini, QObject* control);
void LoadControlsState(TVtIniFile& ini, const QList<QObject*>& controls);

// The grid part, for a grid model stored under the given name.
void SaveGridState(TVtIniFile& ini, const QString& name, const TVtGridModel& grid);
void LoadGridState(TVtIniFile& ini, const QString& name, TVtGridModel& grid);
