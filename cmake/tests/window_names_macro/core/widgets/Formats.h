/*
 * ListFormats hands its argument to RunVbaMacro as the name and returns the result unchanged.
 */
#pragma once

class QString;
int RunVbaMacro(const QString& name);

inline int ListFormats(const QString& macro)
{
    return RunVbaMacro(macro);
}
