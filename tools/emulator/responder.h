#pragma once

#include "module.h"

#include <QMap>
#include <QSet>

namespace velmaro {

// Faults to play, by the number of the command they hit (counted from 1 over the whole run).
struct Faults
{
    bool silent = false;
    QSet<int> lost;
    QSet<int> refusedAt;
    QMap<int, QByteArray> errorAt; // command number -> error code
    int unplugAfter = 0;           // 0: never
    int junkLines = 0;             // before every closing "OK"
    int floodLines = 0;            // before the records of "GET"
    QByteArray junkText;           // the text of junk and flood lines; empty: numbered "xx" lines
    int longLine = 0;              // characters without CR answering the first command
    QMap<int, int> lateAt;         // command number -> milliseconds from its CR to its answer
    int slowCommands = 0;          // the first this many commands are answered slowMs after their CR
    int slowMs = 0;
    QMap<int, int> twiceAt;        // command number -> milliseconds from its answer to the same again
    QList<QByteArray> unansweredWords;  // commands with this first word are carried out, their answers lost
};

struct Reply
{
    QList<QByteArray> lines;  // each goes out with the line ending
    QByteArray unterminated;  // goes out after the lines, with no line ending
    bool pullCable = false;
    int delayMs = -1;         // from the command's CR; -1: the module's usual time
    int repeatAfterMs = -1;   // the same lines again this long after the first; -1: once

    bool isEmpty() const { return lines.isEmpty() && unterminated.isEmpty(); }
};

// Numbers the commands and puts the fault switches between them and the module.
class Responder
{
public:
    Responder(Module &module, Faults faults);

    // An empty line is not a command: it is neither counted nor answered.
    Reply reply(const QByteArray &command);

private:
    QList<QByteArray> answer(const QByteArray &command);
    void insertJunk(QList<QByteArray> &lines) const;
    QList<QByteArray> junk(const QByteArray &kind, int count) const;

    Module &module;
    Faults faults;
    int received = 0;
};

} // namespace velmaro
