// Faults the simulated CAD can be told to show: busy (rejecting calls), CMDACTIVE answers, death inside
// a call, members that raise, and answer files full of garbage. Times are on the current clock.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace cadsim {

struct BusyFault {
    enum class Scope { All, Member, AfterCommand };
    Scope scope = Scope::All;
    QString member;          // Scope::Member
    uint32_t rejectType = 2; // SERVERCALL_RETRYLATER, or 1 for SERVERCALL_REJECTED
    int64_t durationMs = 0;  // ignored when untilFreed
    bool untilFreed = false;
};

class Faults {
public:
    // All and Member start now; AfterCommand starts at each command.
    void AddBusy(const BusyFault& fault);
    // Ends every busy state (also "until freed" ones); after-command faults stay armed.
    void Free();
    // The reject type a call of the member gets now, if any.
    std::optional<uint32_t> Rejects(const QString& member) const;
    // Whether calls of every member are rejected now (what an incoming-call filter can tell).
    std::optional<uint32_t> RejectsAll() const;

    // CMDACTIVE: the values of the sequence are answered one a read, then the document's own value;
    // after a command, 1 for the given time.
    void SetCmdActiveSequence(std::vector<int32_t> values);
    void SetCmdActiveAfterCommand(int64_t ms) { cmdActiveAfterCommandMs_ = ms; }
    std::optional<int32_t> NextCmdActive();

    // A command was sent: starts the after-command busy states and the CMDACTIVE time.
    void NoteCommand();

    // The occurrence-th call of the member (counted from the fault's setting) kills the CAD.
    void DieIn(const QString& member, int occurrence = 1);
    bool ShouldDie(const QString& member);

    void Raise(const QString& member, int32_t hr) { raising_.insert(member.toLower(), hr); }
    std::optional<int32_t> Raises(const QString& member) const;

    // The macro's answer files get garbage in place of their content.
    void Garbage(const QString& macro) { garbage_ << macro.toLower(); }
    bool IsGarbage(const QString& macro) const { return garbage_.contains(macro.toLower()); }

    // The macro writes the numbers of its answers in double quotes, with a comma as decimal separator.
    void QuoteNumbers(const QString& macro) { quoted_ << macro.toLower(); }
    bool QuotesNumbers(const QString& macro) const { return quoted_.contains(macro.toLower()); }

    // The macro's effect comes that many milliseconds after its run (SimState::RunDue), for its next
    // `runs` runs (0: every run). A MicroStation BASIC macro is named by its file's base name.
    void DelayMacro(const QString& macro, int64_t ms, int runs = 0) { delays_.insert(macro.toLower(), {ms, runs}); }
    std::optional<int64_t> MacroDelay(const QString& macro) const
    {
        const auto it = delays_.constFind(macro.toLower());
        return it == delays_.cend() ? std::nullopt : std::optional<int64_t>(it->ms);
    }
    // The delay of this run of the macro, counting the run.
    std::optional<int64_t> TakeMacroDelay(const QString& macro);

    // Files the CAD's programs write longer than the given size come in two parts: half when the program
    // closes the file, the rest when its command ends (SimState::EndCommand).
    void WriteInParts(int64_t longerThan = 1) { writeInPartsOver_ = longerThan; }
    bool WritesInParts() const { return writeInPartsOver_.has_value(); }
    bool WritesInParts(int64_t size) const { return writeInPartsOver_ && size > *writeInPartsOver_; }

    // What the routine library's "hpDumpProc" answers: its result and the picked point, "none" for no
    // answer file, "garbage" for one that holds no numbers. Nothing set: it does nothing (0).
    void SetRoutineAnswer(const QStringList& words) { routineAnswer_ = words; }
    const QStringList& RoutineAnswer() const { return routineAnswer_; }

private:
    struct Active {
        BusyFault fault;
        int64_t startMs = 0;
        bool armed = false; // AfterCommand: a command started it
        bool freed = false;
    };
    static bool Running(const Active& a, int64_t now);

    std::vector<Active> busy_;
    std::deque<int32_t> cmdActive_;
    int64_t cmdActiveAfterCommandMs_ = 0;
    std::optional<int64_t> lastCommandMs_;
    QMap<QString, int> dieIn_; // calls left before the fatal one, by lower-cased member
    QMap<QString, int32_t> raising_;
    QStringList garbage_;
    QStringList quoted_;
    struct Delay {
        int64_t ms = 0;
        int runs = 0; // left; 0 for every run
    };
    QMap<QString, Delay> delays_;
    std::optional<int64_t> writeInPartsOver_;
    QStringList routineAnswer_;
};

} // namespace cadsim
