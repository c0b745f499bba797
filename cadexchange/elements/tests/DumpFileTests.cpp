// The error of a dump that cannot be read names the file, the line and what was expected, whatever the
// file's name holds.
#include "cadexchange/elements/DumpFile.h"

#include <gtest/gtest.h>

using elements::DumpReadError;

TEST(DumpFile, TheReadErrorNamesTheFileAsItIs)
{
    const struct {
        const char* file;
        const char* message;
    } rows[] = {
        {"plan.lsp", "plan.lsp, line 7: a pair expected"},
        {"plan%2.lsp", "plan%2.lsp, line 7: a pair expected"},
        {"%1%3 100%s.lsp", "%1%3 100%s.lsp, line 7: a pair expected"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        const DumpReadError error(QString::fromUtf8(row.file), 7, QStringLiteral("a pair"));
        EXPECT_STREQ(error.what(), row.message);
        EXPECT_EQ(error.line, 7);
    }
}
