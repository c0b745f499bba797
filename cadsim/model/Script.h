// The set-up and input script of the simulated CAD: one statement a line, "#" starts a comment.
//
//   document C:\dwg\plan.dwg            open (or activate) a document      close NAME, activate NAME
//   variable CMDACTIVE 0                a system variable of the active document
//   element LINE layer=0 color=1 points=0,0,0;10,5,0 [handle=1F id=7 text="..." block=B xdata=a|b ...]
//           [bulges=0,0.5,0 attribs=TAG=value|TAG2=value dxf=40:2.5;50:0.5;210:0,0,-1]
//   raster C:\r\map.tif 0 0 100 50 [rotation] [handle=2A] [pixels=W,H]    select 1F 20           fence 0,0;10,0;10,10
//   busy all|after-command|member NAME  TYPE  MS|until-freed          free
//   cmdactive 1 1 0                     cmdactive-after-command MS
//   die-in MEMBER [N]                   raise MEMBER 0x80004005         garbage MACRO
//   delay MACRO MS                      the macro's effect comes MS later
//   point X Y Z [view=N]   motion X Y Z   corner X Y Z   pick HANDLE [X Y Z]   miss   enter   reset   escape
//   type TEXT   pause MS   hold FILE (the user stops for good; the program only: "waiting" goes to FILE)
//   component LINE points=... [depth=2]  a component of the last element (MicroStation cells and complexes)
//   save-dxf PATH                       writes the active document's drawing as a DXF file
//   write-in-parts [BYTES]              files the CAD's programs write (longer than BYTES, 1 when not given): half
//                                       at once, the rest when the command ends
//   routine-answer hpDumpProc 1 [X Y Z] the routine library's answer: 0, 1, 2 [point], none or garbage
//   xdata 1001=VELT 1000="a b" 1011=1,2,3 1004=00AB10 1040=2.5 1070=3   typed extended data of the last element
//   xrecord DICTIONARY RECORD 1001=VELT 1000=text ...   an XRecord's items (the dictionary made when missing)
//   modified 0|1                        the drawing's modified flag       cell-library NAME ...  the attached cells
#pragma once

#include "cadsim/model/Drawing.h"
#include "cadsim/model/Faults.h"
#include "cadsim/model/Input.h"

#include <QString>

namespace cadsim {

struct ScriptTarget {
    Drawing& drawing;
    Input& input;
    Faults& faults;
};

// Runs one line; answers an empty text, or what is wrong with the line (nothing is changed then).
QString RunScriptLine(const QString& line, ScriptTarget target);
// Runs the lines in order and stops at the first wrong one: false with "line N: reason".
bool RunScript(const QString& text, ScriptTarget target, QString* error);

} // namespace cadsim
